#!/usr/bin/env bash
# The figures of bench/run.sh beyond throughput, in its scratch directory
# WORK (which holds in60.wav and the benchmark filters):
#   - threads and CPU time over wall time of one run of each program;
#   - a batch of 200 two-second files, 8 processes at a time, tapwav taking
#     25 files a process and one, against sox one file a process;
#   - the time from launch to the window "Waveform" on a private Xvfb.
#   bash bench/extras.sh WORK BUILD_DIR RUNS
set -euo pipefail
work=$1 build=$2 runs=$3
unset DISPLAY
median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
now() { date +%s%N; }

echo
echo "threads and CPU time, one run on 60 s of stereo:"
for program in "tapwav taps400.txt" "biquadwav biquad8.txt"; do
  set -- $program
  (cd "$work" && /usr/bin/time -f "%e %U %S" -o time.txt "$build/$1" "$2" in60.wav >/dev/null 2>&1) &
  runner=$!
  most=0
  while kill -0 "$runner" 2>/dev/null; do
    pid=$(pgrep -n -f "$build/$1 $2" || true)
    if [ -n "$pid" ]; then
      threads=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
      [ "${threads:-0}" -gt "$most" ] && most=$threads
    fi
  done
  wait "$runner" || true
  read -r wall user sys < <(tail -n 1 "$work/time.txt")
  printf '%-10s %2d thread(s), CPU time %.2f x wall time\n' "$1" "$most" \
    "$(awk -v w="$wall" -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", (u + s) / (w > 0 ? w : 1) }')"
done

echo
echo "batch: 200 files of 2 s, 16-bit stereo, 8 processes at a time:"
batch=$work/batch
mkdir -p "$batch"
"$build/make_example_wav" "$batch/one.wav" 2
for i in $(seq 200); do ln -f "$batch/one.wav" "$batch/f$i.wav"; done
rm "$batch/one.wav"
batch_time() {  # xargs arguments: a run over every file, into a new out/
  rm -rf "$batch/out"
  mkdir "$batch/out"
  sync
  local start end
  start=$(now)
  (cd "$batch" && printf '%s\0' *.wav | xargs -0 -P 8 "$@" >/dev/null 2>&1) || true
  end=$(now)
  [ "$(ls "$batch/out" | wc -l)" -eq 200 ] || echo "batch: $* left outputs out" >&2
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }'
}
many64="" one64="" sox64="" one400="" sox400=""
for ((r = 0; r < runs; r++)); do
  many64+="$(batch_time -n 25 "$build/tapwav" --no-window -d out "$work/taps64.txt") "
  one64+="$(batch_time -n 1 -I{} "$build/tapwav" --no-window -o out/{} "$work/taps64.txt" {}) "
  sox64+="$(batch_time -I{} sox -D {} out/{} fir "$work/taps64.txt") "
  one400+="$(batch_time -n 1 -I{} "$build/tapwav" --no-window -o out/{} "$work/taps400.txt" {}) "
  sox400+="$(batch_time -I{} sox -D {} out/{} fir "$work/taps400.txt") "
done
against() {  # OURS THEIRS LABEL
  local o t
  o=$(echo "$1" | median) t=$(echo "$2" | median)
  printf '%-46s %.3f s, sox fir %.3f s: %.2fx sox\n' "$3" "$o" "$t" \
    "$(awk -v a="$t" -v b="$o" 'BEGIN { printf "%.3f", a / b }')"
}
against "$many64" "$sox64" "64 taps, tapwav -d, 25 files a process"
against "$one64" "$sox64" "64 taps, tapwav -o, one file a process"
against "$one400" "$sox400" "400 taps, tapwav -o, one file a process"
echo "(sox one file a process; medians of $runs runs, alternating)"

echo
echo "time to window, 60 s of stereo, Xvfb:"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
for program in "tapwav taps400.txt" "biquadwav biquad8.txt"; do
  set -- $program
  shown=""
  for ((r = 0; r < runs; r++)); do
    start=$(now)
    (cd "$work" && exec "$build/$1" "$2" in60.wav >/dev/null 2>&1) &
    pid=$!
    # (xdotool's own --sync looks only every half second)
    until xdotool search --onlyvisible --name '^Waveform$' >/dev/null 2>&1; do sleep 0.005; done
    end=$(now)
    shown+="$(awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }') "
    while kill -0 "$pid" 2>/dev/null; do
      xdotool search --onlyvisible --name '^Waveform$' key --window %1 space 2>/dev/null || true
      sleep 0.05
    done
    wait "$pid" || true
  done
  printf '%-10s %.3f s (median of %d)\n' "$1" "$(echo "$shown" | median)" "$runs"
done
