#!/usr/bin/env bash
# Load check of resources-server on loopback: CLIENTS clients at once (200)
# for SECONDS_PER_RUN seconds (20), each alternating a three-SKU resources
# answer and a random byte range of a 1 MiB installer, first with a new
# connection per request as the updater makes them, then with keep-alive,
# then under attack: STALLED clients (4) that ask for a 64 MiB installer and
# never read, and TRICKLING clients (300) that send a request head one line
# every 5 s, first against the same server, then against one with
# SMALL_THREADS threads (8).
# Prints errors, throughput and latency percentiles; fails on any error.
#   bench/load/run.sh   (BUILD_DIR, CLIENTS, SECONDS_PER_RUN, THREADS, STALLED, TRICKLING, SMALL_THREADS)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/resources-server.sh
build=${BUILD_DIR:-build}
clients=${CLIENTS:-200}
seconds=${SECONDS_PER_RUN:-20}
threads=${THREADS:-256}
stalled=${STALLED:-4}
trickling=${TRICKLING:-300}
small_threads=${SMALL_THREADS:-8}

if [ ! -x "$build/bin/resources-server" ] || [ ! -x "$build/bin/resources-load" ]; then
  cmake -S . -B "$build" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target resources-server resources-load
fi
server_bin="$build/bin/resources-server"

work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

head -c 1048576 /dev/urandom >"$work/setup.exe"
for sku in LOADA LOADB LOADC; do
  "$server_bin" publish --folder "$work/site" --sku "$sku" --version 1.0 \
    --installer "$work/setup.exe" >/dev/null
done
head -c 67108864 /dev/urandom >"$work/big.exe"
"$server_bin" publish --folder "$work/site" --sku LOADBIG --version 1.0 \
  --installer "$work/big.exe" >/dev/null
platform=$(basename "$(find "$work/site/api/resources/soft/LOADA" -mindepth 1 -maxdepth 1 -type d)")

load() {
  timeout $((seconds + 60)) "$build/bin/resources-load" --port "$port" --clients "$clients" \
    --seconds "$seconds" \
    --answer-path "/api/resources/soft/LOADA%3BLOADB%3BLOADC/$platform/latest" --answer-entries 3 \
    --file-path /files/LOADA/1.0/setup.exe "$@" || status=1
}
attack=(--stalled "$stalled" --stalled-path /files/LOADBIG/1.0/big.exe --trickling "$trickling"
  --line-seconds 5)
stop_server() {
  kill -TERM "$server_pid"
  wait "$server_pid" || status=1
  server_pid=
  echo "server log: $(($(wc -l <"$work/server.log") - 2)) lines;" \
    "$(grep -c 'cut, announced' "$work/server.log" || true) transfers cut," \
    "$(grep -c ' 408 0 ' "$work/server.log" || true) heads dropped; last line: $(tail -1 "$work/server.log")"
}

status=0
start_resources_server "$server_bin" "$work/server.log" --folder "$work/site" --port 0 --threads "$threads"
echo "resources-server on port $port, $threads threads; $(nproc) cores"
load --keep-alive off
load --keep-alive on
load --keep-alive off "${attack[@]}"
stop_server

start_resources_server "$server_bin" "$work/server.log" --folder "$work/site" --port 0 --threads "$small_threads"
echo "resources-server on port $port, $small_threads threads"
load --keep-alive off "${attack[@]}"
stop_server
exit $status
