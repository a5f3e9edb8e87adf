#!/usr/bin/env bash
# Builds the Debian packages of a configured and built build folder with
# CPack, then checks each one as a vendor would before shipping it: its name,
# version and licence, the files it holds, its library dependencies, stripped
# programs that still run, and no error or warning from lintian; and that `cmake --install` installs the same.
#
#   check_packages.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1
source=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect_lines NAME EXPECTED ACTUAL: both newline-separated, compared sorted.
expect_lines() {
  if ! diff <(sort <<<"$2") <(sort <<<"$3") >"$work/diff"; then
    fail "$1 differs (< expected, > found):"
    cat "$work/diff"
  fi
}

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack failed"; exit 1; }

# check_package PACKAGE PROGRAM REQUIRED_DEPENDENCIES DOCUMENTS...
check_package() {
  local package=$1 program=$2 required=$3
  shift 3
  local deb="$work/out/${package}_${version}_$(dpkg --print-architecture).deb"
  [ -f "$deb" ] || { fail "no package $deb"; ls "$work/out"; return; }
  [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "$package: wrong Package field"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$package: version is not $version"
  local docs="usr/share/doc/$package" expected="usr/bin/$program" document
  expected+=$'\n'"$docs/copyright"$'\n'"$docs/changelog.gz"$'\n'"usr/share/man/man1/$program.1.gz"
  for document in "$@"; do expected+=$'\n'"$docs/$document"; done
  expect_lines "$package contents" "$expected" \
    "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\.\//, "", $6); print $6}')"

  local depends dependency
  depends=$(dpkg-deb -f "$deb" Depends)
  for dependency in $required; do
    tr ',|' '\n\n' <<<"$depends" | awk '{print $1}' | grep -qxF "$dependency" ||
      fail "$package: Depends lacks $dependency: $depends"
  done

  dpkg-deb -x "$deb" "$work/root-$package"
  local root="$work/root-$package"
  head -n 1 "$root/$docs/copyright" |
    grep -qxF "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    fail "$package: copyright is not machine-readable"
  grep -qxF "License: GPL-3" "$root/$docs/copyright" || fail "$package: copyright names no GPL-3"
  zcat "$root/usr/share/man/man1/$program.1.gz" | grep -q "^\.SH OPTIONS\|^\.SH PUBLISH" ||
    fail "$package: the man page of $program is empty"
  if readelf -S "$root/usr/bin/$program" | grep -q '\.symtab'; then
    fail "$package: $program is not stripped"
  fi
}

check_package quorvel-resources-server resources-server \
  "libc6 libstdc++6 libpocofoundation80 libpoconet80 libpoconetssl80 libpocoutil80 libboost-filesystem1.74.0 libssl3" \
  README.md feed.md resources-answer.schema.json vendor-guide.md \
  examples/nginx.conf examples/resources-server.service
if [ -x "$build/bin/updater" ]; then
  # libx11-6 and the other X libraries are opened at run time: named by hand.
  check_package quorvel-updater updater \
    "libc6 libstdc++6 libpocofoundation80 libpoconetssl80 libpocozip80 libboost-filesystem1.74.0 libfreetype6 libx11-6 libxext6 libxrandr2" \
    README.md vendor-guide.md
fi

# The stripped server still runs, with its libraries from the system.
root="$work/root-quorvel-resources-server"
"$root/usr/bin/resources-server" --version | grep -q "^resources-server $version\$" ||
  fail "the packaged resources-server does not run"

# Errors and warnings keep a package out of most archives.
lintian --allow-root "$work"/out/*.deb >"$work/lintian.log" 2>&1 ||
  fail "lintian failed"
if grep -E '^[EW]: ' "$work/lintian.log"; then
  fail "lintian reports the tags above"
fi

# cmake --install lays out the same files under any prefix.
cmake --install "$build" --prefix "$work/prefix" --component resources-server >/dev/null
for file in bin/resources-server share/doc/quorvel-resources-server/feed.md \
            share/doc/quorvel-resources-server/examples/nginx.conf \
            share/man/man1/resources-server.1.gz; do
  [ -f "$work/prefix/$file" ] || fail "cmake --install did not install $file"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures package check(s) failed"
  exit 1
fi
echo "packages checked: $(ls "$work/out"/*.deb | xargs -n1 basename | tr '\n' ' ')"
