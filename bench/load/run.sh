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
#   LIMITED_IDLE (5000) idle connections with both servers started under
#   prlimit --nofile=NOFILE (4096, the limit a unit may set), READERS (1000)
#   stalled readers of the 64 MiB installer, and DOWNLOADS (5000) downloads of
#   it by clients taking RATE (16384) bytes a second each; over HTTPS, 50
#   clients under HELLOS (1000) ClientHellos sent one byte a second.
# A shared machine is made fair by cores: both servers run on
# BENCH_SERVER_CPUS (the first 4 cores this script may use), the measured and
# attacking clients on BENCH_CLIENT_CPUS (the others), and each row starts
# resources-server, measures it and stops it, then does the same with nginx
# (NGINX_WORKERS workers, one a server core; NGINX_CONNECTIONS each, so that
# nginx's own cap is not what a flood meets). Prints each row's throughput
# and p99 for both servers and their ratios (throughput: resources-server /
# nginx, at least 1 is the aim; p99: resources-server / nginx, at most 2),
# both servers' threads and resident memory, the load average while each ran,
# the cores, then a row against a resources-server with SMALL_THREADS
# threads (8) under attack. Fails on any error, naming the row.
#   bench/load/run.sh   (BUILD_DIR, CLIENTS, SECONDS_PER_RUN, THREADS, STALLED, TRICKLING,
#                        SMALL_THREADS, NGINX_WORKERS, NGINX_CONNECTIONS, PIPELINED, IDLE,
#                        LIMITED_IDLE, NOFILE, READERS, DOWNLOADS, RATE, HELLOS,
#                        BENCH_SERVER_CPUS, BENCH_CLIENT_CPUS, ROWS)
# ROWS, a regular expression, runs only the rows whose names match it.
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
pipelined=${PIPELINED:-1000}
idle=${IDLE:-9000}
limited_idle=${LIMITED_IDLE:-5000}
nofile=${NOFILE:-4096}
readers=${READERS:-1000}
downloads=${DOWNLOADS:-5000}
rate=${RATE:-16384}
hellos=${HELLOS:-1000}
only_rows=${ROWS:-}

# The cores this script may use, one a line ("4-6,9" -> 4 5 6 9).
allowed_cpus() {
  taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
    awk -F- '{for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c}'
}
mapfile -t cpus < <(allowed_cpus)
if [ "${#cpus[@]}" -lt 2 ]; then
  default_server_cpus=${cpus[*]}
  default_client_cpus=${cpus[*]}
