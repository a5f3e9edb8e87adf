#!/usr/bin/env bash
# The main job, on a fresh Debian 12 machine: installs what is missing (as
# root), builds, serves a demo release with resources-server, and lets the
# updater bring the demo product up to date. The demo installer puts the
# product into ~/.local/share/quorvel-demo/ (QUORVEL_DEMO_HOME); the
# relaunched product prints the version it was updated to. Without a display
# the updater runs under Xvfb and a screenshot of its window is saved.
#   scripts/demo.sh   (settable: BUILD_DIR, BUILD_JOBS, DEMO_PORT, DEMO_VERSION,
#                      QUORVEL_DEMO_HOME; QUORVEL_LOG=1 shows the updater's log)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/resources-server.sh
ensure_packages

build=${BUILD_DIR:-build}
sku=QVDEMO
version=${DEMO_VERSION:-2.0.1}
product_home=${QUORVEL_DEMO_HOME:-$HOME/.local/share/quorvel-demo}
export QUORVEL_DEMO_HOME=$product_home

echo "== building"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "${BUILD_JOBS:-$(nproc)}" --target updater resources-server
server_bin="$build/bin/resources-server"
work="$build/demo"
rm -rf "$work"
mkdir -p "$work/site"
work=$(cd "$work" && pwd)

server_pid=
stop_server() {
  [ -n "$server_pid" ] || return 0
  kill -TERM "$server_pid" 2>/dev/null || true
  # Ended is a zombie until waited for; one that does not end in 10 s is killed.
  for _ in $(seq 100); do
    grep -qv ') Z ' "/proc/$server_pid/stat" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}
trap stop_server EXIT

# The user's Downloads folder, by the rule the updater uses itself; the
# updater keeps its files in a folder of its own inside it.
downloads_folder() {
  if [ -n "${XDG_DOWNLOAD_DIR:-}" ]; then echo "$XDG_DOWNLOAD_DIR"; return; fi
  local dirs="${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs" value
  value=$(sed -n 's/^XDG_DOWNLOAD_DIR=//p' "$dirs" 2>/dev/null | head -1 | tr -d '"')
  if [ -n "$value" ]; then echo "${value/#\$HOME/$HOME}"; return; fi
  echo "$HOME/Downloads"
}
mkdir -p "$(downloads_folder)"

echo "== serving $work/site"
start_resources_server "$server_bin" "$work/server.log" --folder "$work/site" --port "${DEMO_PORT:-0}"
server="127.0.0.1:$port"

echo "== publishing $sku $version"
installer="$work/quorvel-demo-setup-$version.sh"
cat >"$installer" <<INSTALLER
#!/bin/sh
# Quorvel demo installer $version. The updater runs it with /VERYSILENT.
set -e
home="\${QUORVEL_DEMO_HOME:-\$HOME/.local/share/quorvel-demo}"
mkdir -p "\$home"
cat >"\$home/demo-product.new" <<'PRODUCT'
#!/bin/sh
echo "Quorvel demo product: updated to version $version"
[ \$# -eq 0 ] || echo "Quorvel demo product: started with: \$*"
PRODUCT
chmod 755 "\$home/demo-product.new"
mv -f "\$home/demo-product.new" "\$home/demo-product"
# A short pause keeps the window on screen long enough to be seen.
if [ -n "\${QUORVEL_DEMO_MARKER:-}" ]; then : >"\$QUORVEL_DEMO_MARKER"; sleep 2; fi
INSTALLER
cat >"$work/notes.html" <<'NOTES'
<h3>What's new</h3><ul><li>The demo product now tells its version.</li></ul>
NOTES
"$server_bin" publish --folder "$work/site" --sku "$sku" --version "$version" \
  --installer "$installer" --name "Quorvel Demo" --release-notes "$work/notes.html" \
  --base-url "http://$server"

echo "== updating"
export QUORVEL_DEMO_MARKER="$work/installing"
updater_command=("$build/bin/updater" --product-sku "$sku" --server "$server" --
                 "$product_home/demo-product" --from-demo "$(date +%H:%M:%S)")
echo "${updater_command[*]}"
run_updater() {
  timeout 120 "${updater_command[@]}"
}
# Under Xvfb: the screenshot is taken while the installer runs, so it shows
# the window at work.
run_updater_with_screenshot() {
  local shot=$1
  shift
  timeout 120 "$@" &
  local updater=$!
  for _ in $(seq 300); do
    [ -e "$QUORVEL_DEMO_MARKER" ] && break
    kill -0 "$updater" 2>/dev/null || break
    sleep 0.1
  done
  if [ -e "$QUORVEL_DEMO_MARKER" ]; then
    sleep 0.5
    import -window root "$shot" && echo "screenshot: $shot"
  fi
  wait "$updater"
}
status=0
if [ -n "${DISPLAY:-}" ]; then
  run_updater | tee "$work/updater.out" || status=$?
else
  # xvfb-run is a POSIX shell script, which drops exported functions.
  xvfb-run -a -s "-screen 0 1280x800x24" \
    bash -c "$(declare -f run_updater_with_screenshot); run_updater_with_screenshot \"\$@\"" _ \
    "$work/screenshot.png" "${updater_command[@]}" | tee "$work/updater.out" || status=$?
fi
stop_server

echo "== server stopped; its log ($work/server.log):"
cat "$work/server.log"
# The relaunched product's lines, among the updater's own (and its log lines
# when QUORVEL_LOG=1).
printed=$(grep '^Quorvel demo product:' "$work/updater.out" || true)
if grep -q "updated to version $version\$" <<<"$printed"; then
  echo "== done: the updater installed the demo product as $product_home/demo-product"
  echo "and restarted it; it printed:"
  sed 's/^/    /' <<<"$printed"
  [ ! -e "$work/screenshot.png" ] || echo "The updater's window at work: $work/screenshot.png"
  exit 0
fi
echo "== the demo product did not report version $version (updater exit code $status)" >&2
exit 1
