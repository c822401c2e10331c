#!/usr/bin/env bash
# make-guide-picture.sh BUILD_DIR [OUT.png]
# Makes the user guide's picture (docs/waveform.png, or OUT.png): the window
# of biquadwav's bundled example filter on the three-second example signal,
# as --plot writes it. Run it after a change to the plots, and commit the
# picture; a test checks that it is still what the program draws.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${2:-$source/docs/waveform.png}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/make_example_wav" "$work/example.wav" 3
(cd "$work" && "$build/biquadwav" --no-window --plot "$out" "$source/examples/lowpass_biquad.txt" \
  example.wav >/dev/null)
