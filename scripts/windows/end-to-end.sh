#!/usr/bin/env bash
# updater.exe end to end under wine, against the Linux resources-server (and
# nginx for HTTPS with a private CA):
#   1. an update over HTTP: the .bat installer receives /VERYSILENT, finds its
#      confirm file in the Downloads folder, installs the product, and the updater relaunches the
#      product with its arguments; installer and confirm file are then gone;
#   2. a download whose checksum is wrong: "Update failed.", nothing run;
#   3. HTTPS with a private CA in the user's ROOT store: the update goes
#      through; without that CA the download is refused;
#   4. the system as the program sees it: the Windows version its manifest
#      lets it see, a 64-bit system under a 32-bit updater, the registry's
#      64-bit view and the 64-bit Program Files folder; and a download name
#      with backslashes that would leave the product's folder, refused.
# Runs inside the Windows stage (scripts/windows/test.sh): WINEPREFIX, the
# display and a running wine server are set up there.
#
#   scripts/windows/end-to-end.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/resources-server.sh
source scripts/windows/checks.sh
build=$(cd "$1" && pwd)
server_bin="$2/bin/resources-server"
work="$build/end-to-end"
rm -rf "$work"
mkdir -p "$work/site" "$work/nginx/tmp"
shots=${QUORVEL_SCREENSHOTS:-$work}

# The wine user's folders, on both sides. The user name is not ASCII (the
# stage makes the prefix for one), so every path below carries it.
user_name=$USER
[ -d "$WINEPREFIX/drive_c/users/$user_name" ] || { echo "no wine profile for $user_name" >&2; exit 1; }
profile_unix="$WINEPREFIX/drive_c/users/$user_name"
profile_windows="C:\\users\\$user_name"
downloads_unix="$profile_unix/Downloads"
mkdir -p "$downloads_unix"
# The product's folder has Polish, Cyrillic and Chinese in its name, which
# the ANSI code page of the prefix (1252) lacks.
product_name="Quorvel Produkt łukasz Загрузки 下载"
product_unix="$profile_unix/$product_name"
product_windows="$profile_windows\\$product_name"

