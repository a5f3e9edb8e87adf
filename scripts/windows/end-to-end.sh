#!/usr/bin/env bash
# updater.exe end to end under wine, against the Linux resources-server (and
# nginx for HTTPS with a private CA):
#   1. an update over HTTP: the .bat installer receives /VERYSILENT, finds its
#      confirm file in the Downloads folder, installs the product, and the updater relaunches the
#      product with its arguments; installer and confirm file are then gone;
#   2. a download whose checksum is wrong: "Update failed.", nothing run;
#   3. HTTPS with a private CA in the user's ROOT store: the update goes
#      through; without that CA the download is refused.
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
user_name=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -n 1)
profile_unix="$WINEPREFIX/drive_c/users/$user_name"
profile_windows="C:\\users\\$user_name"
downloads_unix="$profile_unix/Downloads"
mkdir -p "$downloads_unix"
product_unix="$profile_unix/Quorvel Produit"
product_windows="$profile_windows\\Quorvel Produit"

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
  "$server_bin" publish --folder "$work/site" --sku "$sku" --version "$version" \
    --installer "$installer" --name "Quorvel $sku" --base-url "$base" >/dev/null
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
# The product writes its record in the ANSI code page, with CR LF line ends.
check "the product was relaunched with its arguments" \
  diff <(printf '[%s]\n' "$product_windows\\relaunch.txt" --from-test "two words") \
  <(iconv -f WINDOWS-1252 -t UTF-8 "$product_unix/relaunch.txt" 2>/dev/null | tr -d '\r')
check "installer and confirm file are removed" \
  test -z "$(find "$downloads_unix" -name 'setup-2.0.1.bat*')"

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
