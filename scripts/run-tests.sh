#!/usr/bin/env bash
# Installs, builds and runs every test, three times: a plain build; one with
# -march=native, whose output must be bit for bit the same; one under
# AddressSanitizer and UndefinedBehaviorSanitizer. Then runs the fuzz targets
# (scripts/run-fuzz.sh, FUZZ_SECONDS each; 0 leaves them out). QUICK=1 runs
# the plain build's tests alone. Ends with one line: N passed, N failed.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test || exit 1
jobs=$(nproc)
passed=0 failed=0

# Adds a runner's closing counts to the totals.
count() {  # passed failed
  passed=$((passed + $1))
  failed=$((failed + $2))
}

run_suite() {
  local dir=$1; shift
  if ! { cmake -S . -B "$dir" -DBUILD_TESTING=ON "$@" && cmake --build "$dir" -j "$jobs"; }; then
    echo "FAIL: $dir does not build"
    count 0 1
    return
  fi
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" | tee "$dir/ctest.log"
  local summary
  summary=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$dir/ctest.log")
  if [ -z "$summary" ]; then
    count 0 1
    return
  fi
  local bad total
  bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
  count $((total - bad)) "$bad"
}

run_suite build
if [ "${QUICK:-0}" != 1 ]; then
  run_suite build-native -DCMAKE_CXX_FLAGS=-march=native

  export ASAN_OPTIONS=abort_on_error=0:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

  if [ "${FUZZ_SECONDS:-60}" != 0 ]; then
    bash scripts/run-fuzz.sh | tee build-fuzz.log
    fuzz=$(grep -E '^fuzzing: [0-9]+ passed, [0-9]+ failed$' build-fuzz.log | tail -1)
    if [ -n "$fuzz" ]; then
      count "$(sed -E 's/.* ([0-9]+) passed.*/\1/' <<<"$fuzz")" \
            "$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$fuzz")"
    else
      count 0 1
    fi
  fi
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
