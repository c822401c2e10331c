#!/usr/bin/env bash
# Times tapwav and biquadwav against sox doing the same filtering (and
# tapwav against ffmpeg's afir), whole processes, alternately, on a 60 s
# 16-bit stereo 44.1 kHz file, with no display (the programs end with status
# 3 once out.wav is written). Prints median times, million frames per
# second, the ratios, and peak memory for the 60 s file and a 600 s one; the
# start-up of a run on a 20-frame file with --no-window, and of --version,
# against a program that only links the same OpenCV libraries and returns,
# and the run writing its picture (--plot), all pinned to one processor,
# five times as many runs; then both programs on the same 60 s as
# 24-bit and as mono, against their 16-bit stereo times; the threads and the
# CPU time over the wall time of one run; a batch of 200 two-second files
# through xargs -P 8 against sox; the time from launch to the window on a
# private Xvfb display; and the user guide's many-machines script on ssh
# hosts over loopback against one machine (bench/many_machines.sh).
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
sox "$work/in60.wav" "$work/in20frames.wav" trim 0 20s
python3 bench/make_bench_filters.py "$work"
frames=$((60 * 44100))
unset DISPLAY
# sox's biquad effects, one after the other.
mapfile -t sox_chain < <(tr ' ' '\n' < "$work/sox_biquad8.txt")
# ffmpeg's afir with the taps as they are: no gain of its own. Debian 12's
# ffmpeg (5.1) has no irnorm option and doubles the response without it;
# at irgain=0.5 its output is within one step of tapwav's (checked).
if ffmpeg -hide_banner -h filter=afir 2>/dev/null | grep -q irnorm; then
  afir=afir=gtype=none:irnorm=-1:irgain=1
else
  afir=afir=gtype=none:irgain=0.5
fi

# Runs a command in $work, each writing a new output file (neither pays for
# replacing the previous run's) from a synced disk; prints "seconds peak_kb".
measure() {
  rm -f "$work/out.wav" "$work/sox_out.wav" "$work/picture.png"
  sync  # no writeback of the run before during this one
  python3 bench/measure.py "$work" "$@"
}

# Every measurement goes into results.tsv, one line each: task, file, seconds,
# peak KB; bench/report.sh turns them into the tables.
results=$work/results.tsv
: >"$results"
tasks=(tapwav sox_fir ffmpeg_afir biquadwav sox_biquad tapwav24 biquadwav24 tapwav_mono
       biquadwav_mono)
startup_tasks=(startup startup_version startup_plot startup_baseline)
pin="taskset -c $(($(nproc) - 1))"
command_of() {  # task file
  case $1 in
    tapwav | tapwav24 | tapwav_mono) echo "$PWD/build-bench/tapwav taps400.txt $2" ;;
    startup) echo "$pin $PWD/build-bench/tapwav --no-window taps400.txt $2" ;;
    startup_version) echo "$pin $PWD/build-bench/tapwav --version" ;;
    startup_baseline) echo "$pin $PWD/build-bench/opencv_link_baseline" ;;
    startup_plot) echo "$pin $PWD/build-bench/tapwav --no-window --plot picture.png taps400.txt $2" ;;
    biquadwav | biquadwav24 | biquadwav_mono) echo "$PWD/build-bench/biquadwav biquad8.txt $2" ;;
    sox_fir) echo "sox -D $2 sox_out.wav fir taps400.txt" ;;
    sox_biquad) echo "sox -D $2 sox_out.wav ${sox_chain[*]}" ;;
    ffmpeg_afir) echo "ffmpeg -v error -nostdin -y -i $2 -i taps400_ir.wav -lavfi $afir -c:a pcm_s16le sox_out.wav" ;;
  esac
}
file_of() {
  case $1 in
    *24) echo in60_24.wav ;;
    *_mono) echo in60_mono.wav ;;
    startup*) echo in20frames.wav ;;
    *) echo in60.wav ;;
  esac
}
for ((r = 0; r < runs; r++)); do
  for t in "${tasks[@]}"; do
    file=$(file_of "$t")
    read -r s kb < <(measure $(command_of "$t" "$file"))
    printf '%s\t%s\t%s\t%s\n' "$t" "$file" "$s" "$kb" >>"$results"
  done
done
for ((r = 0; r < 5 * runs; r++)); do
  for t in "${startup_tasks[@]}"; do
    read -r s kb < <(measure $(command_of "$t" in20frames.wav))
    printf '%s\t%s\t%s\t%s\n' "$t" in20frames.wav "$s" "$kb" >>"$results"
  done
done
for t in tapwav biquadwav; do
  read -r s kb < <(measure $(command_of "$t" in600.wav))
  printf '%s\t%s\t%s\t%s\n' "$t" in600.wav "$s" "$kb" >>"$results"
done

bash bench/report.sh "$results" "$frames" "$runs"
bash bench/extras.sh "$work" "$PWD/build-bench" "$runs"
bash bench/many_machines.sh "$work" "$PWD/build-bench" "$runs"
