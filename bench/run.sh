#!/usr/bin/env bash
# Times tapwav and biquadwav against sox doing the same filtering, whole
# processes, alternately, on a 60 s 16-bit stereo 44.1 kHz file, with no
# display (the programs end with status 3 once out.wav is written). Prints
# median times, million frames per second, the ratios, and peak memory for
# the 60 s file and a 600 s one; then both programs on the same 60 s as
# 24-bit and as mono, against their 16-bit stereo times; the threads and the
# CPU time over the wall time of one run; a batch of 200 two-second files
# through xargs -P 8 against sox; and the time from launch to the window on
# a private Xvfb display.
#   bash bench/run.sh [RUNS]      (default 7)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
bash scripts/install-deps.sh bench
cmake -S . -B build-bench -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-bench/make_example_wav "$work/in60.wav" 60
build-bench/make_example_wav "$work/in600.wav" 600
sox "$work/in60.wav" -b 24 "$work/in60_24.wav"
sox "$work/in60.wav" "$work/in60_mono.wav" remix 1
python3 bench/make_bench_filters.py "$work"
frames=$((60 * 44100))
unset DISPLAY
# sox's biquad effects, one after the other.
mapfile -t sox_chain < <(tr ' ' '\n' < "$work/sox_biquad8.txt")

# Runs a command in $work, each writing a new output file (neither pays for
# replacing the previous run's) from a synced disk; prints "seconds peak_kb".
measure() {
  rm -f "$work/out.wav" "$work/sox_out.wav"
  sync  # no writeback of the run before during this one
  local start end
  start=$(date +%s%N)
  (cd "$work" && /usr/bin/time -f "%M" -o "$work/time.txt" "$@" >/dev/null 2>&1) || true
  end=$(date +%s%N)
  # The peak comes behind a "Command exited with non-zero status" line.
  echo "$(awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }') $(tail -n 1 "$work/time.txt")"
}

declare -A times peak
tasks=(tapwav sox_fir biquadwav sox_biquad tapwav24 biquadwav24 tapwav_mono biquadwav_mono)
command_of() {
  case $1 in
    tapwav) echo "$PWD/build-bench/tapwav taps400.txt $2" ;;
    tapwav24) echo "$PWD/build-bench/tapwav taps400.txt in60_24.wav" ;;
    biquadwav24) echo "$PWD/build-bench/biquadwav biquad8.txt in60_24.wav" ;;
    tapwav_mono) echo "$PWD/build-bench/tapwav taps400.txt in60_mono.wav" ;;
    biquadwav_mono) echo "$PWD/build-bench/biquadwav biquad8.txt in60_mono.wav" ;;
    sox_fir) echo "sox -D $2 sox_out.wav fir taps400.txt" ;;
    biquadwav) echo "$PWD/build-bench/biquadwav biquad8.txt $2" ;;
    sox_biquad) echo "sox -D $2 sox_out.wav ${sox_chain[*]}" ;;
  esac
}
for ((r = 0; r < runs; r++)); do
  for t in "${tasks[@]}"; do
    read -r s kb < <(measure $(command_of "$t" in60.wav))
    times[$t]+="$s "
    peak[$t]=$kb
  done
done
for t in tapwav biquadwav; do
  read -r _ kb < <(measure $(command_of "$t" in600.wav))
  peak["${t}_600"]=$kb
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
printf '\n%-11s %9s %9s %9s %12s %12s\n' program "median s" "Mframe/s" "vs sox" "peak KB 60s" "peak KB 600s"
for pair in "tapwav sox_fir" "biquadwav sox_biquad"; do
  set -- $pair
  ours=$(echo "${times[$1]}" | median) theirs=$(echo "${times[$2]}" | median)
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
  printf '%-11s %9.3f %9.1f %8.2fx %12s %12s\n' "$1" "$ours" "$(ratio "$frames" "$ours" | awk '{print $1 / 1e6}')" \
    "$(ratio "$theirs" "$ours")" "${peak[$1]}" "${peak[${1}_600]}"
  printf '%-11s %9.3f %9.1f %9s %12s\n' "$2" "$theirs" "$(ratio "$frames" "$theirs" | awk '{print $1 / 1e6}')" "" "${peak[$2]}"
done
for t in tapwav biquadwav; do
  plain=$(echo "${times[$t]}" | median)
  for variant in 24 _mono; do
    other=$(echo "${times[${t}${variant}]}" | median)
    printf '%-14s %6.3f %9s %8.2fx of its 16-bit stereo time\n' "${t}${variant}" "$other" "" \
      "$(awk -v a="$other" -v b="$plain" 'BEGIN { printf "%.3f", a / b }')"
  done
done
echo "($runs runs each, alternating; 'vs sox' is sox's median time over ours)"

bash bench/extras.sh "$work" "$PWD/build-bench" "$runs"
