#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each of them.
#   scripts/fuzz.sh smoke           a few seconds per target (the test script's run)
#   scripts/fuzz.sh long SECONDS    SECONDS per target
# A crash stops the script with a non-zero status; its input is kept under
# build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/fuzz.sh smoke | long SECONDS" >&2
  exit 2
}

case "${1:-}" in
  smoke) seconds=5 ;;
  long)
    seconds="${2:-}"
    [[ "$seconds" =~ ^[1-9][0-9]*$ ]] || usage
    ;;
  *) usage ;;
esac

if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang is not installed; skipping the fuzz runs"
  exit 0
fi

jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DUPDATER_FUZZ=ON -DUPDATER_BUILD_TESTS=OFF -DUPDATER_BUILD_GUI=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" \
  --target fuzz_file_version fuzz_scanner_load fuzz_registry_values fuzz_pe_seeds \
  fuzz_response_head fuzz_chunked_body fuzz_release_statement fuzz_partial_record \
  fuzz_confirm_file fuzz_zip_directory

bin=build-fuzz/bin
work=build-fuzz/fuzz
mkdir -p "$work/artifacts" "$work/seeds/file_version"
"$bin/fuzz_pe_seeds" "$work/seeds/file_version"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# target, maximum input length, seed folders...
run() {
  local target=$1 maxLength=$2
  shift 2
  local corpus="$work/corpus/$target"
  mkdir -p "$corpus"
  echo "== fuzz $target for ${seconds}s"
  # grep hides the fuzzer's progress lines; the status is the fuzzer's own.
  set +e
  "$bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$maxLength" -artifact_prefix="$work/artifacts/$target-" \
    -print_final_stats=1 "$@" "$corpus" "${seedFolders[@]}" 2>&1 |
    grep -E '^(stat::number_of_executed_units|==[0-9]+==|SUMMARY|[A-Za-z/._-]+:[0-9]+:[0-9]+: runtime error|Test unit written|artifact_prefix)'
  local status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    echo "fuzz: $target failed (status $status); inputs are in $work/artifacts/" >&2
    return "$status"
  fi
}

seedFolders=("$work/seeds/file_version")
run fuzz_file_version 16384
seedFolders=(tests/fuzz/corpus/scanner_load)
run fuzz_scanner_load 32768 -dict=tests/fuzz/scanner.dict
seedFolders=(tests/fuzz/corpus/scanner_load)
run fuzz_registry_values 8192
# The targets of input from outside: target, maximum length, seed folder.
for entry in response_head:8192 chunked_body:8192 release_statement:2048 \
  partial_record:4096 confirm_file:4096 zip_directory:16384; do
  name=${entry%%:*}
  seedFolders=("tests/fuzz/corpus/$name")
  run "fuzz_$name" "${entry##*:}"
done
echo "fuzz: all runs clean"
