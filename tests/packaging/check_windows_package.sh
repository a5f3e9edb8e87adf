#!/usr/bin/env bash
# Builds the Windows package of one architecture as a vendor would (Release,
# signed with a code-signing certificate made here), then checks what ships:
# the files in the ZIP, the licence, stripped programs, Authenticode
# signatures that verify against the certificate's CA and not against
# another, and a packed updater.exe that runs under wine.
# Runs inside the Windows stage (scripts/windows/test.sh), which sets up wine.
#
#   check_windows_package.sh ARCH DEPS_PREFIX BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
arch=$1
deps=$2
build=$3
source_dir=$(pwd)
version=$(sed -n 's/^project(QuorvelUpdater VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work="$build/package-check"
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

echo "== signing certificate"
ca="$work/ca"
mkdir -p "$ca"
make_ca() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$2" -keyout "$1.key" \
    -out "$1.crt" 2>/dev/null
}
make_ca "$ca/vendor-ca" "Quorvel Test Code Signing CA"
make_ca "$ca/other-ca" "Some Other CA"
openssl req -newkey rsa:2048 -nodes -subj "/CN=Quorvel Test Vendor" -keyout "$ca/signer.key" \
  -out "$ca/signer.csr" 2>/dev/null
openssl x509 -req -in "$ca/signer.csr" -CA "$ca/vendor-ca.crt" -CAkey "$ca/vendor-ca.key" \
  -CAcreateserial -days 2 -out "$ca/signer.crt" 2>/dev/null -extfile <(printf '%s\n' \
  'keyUsage=critical,digitalSignature' 'extendedKeyUsage=codeSigning')
export UPDATER_SIGN_PASSWORD="test pass wörd"
openssl pkcs12 -export -inkey "$ca/signer.key" -in "$ca/signer.crt" -certfile "$ca/vendor-ca.crt" \
  -passout env:UPDATER_SIGN_PASSWORD -out "$ca/signer.p12"

echo "== Release build and package ($arch)"
if ! grep -qxF "QUORVEL_WINDOWS_DEPS:PATH=$deps" "$build/CMakeCache.txt" 2>/dev/null; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$arch.cmake" \
  -DQUORVEL_WINDOWS_DEPS:PATH="$deps" -DCMAKE_BUILD_TYPE=Release -DUPDATER_BUILD_TESTS=OFF \
  -DUPDATER_SIGN_PKCS12="$ca/signer.p12" >/dev/null
cmake --build "$build" -j "${BUILD_JOBS:-$(nproc)}" --target updater resources-server
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack failed"; exit 1; }

case $arch in i686) system=win32 ;; *) system=win64 ;; esac
name="quorvel-updater-$version-$system"
zip="$work/out/$name.zip"
[ -f "$zip" ] || { fail "no package $zip"; ls "$work/out"; exit 1; }
expected="$name/LICENSE.txt
$name/README.md
$name/docs/examples/nginx.conf
$name/docs/feed.md
$name/docs/resources-answer.schema.json
$name/docs/vendor-guide.md
$name/resources-server.exe
$name/updater.exe"
found=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
[ "$found" = "$expected" ] || fail "package contents differ: $(diff <(echo "$expected") <(echo "$found"))"
unzip -q "$zip" -d "$work/unpacked"
root="$work/unpacked/$name"
cmp -s "$root/LICENSE.txt" "$source_dir/LICENSE" || fail "LICENSE.txt is not the licence"

for program in updater resources-server; do
  exe="$root/$program.exe"
  [ -f "$exe" ] || continue
  if "$arch-w64-mingw32-objdump" -h "$exe" | grep -q '\.debug_'; then
    fail "$program.exe carries debugging information"
  fi
  if ! "$arch-w64-mingw32-objdump" -t "$exe" | grep -q 'no symbols'; then
    fail "$program.exe is not stripped"
  fi
  osslsigncode verify -CAfile "$ca/vendor-ca.crt" -in "$exe" >"$work/verify-$program.log" 2>&1 ||
    fail "$program.exe: the signature does not verify (see $work/verify-$program.log)"
  if osslsigncode verify -CAfile "$ca/other-ca.crt" -in "$exe" >/dev/null 2>&1; then
    fail "$program.exe: the signature verifies against a CA that did not sign it"
  fi
done

status=0
wine "$root/updater.exe" --help >"$work/help.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the packed updater.exe --help ends with $status"
grep -q '^Usage: updater' <(tr -d '\r' <"$work/help.txt") || fail "the packed updater.exe prints no usage"

if [ "$failures" -ne 0 ]; then
  echo "Windows package ($arch): $failures checks failed; files in $work" >&2
  exit 1
fi
echo "Windows package ($arch): all checks passed"
