#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UBSan, seeds them
# with corpora the project makes itself, and runs each for FUZZ_SECONDS
# (default 60). Any crash, hang, leak or sanitizer report fails the run; the
# input that caused it is left in build-fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
dir=build-fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B "$dir" -DWAVFILTER_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags"
targets=(fuzz_wav fuzz_biquad_file fuzz_tap_file fuzz_kernels fuzz_block_codecs)
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}" make_seeds

rm -rf "$dir/seeds" "$dir/findings"
mkdir -p "$dir/findings"
"$dir/tests/fuzz/make_seeds" "$dir/seeds"
cp examples/*.txt "$dir/seeds/coefficients/"

failed=0
seeds_of() {
  case $1 in
    fuzz_wav) echo wav ;;
    fuzz_kernels) echo kernels ;;
    fuzz_block_codecs) echo block_codecs ;;
    *) echo coefficients ;;
  esac
}
for target in "${targets[@]}"; do
  corpus="$dir/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target for ${seconds}s"
  set +e  # a finding is counted, and the other targets still run
  "$dir/tests/fuzz/$target" "$corpus" "$dir/seeds/$(seeds_of "$target")" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 \
    -artifact_prefix="$dir/findings/$target-" -print_final_stats=1 2>&1 | tail -n 12
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    echo "FAIL: $target found a fault (status $status); see $dir/findings"
    failed=$((failed + 1))
  fi
done
echo "fuzzing: $((${#targets[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