else
  share=$((${#cpus[@]} >= 8 ? 4 : ${#cpus[@]} / 2))
  default_server_cpus=$(echo "${cpus[@]:0:share}" | tr ' ' ',')
  default_client_cpus=$(echo "${cpus[@]:share}" | tr ' ' ',')
fi
server_cpus=${BENCH_SERVER_CPUS:-$default_server_cpus}
client_cpus=${BENCH_CLIENT_CPUS:-$default_client_cpus}
server_cpu_count=$(taskset -c "$server_cpus" nproc)
nginx_workers=${NGINX_WORKERS:-$server_cpu_count}
nginx_connections=${NGINX_CONNECTIONS:-16384}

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
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 2 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null

# What starts a server on the server cores, under a descriptor limit when a
# row asks for one: "plain", "tls" or "nofile".
launcher() {
  case $1 in
    nofile) echo "prlimit --nofile=$nofile taskset -c $server_cpus" ;;
    *) echo "taskset -c $server_cpus" ;;
  esac
}

# serve_ours MODE [serve options...]: resources-server, through a script that
# execs it, so that server_pid is the server's own.
serve_ours() {
  local mode=$1
  shift
  printf '#!/bin/sh\nexec %s %s "$@"\n' "$(launcher "$mode")" "$server_bin" >"$work/launch-ours"
  chmod +x "$work/launch-ours"
  local tls=()
  [ "$mode" = tls ] && tls=(--tls-cert "$work/cert.pem" --tls-key "$work/key.pem")
  start_resources_server "$work/launch-ours" "$work/server.log" --folder "$work/site" --port 0 \
    --threads "$threads" "${tls[@]}" "$@"
  target_port=$port
  target_pids=$server_pid
  target_name=resources-server
}

stop_ours() {
  kill -TERM "$server_pid"
  wait "$server_pid" || { echo "resources-server ended with an error in row: $1" >>"$work/failed"; }
  server_pid=
}

# nginx on a free port of its own choosing is not possible; a few tries.
serve_nginx() {
  local mode=$1 listen_options= tls_lines=
  if [ "$mode" = tls ]; then
    listen_options=" ssl"
    tls_lines="        ssl_certificate $work/cert.pem;\n        ssl_certificate_key $work/key.pem;"
  fi
  mkdir -p "$work/nginx/logs" "$work/nginx/tmp"
  ln -sfn "$work/site" "$work/nginx/releases"
  # Below the ports the system gives clients, which a row leaves many of in use.
  local lowest
  lowest=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range)
  for _ in $(seq 20); do
    nginx_port=$((lowest > 12000 ? 10000 + RANDOM % (lowest - 10000) : 20000 + RANDOM % 30000))
    sed -e "s|^        listen 80;$|        listen 127.0.0.1:$nginx_port$listen_options;\n$tls_lines|" \
      -e "s/^worker_processes auto;$/worker_processes $nginx_workers;/" \
      -e "s/^    worker_connections 1024;$/    worker_connections $nginx_connections;/" \
      deploy/nginx.conf >"$work/nginx/nginx.conf"
    $(launcher "$mode") /usr/sbin/nginx -p "$work/nginx/" -c "$work/nginx/nginx.conf" \
      -e "$work/nginx/logs/error.log" -g 'daemon off;' &
    nginx_pid=$!
    for _ in $(seq 50); do
      if (exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null; then
        target_port=$nginx_port
        target_pids="$nginx_pid $(pgrep -P "$nginx_pid" | tr '\n' ' ')"
        target_name=nginx
        return 0
      fi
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

stop_nginx() {
  kill -QUIT "$nginx_pid"
  wait "$nginx_pid" || true
  nginx_pid=
}

# load ROW PORT [load options...]: one measurement on the client cores,
# "THROUGHPUT P99"; the full report in $work/last, a failure named in
# $work/failed (a file, as this runs in a subshell).
load() {
  local row=$1 target=$2
  shift 2
  taskset -c "$client_cpus" timeout $((seconds + 60)) "$build/bin/resources-load" \
    --port "$target" --seconds "$seconds" \
    --answer-path "/api/resources/soft/LOADA/$platform/latest" --answer-entries 1 \
    --file-path /files/LOADA/1.0/setup.exe "$@" >"$work/last" ||
    sed -n "s#^\(requests:.*\|  error.*\)#$row ($target_name): \1#p" "$work/last" >>"$work/failed"
  awk '/^throughput:/ {t = $2} /^latency ms:/ {p = $8} END {print t + 0, p + 0}' "$work/last"
}

# The server's threads and resident MiB (nginx: its master and workers together).
footprint() {
  local threads=0 rss=0 pid
  for pid in $1; do
    threads=$((threads + $(awk '/^Threads:/ {print $2}' "/proc/$pid/status")))
    rss=$((rss + $(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")))
  done
  echo "$threads threads, $((rss / 1024)) MiB"
}

# Connections the kernel has reset for want of TCP memory (tcp_mem), so far.
memory_aborts() {
  awk '/^TcpExt:/ {if (!n) {for (i = 1; i <= NF; i++) f[$i] = i; n = 1} else print $f["TCPAbortOnMemory"]}' \
    /proc/net/netstat
}

# measure ROW KIND COUNT PATH [load options...] against the running server
# ($target_port, $target_pids): attack.py's KIND clients ("-": none) held
# open while the measured ones run. Prints "THROUGHPUT P99 LOAD FOOTPRINT".
measure() {
  local row=$1 kind=$2 count=$3 path=$4 held=
  shift 4
  if [ "$kind" != - ]; then
    taskset -c "$client_cpus" bench/load/attack.py "$kind" "$target_port" "$count" \
      $((seconds + 120)) "$path" "$rate" 2>"$work/attack.log" &
    attack_pid=$!
    for _ in $(seq 600); do
      grep -q '^ready' "$work/attack.log" && break
      sleep 0.1
    done
    held=" ($(sed -n 's/^ready //p' "$work/attack.log") held)"
  fi
  local figures footprint_now aborts_before aborts
  aborts_before=$(memory_aborts)
  figures=$(load "$row" "$target_port" "$@")
  footprint_now=$(footprint "$target_pids")
  aborts=$(($(memory_aborts) - aborts_before))
  # The machine's TCP memory ran out: its resets cut answers, whichever server sent them.
  if [ "$aborts" -gt 0 ]; then held="$held, $aborts reset by the kernel out of TCP memory"; fi
  if [ -n "$attack_pid" ]; then
    kill -TERM "$attack_pid" 2>/dev/null || true
    wait "$attack_pid" 2>/dev/null || true
    attack_pid=
  fi
  echo "$figures $(cut -d' ' -f1 /proc/loadavg) $footprint_now$held"
}

# row NAME MODE KIND COUNT PATH [load options...]: resources-server, then
# nginx, alone on the server cores, each started for the row.
row() {
  local name=$1 mode=$2
  shift 2
  if [ -n "$only_rows" ] && ! [[ $name =~ $only_rows ]]; then return 0; fi
  local ours theirs
  serve_ours "$mode"
  ours=$(measure "$name" "$@")
  stop_ours "$name"
  serve_nginx "$mode"
  theirs=$(measure "$name" "$@")
  stop_nginx
  local ours_rate ours_p99 ours_load ours_held nginx_rate nginx_p99 nginx_load nginx_held
  read -r ours_rate ours_p99 ours_load ours_held <<<"$ours"
  read -r nginx_rate nginx_p99 nginx_load nginx_held <<<"$theirs"
  awk -v n="$name" -v a="$ours_rate" -v b="$nginx_rate" -v c="$ours_p99" -v d="$nginx_p99" \
    'BEGIN {printf "%-60s %10.0f %10.0f %6.2f | %7.2fms %7.2fms %6.2f\n", n, a, b,
            (b > 0 ? a / b : 0), c, d, (d > 0 ? c / d : 0)}'
  echo "    resources-server: $ours_held, load $ours_load; nginx: $nginx_held, load $nginx_load"
}

echo "servers on cores $server_cpus ($threads threads; nginx $nginx_workers workers)," \
  "clients on cores $client_cpus; $(nproc --all) cores in the machine," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-60s %10s %10s %6s | %9s %9s %6s\n' row "req/s ours" "nginx" ratio \
  "p99 ours" "nginx" ratio
answers=/api/resources/soft/LOADA/$platform/latest
big=/files/LOADBIG/1.0/big.exe
fresh=(--keep-alive off)
attack=(--stalled "$stalled" --stalled-path "$big" --trickling "$trickling" --line-seconds 5)
row "new connection per request, 1 client" plain - 0 / --clients 1 "${fresh[@]}"
row "new connection per request, 50 clients" plain - 0 / --clients 50 "${fresh[@]}"
row "new connection per request, $clients clients" plain - 0 / --clients "$clients" "${fresh[@]}"
row "keep-alive, $clients clients" plain - 0 / --clients "$clients" --keep-alive on
row "$stalled stalled readers, $trickling trickling heads, $clients clients" plain - 0 / \
  --clients "$clients" "${fresh[@]}" "${attack[@]}"
echo "attacks held by attack.py, 50 measured clients, a new connection per request:"
row "$pipelined partial pipelined heads" plain pipelined "$pipelined" "$answers" \
  --clients 50 "${fresh[@]}"
row "$idle idle connections" plain idle "$idle" / --clients 50 "${fresh[@]}"
row "$limited_idle idle connections under LimitNOFILE=$nofile" nofile idle "$limited_idle" / \
  --clients 50 "${fresh[@]}"
row "$readers stalled readers of 64 MiB" plain stalled "$readers" "$big" --clients 50 "${fresh[@]}"
row "$downloads downloads of 64 MiB at $rate B/s each" plain downloads "$downloads" "$big" \
  --clients 50 "${fresh[@]}"
row "HTTPS, $hellos ClientHellos a byte a second" tls hellos "$hellos" / \
  --clients 50 "${fresh[@]}" --tls on
echo "load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc --all) cores"

if [ -z "$only_rows" ]; then
  printf '#!/bin/sh\nexec %s %s "$@"\n' "$(launcher plain)" "$server_bin" >"$work/launch-ours"
  start_resources_server "$work/launch-ours" "$work/server.log" --folder "$work/site" --port 0 \
    --threads "$small_threads"
  target_name="resources-server, $small_threads threads"
  read -r small_rate small_p99 < <(load "$small_threads threads" "$port" --clients "$clients" \
    "${fresh[@]}" "${attack[@]}")
  stop_ours "$small_threads threads"
  echo "resources-server with $small_threads threads under the same attack: $small_rate req/s," \
    "p99 ${small_p99} ms"
fi
status=0
if [ -e "$work/failed" ]; then
  echo "some requests failed:" >&2
  cat "$work/failed" >&2
  status=1
fi
exit $status
