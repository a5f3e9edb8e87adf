#!/usr/bin/env bash
# A build whose UPDATER_DEFAULT_SERVER is an https:// URL: publish without
# --base-url links to that server over HTTPS, serve listens on its port, and
# --version names it. Configures and builds resources-server alone in a
# folder of its own.
#
#   https_default_server.sh SOURCE_DIR WORK_DIR [COMPILER_LAUNCHER]
set -euo pipefail
source=$1
work=$2
launcher=${3:-}
server=https://updates.example.test:8443
mkdir -p "$work"
cmake -S "$source" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_BUILD_GUI=OFF \
  -DUPDATER_BUILD_TESTS=OFF "-DUPDATER_DEFAULT_SERVER=$server" \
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
[ "$failures" -eq 0 ] && echo "an https default server gives https links"
exit $((failures != 0))
