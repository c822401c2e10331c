#!/usr/bin/env bash
# The figures of bench/run.sh beyond throughput, in its scratch directory
# WORK (which holds in60.wav and the benchmark filters):
#   - threads and CPU time over wall time of one run of each program;
#   - a batch of 200 two-second files, 8 at a time, against sox;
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
echo "batch: 200 files of 2 s, xargs -P 8:"
batch=$work/batch
mkdir -p "$batch"
"$build/make_example_wav" "$batch/one.wav" 2
for i in $(seq 200); do ln -f "$batch/one.wav" "$batch/f$i.wav"; done
rm "$batch/one.wav"
batch_time() {  # command template run per file in its own directory
  rm -rf "$batch"/*.d
  sync
  local start end
  start=$(now)
  (cd "$batch" && ls ./*.wav | xargs -P 8 -I{} sh -c "mkdir -p {}.d && cd {}.d && $1" >/dev/null 2>&1) || true
  end=$(now)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }'
}
ours="" theirs=""
for ((r = 0; r < runs; r++)); do
  ours+="$(batch_time "$build/tapwav $work/taps400.txt ../{}") "
  theirs+="$(batch_time "sox ../{} out.wav fir $work/taps400.txt") "
done
o=$(echo "$ours" | median) t=$(echo "$theirs" | median)
printf 'tapwav %.3f s, sox fir %.3f s: %.2fx sox\n' "$o" "$t" \
  "$(awk -v a="$t" -v b="$o" 'BEGIN { printf "%.3f", a / b }')"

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
