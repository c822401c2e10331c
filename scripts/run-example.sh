#!/usr/bin/env bash
# Installs, builds, and filters a generated test signal through a bundled
# example filter: a 4th-order Butterworth low-pass (biquadwav, the default)
# or a 255-tap windowed-sinc low-pass (tapwav). out.wav is written here.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-biquadwav}
case "$program" in
  biquadwav) coefficients=examples/lowpass_biquad.txt ;;
  tapwav) coefficients=examples/lowpass_fir.txt ;;
  *) echo "usage: $0 [biquadwav|tapwav]" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh
cmake -S . -B build -DBUILD_TESTING=OFF
cmake --build build -j "$(nproc)"
build/make_example_wav build/example.wav 3
if build/has_display; then echo "Press any key in the window \"Waveform\" to end."; fi
exec "build/$program" "$coefficients" build/example.wav
