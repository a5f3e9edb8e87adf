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
# Signed at test time with Authenticode (osslsigncode) by certificates of a
# test CA (test-ca.crt, to be added to the ROOT store of the system that
# checks them):
# signed.exe       per-user.exe signed by "Quorvel Test Publisher"
#                  (its certificate's SHA-256 in signed.thumbprint)
# signed-other.exe the same signed by "Other Test Publisher"
# signed-modified.exe signed.exe with one byte changed after signing
# signed.msi       package.msi signed by "Quorvel Test Publisher"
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

# A CA and two code-signing certificates of its own.
keys="$out/keys"
mkdir -p "$keys"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quorvel Test Code Signing CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
  -keyout "$keys/ca.key" -out "$out/test-ca.crt" 2>/dev/null
publisher() {
  local name=$1 subject=$2
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$subject" -keyout "$keys/$name.key" \
    -out "$keys/$name.csr" 2>/dev/null
  openssl x509 -req -in "$keys/$name.csr" -CA "$out/test-ca.crt" -CAkey "$keys/ca.key" \
    -CAcreateserial -days 2 -out "$keys/$name.crt" 2>/dev/null \
    -extfile <(printf 'keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n')
}
publisher listed "Quorvel Test Publisher"
publisher other "Other Test Publisher"
openssl x509 -in "$keys/listed.crt" -outform DER | sha256sum | cut -d' ' -f1 >"$out/signed.thumbprint"
sign() {
  local key=$1 in=$2 signed=$3
  rm -f "$out/$signed"
  osslsigncode sign -certs "$keys/$key.crt" -key "$keys/$key.key" -h sha256 \
    -in "$out/$in" -out "$out/$signed" >/dev/null
}
sign listed per-user.exe signed.exe
sign other per-user.exe signed-other.exe
sign listed package.msi signed.msi
cp "$out/signed.exe" "$out/signed-modified.exe"
printf 'X' | dd of="$out/signed-modified.exe" bs=1 seek=4096 conv=notrunc status=none
