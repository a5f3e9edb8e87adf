#!/usr/bin/env bash
# Downloader benchmarks on this machine, printed side by side as ratios:
#   - BackgroundDownloader throughput against `curl -o`, 1 GiB from nginx on loopback;
#   - ComputeFileMd5 against md5sum on 1 GiB;
#   - peak resident memory of a process downloading and verifying 1 GiB against 10 MiB;
#   - the time from the end of a 1 GiB transfer to Finished;
#   - the wall time of a verified 1 GiB download (Finished) against `curl -o`
#     followed by md5sum.
# Builds the benchmark programs (Release, in build-bench), starts its own nginx on
# a free loopback port, and removes its files on exit. Needs about 2.1 GiB of free
# disk in $TMPDIR. BENCH_RUNS sets the runs per figure (default 5; medians shown).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
# Only what this script needs, not the GUI's packages.
UPDATER_PACKAGES=(cmake make g++ pkg-config libpoco-dev libboost-dev libboost-filesystem-dev
                  libssl-dev nginx-light curl python3 coreutils)
ensure_packages

runs=${BENCH_RUNS:-5}
build=build-bench
big_size=$((1024 * 1024 * 1024))
small_size=$((10 * 1024 * 1024))

echo "== building the benchmark programs (Release, in $build)"
mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DUPDATER_BUILD_GUI=OFF \
         -DUPDATER_BUILD_TESTS=OFF &&
       cmake --build "$build" -j 8 --target bench_download bench_md5; } >"$build/bench-build.log" 2>&1; then
  cat "$build/bench-build.log" >&2
  exit 1
fi
download="$build/bin/bench_download"
md5="$build/bin/bench_md5"

