#!/usr/bin/env bash
# A vendor's build: UPDATER_DEFAULT_SERVER is an https:// URL, and the
# package and program have the vendor's names. publish without --base-url
# links to that server over HTTPS, serve listens on its port, --version names
# it; cmake --install and the package use the vendor's names, and lintian
# finds nothing in the package. Configures and builds resources-server alone
# in a folder of its own.
#
#   vendor_build.sh SOURCE_DIR WORK_DIR [COMPILER_LAUNCHER]
set -euo pipefail
source=$1
work=$2
launcher=${3:-}
server=https://updates.example.test:8443
mkdir -p "$work"
cmake -S "$source" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_BUILD_GUI=OFF \
  -DUPDATER_BUILD_TESTS=OFF "-DUPDATER_DEFAULT_SERVER=$server" \
  -DUPDATER_PACKAGE_SERVER=abc-release-server -DUPDATER_PROGRAM_SERVER=abc-release-server \
  "-DUPDATER_PACKAGE_MAINTAINER=Abc releases <releases@abc.example>" \
  ${launcher:+"-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher" "-DCMAKE_C_COMPILER_LAUNCHER=$launcher"} \
  >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j2 --target resources-server >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log"; exit 1; }
program="$work/build/bin/resources-server"
failures=0
expect() {
  if ! grep -qF -- "$2" <<<"$3"; then
    echo "FAIL: $1: '$2' not in:"
    echo "$3"
    failures=$((failures + 1))
  fi
}
rm -rf "$work/site"
printf '#!/bin/sh\nexit 0\n' >"$work/setup.sh"
published=$("$program" publish --folder "$work/site" --sku ABC --version 2.0 --installer "$work/setup.sh")
expect "the link" "permalink: $server/files/ABC/2.0/setup.sh" "$published"
expect "the answer" "\"permalink\":\"https:\\/\\/updates.example.test:8443\\/files\\/ABC\\/2.0\\/setup.sh\"" \
  "$(cat "$work/site/api/resources/soft/ABC/windows/latest")"
expect "the version" "default server: $server" "$("$program" --version)"
expect "the port" "(default 8443)" "$("$program" serve --help)"
expect "the base URL" "(default $server)" "$("$program" publish --help)"

rm -rf "$work/prefix" "$work/packages"
cmake --install "$work/build" --prefix "$work/prefix" --component resources-server >/dev/null
for file in bin/abc-release-server share/man/man1/abc-release-server.1.gz \
            share/doc/abc-release-server/copyright share/doc/abc-release-server/changelog.gz; do
  [ -f "$work/prefix/$file" ] || { echo "FAIL: cmake --install did not install $file"; failures=$((failures + 1)); }
done
[ ! -e "$work/prefix/bin/resources-server" ] || { echo "FAIL: bin/resources-server installed"; failures=$((failures + 1)); }
(cd "$work" && cpack --config "$work/build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/packages/abc-release-server_*.deb)
expect "the package's maintainer" "Abc releases <releases@abc.example>" "$(dpkg-deb -f "$deb" Maintainer)"
expect "the packaged program" "./usr/bin/abc-release-server" "$(dpkg-deb -c "$deb")"
lint=$(lintian --allow-root "$deb" 2>&1 || true)
if grep -E '^[EW]: ' <<<"$lint"; then
  echo "FAIL: lintian reports the tags above"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "a vendor's build: https links, its port, its names, a clean package"
exit $((failures != 0))