server_pid=
nginx_pid=
cleanup() {
  [ -z "$server_pid" ] || kill -TERM "$server_pid" 2>/dev/null || true
  [ -z "$nginx_pid" ] || kill -QUIT "$nginx_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

start_resources_server "$server_bin" "$work/server.log" --folder "$work/site" --port 0
http="127.0.0.1:$port"

# The installer: records its arguments, whether its confirm file lies beside
# it, and installs the product (a program that records its arguments).
# QV_PRODUCT_DIR and QV_PRODUCT_SOURCE come from the updater's environment.
make_installer() {
  printf '%s\r\n' '@echo off' \
    'if not exist "%QV_PRODUCT_DIR%" mkdir "%QV_PRODUCT_DIR%"' \
    'echo %*> "%QV_PRODUCT_DIR%\installer-arguments.txt"' \
    'if not "%QV_INSTALL_PAUSE%"=="" ping -n %QV_INSTALL_PAUSE% 127.0.0.1 > nul' \
    'dir /s /b "%USERPROFILE%\Downloads\*.confirm" > "%QV_PRODUCT_DIR%\installer-confirm.txt" 2> nul' \
    'copy /y "%QV_PRODUCT_SOURCE%" "%QV_PRODUCT_DIR%\product.exe" > nul' \
    'exit /b %errorlevel%' >"$1"
}

# Runs updater.exe for a SKU; the product is relaunched with a record file
# and two arguments, one with a space.
run_updater() {
  local sku=$1 server=$2 label=$3
  rm -rf "$product_unix"
  QUORVEL_LOG=1 QUORVEL_LOG_LEVEL=0 QUORVEL_LOG_FILE="$(windows_path "$work/$label.log")" \
  QV_PRODUCT_DIR="$product_windows" QV_INSTALL_PAUSE="${QV_INSTALL_PAUSE:-}" \
  QV_PRODUCT_SOURCE="$(windows_path "$build/bin/record_arguments.exe")" \
    timeout 180 wine "$build/bin/updater.exe" --product-sku "$sku" --server "$server" -- \
    "$product_windows\\product.exe" "$product_windows\\relaunch.txt" --from-test "two words" \
    >"$work/$label.out" 2>&1 &
  local updater=$!
  if [ -n "${QV_INSTALL_PAUSE:-}" ]; then
    # A picture of the window while the installer runs, for the record.
    shoot_when "$updater" "$label" test -e "$product_unix/installer-arguments.txt"
  elif [ -n "${QV_SHOT_AFTER:-}" ]; then
    # ... or once the log says what the window then shows.
    shoot_when "$updater" "$label" grep -q "$QV_SHOT_AFTER" "$work/$label.log"
  fi
  wait "$updater"
}

# Takes a picture of the screen once a condition holds (or the updater ends).
shoot_when() {
  local updater=$1 label=$2
  shift 2
  for _ in $(seq 300); do
    "$@" 2>/dev/null && break
    kill -0 "$updater" 2>/dev/null || break
    sleep 0.1
  done
  sleep 0.5
  import -window root "$shots/windows-$label.png" 2>/dev/null || true
}

# _wexecv starts the product and ends the updater at once: the product
# writes its record a moment later.
wait_for_relaunch() {
  for _ in $(seq 100); do
    [ -s "$product_unix/relaunch.txt" ] && return 0
    sleep 0.1
  done
}

publish() {
  local sku=$1 version=$2 installer=$3 base=$4
  shift 4
  "$server_bin" publish --folder "$work/site" --sku "$sku" --version "$version" \
    --installer "$installer" --name "Quorvel $sku" --base-url "$base" "$@" >/dev/null
}

echo "== update over HTTP"
make_installer "$work/setup-2.0.1.bat"
publish QVWIN 2.0.1 "$work/setup-2.0.1.bat" "http://$http"
status=0
QV_INSTALL_PAUSE=3 run_updater QVWIN "$http" http || status=$?
check "updater.exe ends with 0 after relaunching" test "$status" -eq 0
wait_for_relaunch
check "the installer received /VERYSILENT" \
  grep -qx '/VERYSILENT *' <(tr -d '\r' <"$product_unix/installer-arguments.txt" 2>/dev/null)
check "the confirm file was there while the installer ran" test -s "$product_unix/installer-confirm.txt"
# The product writes its record in UTF-8, with CR LF line ends.
check "the product was relaunched with its arguments" \
  diff <(printf '[%s]\n' "$product_windows\\relaunch.txt" --from-test "two words") \
  <(tr -d '\r' <"$product_unix/relaunch.txt" 2>/dev/null)
check "installer and confirm file are removed" \
  test -z "$(find "$downloads_unix" -name 'setup-2.0.1.bat*')"

echo "== Downloads moved to a long folder outside the code page"
# The user moved Downloads (the registry names it, as Explorer writes it) to
# a folder with Cyrillic and Chinese in its name, nearly as long as a known
# folder may be: the installer's path, its confirm file and its partial
# record pass 260 characters.
moved_name="Загрузки 下载 $(printf 'x%.0s' $(seq 200))"
moved_unix="$profile_unix/${moved_name:0:$((246 - ${#profile_windows}))}"
moved_windows="$profile_windows\\${moved_unix##*/}"
mkdir -p "$moved_unix"
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer'
downloads_id='{374DE290-123F-4565-9164-39C4925E467B}'
move_downloads() {
  wine reg add "$shell_folders\User Shell Folders" /v "$downloads_id" /t REG_EXPAND_SZ /d "$1" /f \
    >/dev/null 2>&1
  wine reg add "$shell_folders\Shell Folders" /v "$downloads_id" /d "$2" /f >/dev/null 2>&1
}
move_downloads "$moved_windows" "$moved_windows"
make_installer "$work/setup-3.0.1.bat"
publish QVMOVED 3.0.1 "$work/setup-3.0.1.bat" "http://$http"
status=0
run_updater QVMOVED "$http" moved || status=$?
move_downloads '%USERPROFILE%\Downloads' "$profile_windows\\Downloads"
wait_for_relaunch
installer_windows="$moved_windows\\Quorvel Updater\\QVMOVED\\setup-3.0.1.bat"
check "the installer's path is over 260 characters" test "${#installer_windows}" -gt 260
check "updater.exe ends with 0 after an update in the moved folder" test "$status" -eq 0
check "... the installer ran there" test -s "$product_unix/installer-arguments.txt"
check "... the log names it in UTF-8" grep -qF "$installer_windows" "$work/moved.log"
check "... and the product was relaunched" test -s "$product_unix/relaunch.txt"
check "... installer and confirm file are removed" \
  test -z "$(find "$moved_unix" -name 'setup-3.0.1.bat*')"
rm -rf "$moved_unix"

echo "== a wrong checksum"
make_installer "$work/setup-bad-2.0.1.bat"
publish QVBAD 2.0.1 "$work/setup-bad-2.0.1.bat" "http://$http"
# Same size, other bytes: only the checksum can tell.
sed -i 's/@echo off/@echo OFF/' "$work/site/files/QVBAD/2.0.1/setup-bad-2.0.1.bat"
status=0
QV_SHOT_AFTER="Bad checksum for" run_updater QVBAD "$http" bad-checksum || status=$?
check "the checksum is refused" grep -q "Bad checksum for" "$work/bad-checksum.log"
check "updater.exe ends with 6 (download failed) after Update failed." test "$status" -eq 6
check "nothing was installed or relaunched" test ! -e "$product_unix"

echo "== HTTPS with a private CA in the ROOT store"
ca="$work/ca"
mkdir -p "$ca"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quorvel Windows Test CA" \
  -keyout "$ca/ca.key" -out "$ca/ca.crt" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$ca/server.key" \
  -out "$ca/server.csr" 2>/dev/null
openssl x509 -req -in "$ca/server.csr" -CA "$ca/ca.crt" -CAkey "$ca/ca.key" -CAcreateserial \
  -days 2 -extfile <(printf 'subjectAltName=IP:127.0.0.1\n') -out "$ca/server.crt" 2>/dev/null
tls_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$work/nginx/nginx.conf" <<NGINX
daemon off; worker_processes 1; pid $work/nginx/nginx.pid; error_log $work/nginx/error.log info;
events { worker_connections 256; }
http { access_log $work/nginx/access.log; default_type application/octet-stream;
  client_body_temp_path $work/nginx/tmp/body; proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi; uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  server { listen 127.0.0.1:$tls_port ssl; ssl_certificate $ca/server.crt;
    ssl_certificate_key $ca/server.key; location / { proxy_pass http://$http; } } }
NGINX
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
nginx_pid=$!
make_installer "$work/setup-tls-2.0.1.bat"
publish QVTLS 2.0.1 "$work/setup-tls-2.0.1.bat" "https://127.0.0.1:$tls_port"
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$tls_port") 2>/dev/null && break
  sleep 0.1
done

status=0
run_updater QVTLS "https://127.0.0.1:$tls_port" tls-untrusted || status=$?
check "without the CA the server is refused" test ! -e "$product_unix/relaunch.txt"
check "... for its certificate" grep -qi "certificate" "$work/tls-untrusted.log"

root_certificate="$build/bin/root_certificate.exe"
check "the CA is added to the ROOT store" wine "$root_certificate" add "$(windows_path "$ca/ca.crt")"
status=0
run_updater QVTLS "https://127.0.0.1:$tls_port" tls || status=$?
wait_for_relaunch
wine "$root_certificate" remove "$(windows_path "$ca/ca.crt")" || true
check "with the CA the update goes through" test "$status" -eq 0 -a -f "$product_unix/relaunch.txt"
check "... and loads the ROOT store" grep -q "ROOT store" "$work/tls.log"

echo "== the system as the updater sees it"
# --check asks the server and the scanner only. Its exit code: 10 when the
# release is newer and runs here, 5 when the release does not run here.
check_updater() {
  local label=$1 sku=$2
  shift 2
  local status=0
  QUORVEL_LOG=1 QUORVEL_LOG_LEVEL=0 QUORVEL_LOG_FILE="$(windows_path "$work/$label.log")" \
    timeout 120 wine "$build/bin/updater.exe" --product-sku "$sku" --server "$http" --check "$@" \
    >"$work/$label.out" 2>&1 || status=$?
  tr -d '\r' <"$work/$label.out" >"$work/$label.txt"
  return "$status"
}
exit_code_is() { [ "$2" -eq "$1" ]; }
answer_of() { echo "$work/site/api/resources/soft/$1/windows/latest"; }
make_installer "$work/setup-system.bat"
# Windows 10 and later report 10.0 only to a program whose manifest says it
# knows them (the prefix is set to Windows 10); without it they say 6.2.
publish QVTEN 3.0 "$work/setup-system.bat" "http://$http" --platform-min 10.0
status=0; check_updater ten QVTEN || status=$?
check "a release for Windows 10 and later is offered" exit_code_is 10 "$status"
publish QVOLD 3.0 "$work/setup-system.bat" "http://$http" --platform-max 6.3
status=0; check_updater old QVOLD || status=$?
check "a release for Windows 8.1 and earlier is refused" exit_code_is 5 "$status"
# A 32-bit updater on 64-bit Windows still knows the system is 64-bit.
publish QV64 3.0 "$work/setup-system.bat" "http://$http"
python3 - "$(answer_of QV64)" <<'PY'
import json, sys
answer = json.load(open(sys.argv[1]))
answer["resources"][0]["64bit_only"] = True
json.dump(answer, open(sys.argv[1], "w"))
PY
status=0; check_updater only64 QV64 || status=$?
check "a 64-bit-only release is offered on 64-bit Windows" exit_code_is 10 "$status"

# A download name that Windows would read as a way out of the product's
# folder: nothing is fetched, and the file it points at stays as it was.
publish QVEVIL 3.0 "$work/setup-system.bat" "http://$http"
evil='x\..\..\..\..\victim.txt'
cp "$work/site/files/QVEVIL/3.0/setup-system.bat" "$work/site/files/QVEVIL/3.0/$evil"
python3 - "$(answer_of QVEVIL)" "$evil" <<'PY'
import json, sys
answer = json.load(open(sys.argv[1]))
entry = answer["resources"][0]
entry["permalink"] = entry["permalink"].rsplit("/", 1)[0] + "/" + sys.argv[2]
json.dump(answer, open(sys.argv[1], "w"))
PY
printf '%s\n' "the user's own file" >"$profile_unix/victim.txt"
status=0
QUORVEL_LOG=1 QUORVEL_LOG_FILE="$(windows_path "$work/evil.log")" timeout 120 \
  wine "$build/bin/updater.exe" --product-sku QVEVIL --server "$http" --no-window \
  >"$work/evil.out" 2>&1 || status=$?
check "a download name with backslashes is refused" exit_code_is 6 "$status"
check "... and the file outside the folder is untouched" \
  grep -qx "the user's own file" "$profile_unix/victim.txt"
check "... with no confirm file beside it" test ! -e "$profile_unix/victim.txt.confirm"
rm -f "$profile_unix/victim.txt"

# Version finders as a 32-bit process on 64-bit Windows has them: the
# registry's 64-bit view and the 64-bit Program Files folder, each holding a
# copy of updater.exe, whose version resource gives the version found. Both
# folders are named in Polish, Cyrillic and Chinese.
version=$(sed -n 's/^project(QuorvelUpdater VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt).0
found_unix="$work/registry-found Łukasz Загрузки 下载"
mkdir -p "$found_unix"
cp "$build/bin/updater.exe" "$found_unix/product.exe"
wine reg delete 'HKLM\Software\Quorvel End To End' /f /reg:32 >/dev/null 2>&1 || true
wine reg add 'HKLM\Software\Quorvel End To End' /v InstallDir /d "$(windows_path "$found_unix")" \
  /f /reg:64 >/dev/null 2>&1
pf64_folder="Quorvel Łukasz Загрузки 下载"
pf64_unix="$WINEPREFIX/drive_c/Program Files/$pf64_folder"
mkdir -p "$pf64_unix"
cp "$build/bin/updater.exe" "$pf64_unix/product.exe"
rm -rf "$WINEPREFIX/drive_c/Program Files (x86)/$pf64_folder"
scanner_with() {
  printf '{"scanner": [{"sku": "QVTEN", "name": "Quorvel", "rules": [%s]}]}\n' "$1" >"$work/$2.json"
}
scanner_with '{"regkey": ["HKEY_LOCAL_MACHINE\\Software\\Quorvel End To End\\InstallDir", "product.exe"]}' reg64
status=0; check_updater reg64 QVTEN --scanner "$(windows_path "$work/reg64.json")" || status=$?
check "a registry value of the 64-bit view only is found" \
  grep -qx "installed version: $version" "$work/reg64.txt"
scanner_with "{\"file\": \"<pf64>/$pf64_folder/product.exe\"}" pf64
status=0; check_updater pf64 QVTEN --scanner "$(windows_path "$work/pf64.json")" || status=$?
check "<pf64> is the 64-bit Program Files folder" grep -qx "installed version: $version" "$work/pf64.txt"
wine reg delete 'HKLM\Software\Quorvel End To End' /f /reg:64 >/dev/null 2>&1 || true
rm -rf "$pf64_unix"

# The installers left behind (the refused one is kept, as on Windows) would
# be found by the next run.
find "$downloads_unix" -name 'setup-*.bat*' -delete

# Installers made by the vendors' toolkits, through the same server.
source tests/installers/cases.sh

if [ "$failures" -ne 0 ]; then
  echo "end to end under wine: $failures checks failed; logs in $work" >&2
  exit 1
fi
echo "end to end under wine: all checks passed"
