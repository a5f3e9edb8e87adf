#!/usr/bin/env bash
# Load check of resources-server on loopback: CLIENTS clients at once (200)
# for SECONDS_PER_RUN seconds (20), each alternating a three-SKU resources
# answer and a random byte range of a 1 MiB installer, first with a new
# connection per request as the updater makes them, then with keep-alive.
# Prints errors, throughput and latency percentiles; fails on any error.
#   bench/load/run.sh            (BUILD_DIR, CLIENTS, SECONDS_PER_RUN, THREADS)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/resources-server.sh
build=${BUILD_DIR:-build}
clients=${CLIENTS:-200}
seconds=${SECONDS_PER_RUN:-20}
threads=${THREADS:-256}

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
platform=$(basename "$(find "$work/site/api/resources/soft/LOADA" -mindepth 1 -maxdepth 1 -type d)")

start_resources_server "$server_bin" "$work/server.log" --folder "$work/site" --port 0 --threads "$threads"
echo "resources-server on port $port, $threads threads; $(nproc) cores"

status=0
for keep_alive in off on; do
  timeout $((seconds + 60)) "$build/bin/resources-load" --port "$port" --clients "$clients" \
    --seconds "$seconds" --keep-alive "$keep_alive" \
    --answer-path "/api/resources/soft/LOADA%3BLOADB%3BLOADC/$platform/latest" --answer-entries 3 \
    --file-path /files/LOADA/1.0/setup.exe || status=1
done

kill -TERM "$server_pid"
wait "$server_pid" || status=1
server_pid=
echo "server log: $(($(wc -l <"$work/server.log") - 2)) request lines, last line: $(tail -1 "$work/server.log")"
exit $status
