#!/usr/bin/env bash
# The vendor guide's Windows launchers (the .cmd file and the CreateProcessW
# program, both taken out of the guide by the Windows build) under wine,
# against the Linux resources-server: whatever the update does (server down,
# a newer release, up to date), the product starts, once, with the
# launcher's arguments. (A failed install waits in the window for the user's
# "Quit", so it is left to the Linux tests of the same launchers.) Runs inside the Windows stage, like end-to-end.sh.
#
#   scripts/windows/launchers.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/resources-server.sh
source scripts/windows/checks.sh
build=$(cd "$1" && pwd)
server_bin="$2/bin/resources-server"
work="$build/launchers"
rm -rf "$work"
mkdir -p "$work/site"

server_pid=
trap '[ -z "$server_pid" ] || kill -TERM "$server_pid" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
start_resources_server "$server_bin" "$work/server.log" --folder "$work/site" --port 0
up="http://127.0.0.1:$port"
down="http://127.0.0.1:$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"

# The product's folder: the launchers, updater.exe and the product (a program
# that records its arguments) in bin\, the installed version beside bin\.
product="$work/ABC"
mkdir -p "$product/bin"
cp "$build/samples/abc-launcher.cmd" "$build/bin/abc_launcher.exe" "$build/bin/updater.exe" \
  "$product/bin/"
cp "$build/bin/record_arguments.exe" "$product/bin/abc.exe"

# An installer that records its arguments and writes the new version.
printf '%s\r\n' '@echo off' 'echo %*>> "%QV_INSTALLER_RECORD%"' \
  'echo 2.1> "%QV_VERSION_FILE%"' 'exit /b 0' >"$work/setup-2.1.bat"
"$server_bin" publish --folder "$work/site" --sku ABC --version 2.1 \
  --installer "$work/setup-2.1.bat" --base-url "$up" >/dev/null

# Runs a launcher with the product's record file and an argument with a
# blank; waits for the product (started without waiting) to write its record.
launch() {
  local server=$1
  rm -f "$work/product.txt" "$work/installer.txt"
  ABC_SERVER="$server" \
  QV_INSTALLER_RECORD="$(windows_path "$work/installer.txt")" \
  QV_VERSION_FILE="$(windows_path "$product/VERSION")" \
    timeout 180 wine "${launcher[@]}" "$(windows_path "$work/product.txt")" "two words" \
    >"$work/launcher.out" 2>&1 || true
  for _ in $(seq 100); do
    [ -s "$work/product.txt" ] && break
    sleep 0.1
  done
  sleep 0.5
}

product_started() {
  diff <(printf '[%s]\n' "$(windows_path "$work/product.txt")" "two words") \
    <(tr -d '\r' <"$work/product.txt" 2>/dev/null) >/dev/null
}

for kind in cmd exe; do
  if [ "$kind" = cmd ]; then
    launcher=(cmd /c "$(windows_path "$product/bin/abc-launcher.cmd")")
  else
    launcher=("$product/bin/abc_launcher.exe")
  fi
  echo "== the $kind launcher"
  printf '2.0\r\n' >"$product/VERSION"
  launch "$down"
  check "$kind, server down: the product starts" product_started
  check "$kind, server down: nothing is installed" test ! -e "$work/installer.txt"

  launch "$up"
  check "$kind, newer release: the product starts" product_started
  check "$kind, newer release: it is installed" grep -q '^2\.1' "$product/VERSION"

  launch "$up"
  check "$kind, up to date: the product starts" product_started
  check "$kind, up to date: nothing is installed" test ! -e "$work/installer.txt"
done
find "$WINEPREFIX/drive_c/users" -path '*Downloads*' -name 'setup-2.1.bat*' -delete

if [ "$failures" -ne 0 ]; then
  echo "launchers under wine: $failures checks failed; files in $work" >&2
  exit 1
fi
echo "launchers under wine: all checks passed"