work=$(mktemp -d "${TMPDIR:-/tmp}/updater-bench.XXXXXX")
nginx_pid=""
cleanup() {
  if [ -n "$nginx_pid" ]; then
    kill -QUIT "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt $((3 * 1024 * 1024)) ]; then
  echo "Not enough free disk in $work: $((free_kib / 1024)) MiB, 3072 MiB wanted." >&2
  exit 1
fi

echo "== making the test files and starting nginx"
mkdir -p "$work/www" "$work/tmp" "$work/out"
# nginx started as root serves through an unprivileged worker.
chmod 755 "$work" "$work/www"
head -c "$big_size" /dev/urandom >"$work/www/big.bin"
head -c "$small_size" /dev/urandom >"$work/www/small.bin"
chmod 644 "$work/www/"*.bin
big_md5=$(md5sum "$work/www/big.bin" | cut -d' ' -f1)
small_md5=$(md5sum "$work/www/small.bin" | cut -d' ' -f1)

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/nginx.conf" <<CONF
daemon off; worker_processes 1; pid $work/nginx.pid; error_log $work/error.log info;
events { worker_connections 256; }
http { access_log $work/access.log; default_type application/octet-stream; sendfile on;
  client_body_temp_path $work/tmp/body; proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi; uwsgi_temp_path $work/tmp/uwsgi; scgi_temp_path $work/tmp/scgi;
  server { listen 127.0.0.1:$port; root $work/www; } }
CONF
nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
nginx_pid=$!
for _ in $(seq 100); do
  curl -sf -o /dev/null "http://127.0.0.1:$port/small.bin" && break
  sleep 0.1
done
curl -sf -o /dev/null "http://127.0.0.1:$port/small.bin" || { echo "nginx did not start" >&2; exit 1; }
big_url="http://127.0.0.1:$port/big.bin"
small_url="http://127.0.0.1:$port/small.bin"
out="$work/out/file.bin"

now_ns() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { awk -v k="$1" '$1 == k { print $2 }'; }

# Prints the wall time of a command in seconds; its output goes to $work/last.
timed() {
  local start end
  start=$(now_ns)
  "$@" >"$work/last"
  end=$(now_ns)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", (b - a) / 1e9 }'
}

echo "== throughput: $runs downloads of 1 GiB each by curl and by BackgroundDownloader"
: >"$work/curl.times"
: >"$work/ours.times"
for _ in $(seq "$runs"); do
  rm -f "$out"
  timed curl -sS -o "$out" "$big_url" >>"$work/curl.times"
  [ "$(stat -c %s "$out")" -eq "$big_size" ] || { echo "curl download incomplete" >&2; exit 1; }
  rm -f "$out" "$out.partial"
  timed "$download" "$big_url" "$out" "$big_size" >>"$work/ours.times" ||
    { cat "$work/last" >&2; exit 1; }
done
rm -f "$out"

echo "== MD5: $runs runs each of ComputeFileMd5 and md5sum on 1 GiB"
: >"$work/md5sum.times"
: >"$work/md5.times"
for _ in $(seq "$runs"); do
  timed md5sum "$work/www/big.bin" >>"$work/md5sum.times"
  timed "$md5" "$work/www/big.bin" >>"$work/md5.times"
  [ "$(cat "$work/last")" = "$big_md5" ] || { echo "ComputeFileMd5 gave another digest" >&2; exit 1; }
done

echo "== memory and verification: $runs verified downloads of 1 GiB (and curl + md5sum) and of 10 MiB"
: >"$work/rss.big"
: >"$work/rss.small"
: >"$work/after.big"
: >"$work/verified.times"
: >"$work/curlmd5.times"
for _ in $(seq "$runs"); do
  rm -f "$out"
  timed sh -c 'curl -sS -o "$1" "$2" && md5sum "$1"' sh "$out" "$big_url" >>"$work/curlmd5.times"
  [ "$(cut -d' ' -f1 "$work/last")" = "$big_md5" ] || { echo "curl + md5sum gave another digest" >&2; exit 1; }
  rm -f "$out" "$out.partial"
  timed "$download" "$big_url" "$out" "$big_size" "$big_md5" >>"$work/verified.times" ||
    { cat "$work/last" >&2; exit 1; }
  field peak_rss_kib <"$work/last" >>"$work/rss.big"
  field after_transfer_seconds <"$work/last" >>"$work/after.big"
  rm -f "$out" "$out.partial"
  "$download" "$small_url" "$out" "$small_size" "$small_md5" >"$work/last" ||
    { cat "$work/last" >&2; exit 1; }
  field peak_rss_kib <"$work/last" >>"$work/rss.small"
done
rm -f "$out"

curl_s=$(median <"$work/curl.times")
ours_s=$(median <"$work/ours.times")
md5sum_s=$(median <"$work/md5sum.times")
md5_s=$(median <"$work/md5.times")
rss_big=$(median <"$work/rss.big")
rss_small=$(median <"$work/rss.small")
after_s=$(median <"$work/after.big")
verified_s=$(median <"$work/verified.times")
curlmd5_s=$(median <"$work/curlmd5.times")

echo
echo "Downloader benchmarks, $(nproc) cores, loopback nginx, median of $runs runs"
awk -v size="$big_size" -v curl="$curl_s" -v ours="$ours_s" -v md5sum="$md5sum_s" -v md5="$md5_s" \
    -v rb="$rss_big" -v rs="$rss_small" -v after="$after_s" \
    -v verified="$verified_s" -v curlmd5="$curlmd5_s" 'BEGIN {
  mb = size / 1e6
  printf "%-50s %10s %10s %7s  %s\n", "figure", "ours", "reference", "ratio", "target"
  printf "%-50s %10.1f %10.1f %7.3f  %s\n", "download 1 GiB, MB/s (ref: curl -o)",
         mb / ours, mb / curl, curl / ours, ">= 0.90"
  printf "%-50s %10.1f %10.1f %7.3f  %s\n", "MD5 of 1 GiB, MB/s (ref: md5sum)",
         mb / md5, mb / md5sum, md5sum / md5, ">= 0.95"
  printf "%-50s %10.1f %10.1f %7.3f  %s (difference %.1f MiB)\n",
         "peak RSS, MiB: 1 GiB verified (ref: 10 MiB)", rb / 1024, rs / 1024, rb / rs,
         "same within a few MiB", (rb - rs) / 1024
  printf "%-50s %10.3f %10.3f %7.3f  %s\n",
         "transfer end to Finished, 1 GiB, s (ref: md5sum)", after, md5sum, after / md5sum,
         "file close + size check"
  printf "%-50s %10.3f %10.3f %7.3f  %s\n",
         "download and verify 1 GiB, s (ref: curl -o; md5sum)", verified, curlmd5,
         verified / curlmd5, "<= 0.6"
}'
