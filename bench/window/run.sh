#!/usr/bin/env bash
# CPU share of the updater's window while its download is stalled: the real
# window under Xvfb, the answer from resources-server, the installer from a
# server that sends its first 64 KiB and then nothing. Measured over
# SECONDS_MEASURED seconds (20) after WARMUP seconds (3), from /proc, beside
# an idle reference: an empty JUCE window (bench_idle_window) on the same
# X server over as long.
# The X server reports a 60 Hz screen and the work area a window manager
# would set, as a desktop does: JUCE paces each window's repaints by the
# screen's refresh rate and, finding none (a bare Xvfb), falls back to 100 Hz.
# REFRESH=none measures under the bare Xvfb.
# Prints the shares in percent of one core; the goal is under 1 %.
#   bench/window/run.sh   (BUILD_DIR, SECONDS_MEASURED, WARMUP, REFRESH)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/resources-server.sh
build=${BUILD_DIR:-build}
measured=${SECONDS_MEASURED:-20}
warmup=${WARMUP:-3}
refresh=${REFRESH:-60}

if [ ! -x "$build/bin/updater" ] || [ ! -x "$build/bin/bench_idle_window" ]; then
  cmake -S . -B "$build" >/dev/null
  cmake --build "$build" -j 6 --target updater resources-server bench_idle_window
fi
build=$(cd "$build" && pwd)

work=$(mktemp -d)
server_pid=
stall_pid=
xvfb_pid=
cleanup() {
  for pid in $server_pid $stall_pid $xvfb_pid; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Nanoseconds a process's threads have run, from the scheduler: finer than
# clock ticks, which a process that wakes briefly 20 times a second escapes
# or hits by chance.
ticks() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{sum += $1} END {printf "%d", sum}'; }
share() { # nanoseconds used over the measured time, in percent of one core
  awk -v used="$1" -v s="$measured" 'BEGIN {printf "%.2f", 100 * used / 1e9 / s}'
}

bench/window/stall_server.py $((measured * 3 + 60)) >"$work/stall.port" &
stall_pid=$!
for _ in $(seq 50); do [ -s "$work/stall.port" ] && break; sleep 0.1; done
stall_port=$(head -1 "$work/stall.port")

# As large as the stalled body announces, so the download is not refused at once.
truncate -s 64M "$work/setup.sh"
"$build/bin/resources-server" publish --folder "$work/site" --sku WINBENCH --version 2.0 \
  --installer "$work/setup.sh" --base-url "http://127.0.0.1:$stall_port" >/dev/null
start_resources_server "$build/bin/resources-server" "$work/server.log" --folder "$work/site" --port 0

# A 1280x800 mode at 60 Hz (VESA timings) made current, and _NET_WORKAREA on
# the root window: JUCE reads a screen's rate from RandR only where a window
# manager has set the work area. Checked, so that no figure is taken at a rate
# the screen was not given.
report_refresh_rate() {
  local output
  output=$(DISPLAY="$display" xrandr | awk '/ connected/ {print $1; exit}')
  DISPLAY="$display" xrandr --newmode bench60 83.50 1280 1352 1480 1680 800 803 809 831 -hsync +vsync
  DISPLAY="$display" xrandr --addmode "$output" bench60
  DISPLAY="$display" xrandr --output "$output" --mode bench60
  DISPLAY="$display" xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA 0,0,1280,800
  if ! DISPLAY="$display" xrandr | grep -q '59\.81\*' ||
    ! DISPLAY="$display" xprop -root _NET_WORKAREA | grep -q '0, 0, 1280, 800'; then
    echo "the X server does not report a 60 Hz screen:" >&2
    DISPLAY="$display" xrandr >&2
    exit 1
  fi
}

# Xvfb picks a free display and tells its number; -noreset keeps the screen's
# mode and properties when a measured window, its last client, closes.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -1 "$work/display")
[ "$refresh" = none ] || report_refresh_rate

# Runs a window program (the rest of the line) for WARMUP, then measures it
# and the X server over the measured time: "WINDOW_SHARE XSERVER_SHARE".
measure_window() {
  local out=$1
  shift
  DISPLAY="$display" "$@" >"$out" 2>&1 &
  local pid=$!
  sleep "$warmup"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "$1 ended before it was measured; its output:" >&2
    cat "$out" "$work/server.log" >&2
    exit 1
  fi
  local before xvfb_before
  before=$(ticks "$pid")
  xvfb_before=$(ticks "$xvfb_pid")
  sleep "$measured"
  echo "$(share $(($(ticks "$pid") - before))) $(share $(($(ticks "$xvfb_pid") - xvfb_before)))"
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

read -r idle idle_x < <(measure_window "$work/idle.out" "$build/bin/bench_idle_window")
[ -n "$idle" ] || exit 1
mkdir -p "$work/home/Downloads"
read -r stalled stalled_x < <(HOME="$work/home" XDG_DOWNLOAD_DIR="$work/home/Downloads" \
  measure_window "$work/updater.out" "$build/bin/updater" --product-sku WINBENCH \
  --server "127.0.0.1:$port")
[ -n "$stalled" ] || exit 1
if ! grep -q 'GET /api/resources/' "$work/server.log"; then
  echo "the updater asked the server nothing; its output:" >&2
  cat "$work/updater.out" >&2
  exit 1
fi

rate="a 60 Hz screen"
[ "$refresh" = none ] && rate="a screen of no known rate"
echo "CPU share over ${measured} s on $rate, in % of one core (goal for the window: under 1 %):"
echo "  updater window, download stalled: ${stalled} % (its X server ${stalled_x} %)"
echo "  idle reference, an empty JUCE window: ${idle} % (its X server ${idle_x} %)"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
