#!/usr/bin/env bash
# Installs, builds and runs every test, three times: a plain build; one with
# -march=native, whose output must be bit for bit the same; one under
# AddressSanitizer and UndefinedBehaviorSanitizer. Then runs the fuzz targets
# (scripts/run-fuzz.sh, FUZZ_SECONDS each).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DBUILD_TESTING=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_suite build
run_suite build-native -DCMAKE_CXX_FLAGS=-march=native

export ASAN_OPTIONS=abort_on_error=0:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

bash scripts/run-fuzz.sh
