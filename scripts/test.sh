#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: the main
# build, the non-GUI tests under AddressSanitizer and UBSan, the downloader and
# install-thread tests under ThreadSanitizer, and short fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages clang libclang-rt-14-dev

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

echo "== main build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
with_display ctest --test-dir build -j "$jobs" --timeout 600

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DUPDATER_SANITIZE=ON -DUPDATER_BUILD_GUI=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan -j "$jobs" --timeout 900

echo "== ThreadSanitizer"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_TSAN=ON -DUPDATER_BUILD_GUI=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target updatemanager_tests
ctest --test-dir build-tsan -j "$jobs" --timeout 900 -R 'Downloader|InstallThread'

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzz smoke runs"
  scripts/fuzz.sh smoke
fi
