# updater.exe end to end under wine with installers built at test time by the
# toolkits vendors use (tests/installers/make.sh): a per-user NSIS installer,
# a per-machine one that asks for administrator rights, a bootstrapper that
# hands off to the real installer and exits, one that fails with a code, and
# an MSI package. Each success relaunches the product with its arguments.
# Sourced by scripts/windows/end-to-end.sh, whose resources-server, wine
# user folders and check function it uses; its logs go to
# WINDOWS_BUILD_DIR/real-installers.

work_installers="$build/real-installers"
rm -rf "$work_installers"
mkdir -p "$work_installers"
tests/installers/make.sh "$work_installers/installers" "$build/bin/record_arguments.exe"

# The logs are UTF-8.
logged() { grep -q "$1" "$work_installers/$2.log"; }

# Publishes an installer under SKU and runs updater.exe for it without a
# window; the product (installed as product.exe into PRODUCT_FOLDER, a
# Windows path) is relaunched with a record file and two arguments.
update() {
  local sku=$1 installer=$2 product_folder=$3
  publish "$sku" 2.0.1 "$work_installers/installers/$installer" "http://$http"
  status=0
  QUORVEL_LOG=1 QUORVEL_LOG_LEVEL=0 QUORVEL_LOG_FILE="$(windows_path "$work_installers/$sku.log")" \
  QV_PRODUCT_DIR="$product_folder" \
    timeout 180 wine "$build/bin/updater.exe" --product-sku "$sku" --server "$http" --no-window -- \
    "$product_folder\\product.exe" "$product_folder\\relaunch.txt" --from-test "two words" \
    >"$work_installers/$sku.out" 2>&1 || status=$?
}

unix_folder() { echo "$profile_unix/${1#"$profile_windows\\"}" | tr '\\' '/'; }

# _wexecv starts the product and ends the updater at once: the product
# writes its record a moment later.
relaunched() {
  local record
  record="$(unix_folder "$1")/relaunch.txt"
  for _ in $(seq 100); do
    [ -s "$record" ] && break
    sleep 0.1
  done
  diff <(printf '[%s]\n' "$1\\relaunch.txt" --from-test "two words") \
    <(tr -d '\r' <"$record" 2>/dev/null)
}

installer_arguments() {
  tr -d '\r' <"$(unix_folder "$1")/installer-arguments.txt" 2>/dev/null
}

for kind in per-user per-machine bootstrapper; do
  echo "== an NSIS installer: $kind"
  folder="$profile_windows\\Quorvel $kind"
  rm -rf "$(unix_folder "$folder")"
  update "QV-$kind" "$kind.exe" "$folder"
  check "$kind: updater.exe ends with 0" test "$status" -eq 0
  check "$kind: the installer ran silently" grep -qx '/VERYSILENT *' <(installer_arguments "$folder")
  check "$kind: the product was relaunched with its arguments" relaunched "$folder"
done
# The bootstrapper's inner installer copies the product 3 s after the
# bootstrapper has exited: the relaunch above found it, so the run waited.

echo "== an NSIS installer that fails with code 5"
folder="$profile_windows\\Quorvel failing"
update QV-failing failing.exe "$folder"
check "failing: updater.exe ends with 7 (install failed)" test "$status" -eq 7
check "failing: the exit code is logged" logged "failing.exe exited with code 5" QV-failing
check "failing: nothing was relaunched" test ! -e "$(unix_folder "$folder")/relaunch.txt"
check "failing: the installer is kept for Launch Installer" \
  test -e "$downloads_unix/Quorvel Updater/QV-failing/failing.exe"

echo "== an MSI package"
folder="$profile_windows\\AppData\\Local\\Quorvel Test Package"
rm -rf "$(unix_folder "$folder")"
update QV-msi package.msi "$folder"
check "msi: updater.exe ends with 0" test "$status" -eq 0
check "msi: run by msiexec silently" logged "Open silent package .*package.msi" QV-msi
check "msi: the product was relaunched with its arguments" relaunched "$folder"
wine msiexec /x "$(windows_path "$work_installers/installers/package.msi")" /qn >/dev/null 2>&1 || true

rm -rf "$downloads_unix/Quorvel Updater/QV-"*
