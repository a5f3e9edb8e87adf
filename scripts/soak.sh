#!/usr/bin/env bash
# Runs the CTest stages of the test command ROUNDS times while stress-ng keeps
# every core it may use busy, and lists each test that failed at least once.
#   scripts/soak.sh ROUNDS [BUILD_FOLDER]
# Environment: SOAK_JOBS (ctest jobs, default 6), SOAK_CPUS (a taskset core
# list such as 0-1: the suite and the load then share only those cores),
# SOAK_STAGES ("main", "asan", "tsan", or several separated by blanks; default
# "main"). The build folders must be built already (scripts/test.sh builds
# them); the soak only runs tests. Runs at low priority: other people share
# the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
# Pinned, the whole run (the suite, its servers and the load) inherits the
# core list; low priority for everything it starts.
if [ -n "${SOAK_CPUS:-}" ] && [ -z "${SOAK_PINNED:-}" ]; then
  SOAK_PINNED=1 exec taskset -c "$SOAK_CPUS" nice -n 10 "$0" "$@"
fi
[ -n "${SOAK_PINNED:-}" ] || renice -n 10 $$ >/dev/null
source scripts/packages.sh

usage() {
  echo "usage: scripts/soak.sh ROUNDS [BUILD_FOLDER]" >&2
  exit 2
}

rounds="${1:-}"
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || usage
mainBuild="${2:-build}"
jobs="${SOAK_JOBS:-6}"
stages="${SOAK_STAGES:-main}"
ensure_packages stress-ng
unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

hogs=$(nproc)
logs="$mainBuild/soak-logs"
mkdir -p "$logs"

work=$(mktemp -d)
hogPid=""
cleanup() {
  [ -n "$hogPid" ] && kill "$hogPid" 2>/dev/null && wait "$hogPid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# One CPU hog per core the suite may use, at the suite's priority, so the
# tests see a machine with no idle core.
stress-ng --cpu "$hogs" --cpu-method all --quiet &
hogPid=$!

# stage name, then the ctest command line (as scripts/test.sh runs it).
stage_command() {
  case "$1" in
    main) echo "with_display ctest --test-dir $mainBuild" ;;
    asan) echo "ctest --test-dir build-asan" ;;
    tsan) echo "ctest --test-dir build-tsan -R Downloader|InstallThread" ;;
    *) echo "soak: unknown stage $1" >&2; exit 2 ;;
  esac
}

# The kernel's count of "out of TCP memory" reports. When the machine's socket
# buffers are exhausted (by anyone's program), it drops connections with data
# still queued, and tests on loopback see cut answers: the round says so, so
# that such failures are not mistaken for the suite's own.
tcp_memory_reports() {
  { dmesg 2>/dev/null || true; } | grep -c 'TCP: out of memory' || true
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
failedRounds=0
for round in $(seq 1 "$rounds"); do
  roundFailed=0
  for stage in $stages; do
    read -r -a command <<<"$(stage_command "$stage")"
    log="$work/$stage-$round.log"
    status=0
    reportsBefore=$(tcp_memory_reports)
    "${command[@]}" -j "$jobs" --timeout 900 --output-on-failure >"$log" 2>&1 || status=$?
    # ctest's summary lines under "The following tests FAILED:": "<TAB>123 -
    # Suite.Name (Failed)", a parameterised name followed by "# GetParam() =
    # ..."; the skipped ones are listed the same way before.
    sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p' "$log" |
      sed "s/^/$stage /" >>"$work/failures"
    if [ "$status" -ne 0 ]; then
      roundFailed=1
      cp "$log" "$logs/$stage-$round.log"
    fi
    note=""
    [ "$(tcp_memory_reports)" -gt "$reportsBefore" ] && note=" (the kernel ran out of TCP memory meanwhile)"
    echo "round $round/$rounds $stage: $(grep -E 'tests passed|tests failed' "$log" | tail -n 1)$note"
  done
  failedRounds=$((failedRounds + roundFailed))
done

echo "soak: $rounds rounds on $hogs loaded cores, $failedRounds with a failure"
if [ -s "$work/failures" ]; then
  echo "tests that failed at least once (stage, test, rounds):"
  sort "$work/failures" | uniq -c | awk '{ print "  " $2 " " $3 " " $1 }'
  echo "(the logs of the failing rounds are in $logs/)"
  exit 1
fi
# A stage can fail without naming a test (a build folder missing, say).
if [ "$failedRounds" -ne 0 ]; then
  echo "soak: a stage failed without listing a test; the logs are in $logs/"
  exit 1
fi
echo "soak: no test failed"
