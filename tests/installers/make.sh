#!/usr/bin/env bash
# Builds the test installers with the toolkits vendors use: makensis (NSIS)
# and wixl (MSI), into OUT_DIR, each installing PAYLOAD as product.exe.
#
#   tests/installers/make.sh OUT_DIR PAYLOAD
#
# per-user.exe     an NSIS installer for the user alone
# per-machine.exe  one whose manifest asks for administrator rights
# failing.exe      one that fails with exit code 5
# slow.exe         one that takes 3 s (the hand-off's inner installer)
# bootstrapper.exe one that unpacks slow.exe, starts it and exits 0 at once
# package.msi      a per-user MSI package
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: make.sh OUT_DIR PAYLOAD}
payload=$(cd "$(dirname "${2:?usage: make.sh OUT_DIR PAYLOAD}")" && pwd)/$(basename "$2")
mkdir -p "$out"
out=$(cd "$out" && pwd)

nsis() {
  local name=$1
  shift
  makensis -V1 -DOUTFILE="$out/$name" -DPAYLOAD="$payload" "$@" "$here/setup.nsi" >/dev/null
}
nsis per-user.exe
nsis per-machine.exe -DADMIN
nsis failing.exe -DEXIT_CODE=5
nsis slow.exe -DPAUSE=3000
nsis bootstrapper.exe -DINNER="$out/slow.exe"
# wixl takes only a source path relative to the folder it runs in.
(cd "$(dirname "$payload")" && wixl -D PAYLOAD="$(basename "$payload")" -o "$out/package.msi" \
  "$here/package.wxs")
