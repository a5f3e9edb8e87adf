#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: the main
# build, the non-GUI tests under AddressSanitizer and UBSan, the downloader and
# install-thread tests under ThreadSanitizer, and short fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages clang libclang-rt-14-dev
# The tests talk to servers on 127.0.0.1 only, and the updater honours proxy
# variables: one from the caller's environment would stand between them.
unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
passed=0
failed=0

# Runs ctest, keeping its exit status and adding its counts to the summary.
run_ctest() {
  local log status=0 total failures
  log=$(mktemp)
  "$@" 2>&1 | tee "$log" || status=$?
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  failures=$(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -n 1)
  rm -f "$log"
  passed=$((passed + ${total:-0} - ${failures:-0}))
  failed=$((failed + ${failures:-0}))
  return "$status"
}

echo "== main build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
run_ctest with_display ctest --test-dir build -j "$jobs" --timeout 600

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DUPDATER_SANITIZE=ON -DUPDATER_BUILD_GUI=OFF >/dev/null
cmake --build build-asan -j "$jobs"
run_ctest ctest --test-dir build-asan -j "$jobs" --timeout 900

echo "== ThreadSanitizer"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_TSAN=ON -DUPDATER_BUILD_GUI=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target updatemanager_tests
run_ctest ctest --test-dir build-tsan -j "$jobs" --timeout 900 -R 'Downloader|InstallThread'

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzz smoke runs"
  scripts/fuzz.sh smoke
fi

echo "summary: $passed passed, $failed failed"
