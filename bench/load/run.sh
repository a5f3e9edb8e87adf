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
#   and, with attack.py holding its connections meanwhile, 50 clients under
#   PIPELINED (1000) partial pipelined heads, IDLE (9000) idle connections,
#   READERS (1000) stalled readers of the 64 MiB installer, and DOWNLOADS
#   (5000) downloads of it by clients taking RATE (16384) bytes a second each
#   (with both servers' threads and resident memory); over HTTPS, 50 clients
#   under HELLOS (1000) ClientHellos sent one byte a second.
# Prints each row's throughput and p99 for both servers and their ratios
# (throughput: resources-server / nginx, at least 1 is the aim; p99:
# resources-server / nginx, at most 2), the machine's load and cores, then a
# row against a resources-server with SMALL_THREADS threads (8) under attack.
# Fails on any error.
#   bench/load/run.sh   (BUILD_DIR, CLIENTS, SECONDS_PER_RUN, THREADS, STALLED, TRICKLING,
#                        SMALL_THREADS, NGINX_WORKERS, PIPELINED, IDLE, READERS, DOWNLOADS,
#                        RATE, HELLOS)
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
pipelined=${PIPELINED:-1000}
idle=${IDLE:-9000}
readers=${READERS:-1000}
downloads=${DOWNLOADS:-5000}
rate=${RATE:-16384}
hellos=${HELLOS:-1000}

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
attack_pid=
cleanup() {
  if [ -n "$attack_pid" ]; then kill -TERM "$attack_pid" 2>/dev/null || true; wait "$attack_pid" || true; fi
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
# start_nginx [ssl]: over HTTPS with the bench's certificate when "ssl" is given.
start_nginx() {
  local tls_lines=
  if [ "${1:-}" = ssl ]; then
    tls_lines="        ssl_certificate $work/cert.pem;\n        ssl_certificate_key $work/key.pem;"
  fi
  mkdir -p "$work/nginx/logs" "$work/nginx/tmp"
  ln -sfn "$work/site" "$work/nginx/releases"
  for _ in $(seq 20); do
    nginx_port=$((20000 + RANDOM % 30000))
    sed -e "s|^        listen 80;$|        listen 127.0.0.1:$nginx_port ${1:-};\n$tls_lines|" \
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
# One row against one server (in a subshell, so a failure is marked by a file): "THROUGHPUT P99", the full report in $work/last.
load() {
  local target_port=$1
  shift
  timeout $((seconds + 60)) "$build/bin/resources-load" --port "$target_port" --seconds "$seconds" \
    --answer-path "/api/resources/soft/LOADA/$platform/latest" --answer-entries 1 \
    --file-path /files/LOADA/1.0/setup.exe "$@" >"$work/last" ||
    sed -n "s#^\(requests:.*\|  error.*\)#port $target_port $*: \1#p" "$work/last" >>"$work/failed"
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

# The server's threads and resident MiB (nginx: its master and workers together).
footprint() {
  local pids=$1 threads=0 rss=0 pid
  for pid in $pids; do
    threads=$((threads + $(awk '/^Threads:/ {print $2}' "/proc/$pid/status")))
    rss=$((rss + $(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")))
  done
  echo "$threads threads, $((rss / 1024)) MiB"
}

# attack_load PORT PIDS KIND COUNT PATH [load options...]: attack.py's KIND
# clients held open while the measured ones run: "THROUGHPUT P99 FOOTPRINT".
attack_load() {
  local target_port=$1 pids=$2 kind=$3 count=$4 path=$5
  shift 5
  bench/load/attack.py "$kind" "$target_port" "$count" $((seconds + 120)) "$path" "$rate" \
    2>"$work/attack.log" &
  attack_pid=$!
  for _ in $(seq 600); do
    grep -q '^ready' "$work/attack.log" && break
    sleep 0.1
  done
  local figures
  figures=$(load "$target_port" "$@")
  local held
  held=$(footprint "$pids")
  kill -TERM "$attack_pid" 2>/dev/null || true
  wait "$attack_pid" 2>/dev/null || true
  attack_pid=
  echo "$figures $held ($(sed -n 's/^ready //p' "$work/attack.log") held)"
}

attack_row() {
  local name=$1 kind=$2 count=$3 path=$4
  shift 4
  local ours theirs
  ours=$(attack_load "$port" "$server_pid" "$kind" "$count" "$path" "$@")
  theirs=$(attack_load "$nginx_port" "$nginx_pid $(pgrep -P "$nginx_pid" | tr '\n' ' ')" \
    "$kind" "$count" "$path" "$@")
  read -r ours_rate ours_p99 ours_held <<<"$ours"
  read -r nginx_rate nginx_p99 nginx_held <<<"$theirs"
  awk -v n="$name" -v a="$ours_rate" -v b="$nginx_rate" -v c="$ours_p99" -v d="$nginx_p99" \
    'BEGIN {printf "%-72s %12.0f %12.0f %8.2f | %7.2fms %7.2fms %7.2f\n", n, a, b,
            (b > 0 ? a / b : 0), c, d, (d > 0 ? c / d : 0)}'
  echo "    resources-server: $ours_held; nginx: $nginx_held"
}

answers=/api/resources/soft/LOADA/$platform/latest
big=/files/LOADBIG/1.0/big.exe
start_resources_server "$server_bin" "$work/server.log" --folder "$work/site" --port 0 --threads "$threads"
start_nginx
echo "attacks held by attack.py, 50 measured clients, a new connection per request:"
attack_row "under $pipelined partial pipelined heads" pipelined "$pipelined" "$answers" \
  --clients 50 --keep-alive off
attack_row "under $idle idle connections" idle "$idle" / --clients 50 --keep-alive off
attack_row "under $readers stalled readers of 64 MiB" stalled "$readers" "$big" \
  --clients 50 --keep-alive off
attack_row "under $downloads downloads of 64 MiB at $rate B/s each" downloads "$downloads" "$big" \
  --clients 50 --keep-alive off
kill -TERM "$server_pid"
wait "$server_pid" || status=1
server_pid=
kill -QUIT "$nginx_pid"
wait "$nginx_pid" || true
nginx_pid=

openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 2 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
start_resources_server "$server_bin" "$work/server.log" --folder "$work/site" --port 0 \
  --threads "$threads" --tls-cert "$work/cert.pem" --tls-key "$work/key.pem"
start_nginx ssl
attack_row "HTTPS, under $hellos ClientHellos a byte a second" hellos "$hellos" / \
  --clients 50 --keep-alive off --tls on
echo "load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
kill -TERM "$server_pid"
wait "$server_pid" || status=1
server_pid=

start_resources_server "$server_bin" "$work/server.log" --folder "$work/site" --port 0 --threads "$small_threads"
read -r small_rate small_p99 < <(load "$port" --clients "$clients" --keep-alive off "${attack[@]}")
echo "resources-server with $small_threads threads under the same attack: $small_rate req/s, p99 ${small_p99} ms"
if [ -e "$work/failed" ]; then
  echo "some requests failed:" >&2
  cat "$work/failed" >&2
  status=1
fi
exit $status
