#!/usr/bin/env bash
# Load check of resources-server on loopback, beside Debian's nginx serving
# the same release folder with deploy/nginx.conf and meeting the same
# clients. Each client alternates a resources answer and a random byte range
# of a 1 MiB installer, for SECONDS_PER_RUN seconds (20) a row:
#   new connection per request, 1, 50 and CLIENTS (200) clients;
#   keep-alive, CLIENTS clients;
#   new connection per request under attack: STALLED clients (4) that ask
#   for a 64 MiB installer and never read, and TRICKLING clients (300) that
#   send a request head one line every 5 s.
# Prints each row's throughput and p99 for both servers and their ratios
# (throughput: resources-server / nginx, at least 1 is the aim; p99:
# resources-server / nginx, at most 2), the machine's load and cores, then a
# row against a resources-server with SMALL_THREADS threads (8) under attack.
# Fails on any error.
#   bench/load/run.sh   (BUILD_DIR, CLIENTS, SECONDS_PER_RUN, THREADS, STALLED, TRICKLING,
#                        SMALL_THREADS, NGINX_WORKERS)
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
nginx_workers=${NGINX_WORKERS:-auto}

if [ ! -x "$build/bin/resources-server" ] || [ ! -x "$build/bin/resources-load" ]; then
  cmake -S . -B "$build" >/dev/null
  cmake --build "$build" -j 6 --target resources-server resources-load
fi
server_bin="$build/bin/resources-server"

work=$(mktemp -d)
# nginx's workers run as another user and must reach the folder.
chmod 755 "$work"
server_pid=
nginx_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" || true; fi
  if [ -n "$nginx_pid" ]; then kill -QUIT "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

head -c 1048576 /dev/urandom >"$work/setup.exe"
"$server_bin" publish --folder "$work/site" --sku LOADA --version 1.0 \
  --installer "$work/setup.exe" >/dev/null
head -c 67108864 /dev/urandom >"$work/big.exe"
"$server_bin" publish --folder "$work/site" --sku LOADBIG --version 1.0 \
  --installer "$work/big.exe" >/dev/null
chmod -R a+rX "$work/site"
platform=$(basename "$(find "$work/site/api/resources/soft/LOADA" -mindepth 1 -maxdepth 1 -type d)")

# nginx on a free port of its own choosing is not possible; a few tries.
start_nginx() {
  mkdir -p "$work/nginx/logs" "$work/nginx/tmp"
  ln -sfn "$work/site" "$work/nginx/releases"
  for _ in $(seq 20); do
    nginx_port=$((20000 + RANDOM % 30000))
    sed -e "s/^        listen 80;$/        listen 127.0.0.1:$nginx_port;/" \
      -e "s/^worker_processes auto;$/worker_processes $nginx_workers;/" \
      deploy/nginx.conf >"$work/nginx/nginx.conf"
    /usr/sbin/nginx -p "$work/nginx/" -c "$work/nginx/nginx.conf" -e "$work/nginx/logs/error.log" \
      -g 'daemon off;' &
    nginx_pid=$!
    for _ in $(seq 50); do
      if (exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null; then return 0; fi
      kill -0 "$nginx_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -QUIT "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=
  done
  echo "nginx did not start:" >&2
  cat "$work/nginx/logs/error.log" >&2
  exit 1
}

status=0
# One row against one server: "THROUGHPUT P99", the full report in $work/last.
load() {
  local target_port=$1
  shift
  timeout $((seconds + 60)) "$build/bin/resources-load" --port "$target_port" --seconds "$seconds" \
    --answer-path "/api/resources/soft/LOADA/$platform/latest" --answer-entries 1 \
    --file-path /files/LOADA/1.0/setup.exe "$@" >"$work/last" || status=1
  awk '/^throughput:/ {t = $2} /^latency ms:/ {p = $8} END {print t + 0, p + 0}' "$work/last"
}
attack=(--stalled "$stalled" --stalled-path /files/LOADBIG/1.0/big.exe --trickling "$trickling"
  --line-seconds 5)
rows=("new connection per request, 1 client|--clients 1 --keep-alive off"
  "new connection per request, 50 clients|--clients 50 --keep-alive off"
  "new connection per request, $clients clients|--clients $clients --keep-alive off"
  "keep-alive, $clients clients|--clients $clients --keep-alive on"
  "under $stalled stalled readers and $trickling trickling heads, $clients clients|--clients $clients --keep-alive off ${attack[*]}")

start_resources_server "$server_bin" "$work/server.log" --folder "$work/site" --port 0 --threads "$threads"
start_nginx
echo "resources-server on port $port ($threads threads), nginx on port $nginx_port" \
  "($nginx_workers workers); $(nproc) cores"
printf '%-72s %12s %12s %8s | %9s %9s %7s\n' row "req/s ours" "req/s nginx" ratio \
  "p99 ours" "p99 nginx" ratio
for row in "${rows[@]}"; do
  name=${row%%|*}
  read -r -a options <<<"${row#*|}"
  read -r ours_rate ours_p99 < <(load "$port" "${options[@]}")
  read -r nginx_rate nginx_p99 < <(load "$nginx_port" "${options[@]}")
  awk -v n="$name" -v a="$ours_rate" -v b="$nginx_rate" -v c="$ours_p99" -v d="$nginx_p99" \
    'BEGIN {printf "%-72s %12.0f %12.0f %8.2f | %7.2fms %7.2fms %7.2f\n", n, a, b,
            (b > 0 ? a / b : 0), c, d, (d > 0 ? c / d : 0)}'
done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
kill -TERM "$server_pid"
wait "$server_pid" || status=1
server_pid=
echo "server log: $(($(wc -l <"$work/server.log") - 2)) lines;" \
  "$(grep -c 'cut, announced' "$work/server.log" || true) transfers cut," \
  "$(grep -c ' 408 0 ' "$work/server.log" || true) heads dropped"

start_resources_server "$server_bin" "$work/server.log" --folder "$work/site" --port 0 --threads "$small_threads"
read -r small_rate small_p99 < <(load "$port" --clients "$clients" --keep-alive off "${attack[@]}")
echo "resources-server with $small_threads threads under the same attack: $small_rate req/s, p99 ${small_p99} ms"
exit $status
