#!/usr/bin/env bash
# Prints the tables of bench/run.sh from its measurements.
#   bash bench/report.sh RESULTS.tsv FRAMES RUNS
# RESULTS.tsv: task, file, seconds, peak KB, one run a line.
set -euo pipefail
results=$1 frames=$2 runs=$3

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
seconds() { awk -F'\t' -v t="$1" -v f="$2" '$1 == t && $2 == f {print $3}' "$results" | median; }
peak() { awk -F'\t' -v t="$1" -v f="$2" '$1 == t && $2 == f {p = $4} END {print p}' "$results"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
mframes() { awk -v f="$frames" -v s="$1" 'BEGIN { printf "%.1f", f / s / 1e6 }'; }

printf '\n%-11s %9s %9s %9s %12s %12s\n' program "median s" "Mframe/s" "vs sox" "peak KB 60s" "peak KB 600s"
for pair in "tapwav sox_fir" "biquadwav sox_biquad"; do
  set -- $pair
  ours=$(seconds "$1" in60.wav) theirs=$(seconds "$2" in60.wav)
  printf '%-11s %9.3f %9s %8.2fx %12s %12s\n' "$1" "$ours" "$(mframes "$ours")" \
    "$(ratio "$theirs" "$ours")" "$(peak "$1" in60.wav)" "$(peak "$1" in600.wav)"
  printf '%-11s %9.3f %9s %9s %12s\n' "$2" "$theirs" "$(mframes "$theirs")" "" "$(peak "$2" in60.wav)"
  if [ "$1" = tapwav ]; then
    ffmpeg=$(seconds ffmpeg_afir in60.wav)
    printf '%-11s %9.3f %9s %8.2fx (tapwav against it)\n' ffmpeg_afir "$ffmpeg" "$(mframes "$ffmpeg")" \
      "$(ratio "$ffmpeg" "$ours")"
  fi
done
for t in tapwav biquadwav; do
  plain=$(seconds "$t" in60.wav)
  for variant in 24:in60_24.wav _mono:in60_mono.wav; do
    other=$(seconds "$t${variant%%:*}" "${variant#*:}")
    printf '%-14s %6.3f %9s %8.2fx of its 16-bit stereo time\n' "$t${variant%%:*}" "$other" "" \
      "$(ratio "$other" "$plain")"
  done
done
start=$(seconds startup in20frames.wav) version=$(seconds startup_version in20frames.wav)
linked=$(seconds startup_baseline in20frames.wav)
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
printf 'start-up, one processor: tapwav --no-window on 20 frames %s ms (%.2fx), --version %s ms (%.2fx),\n' \
  "$(ms "$start")" "$(ratio "$start" "$linked")" "$(ms "$version")" "$(ratio "$version" "$linked")"
printf '  a program that only links OpenCV %s ms (%d runs each)\n' "$(ms "$linked")" $((5 * runs))
plot=$(seconds startup_plot in20frames.wav)
printf '  the --no-window run writing its picture (--plot) %s ms (%.2fx)\n' "$(ms "$plot")" \
  "$(ratio "$plot" "$linked")"
echo "($runs runs each, alternating; 'vs sox' is sox's median time over ours)"
