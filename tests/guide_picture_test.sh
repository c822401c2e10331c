#!/usr/bin/env bash
# guide_picture_test.sh BUILD_DIR SOURCE_DIR
# The guide's picture must be what the program draws now: the committed
# docs/waveform.png and a fresh one from scripts/make-guide-picture.sh are
# compared pixel for pixel, as an independent reader (png_image.py) decodes
# them; their bytes may differ with the zlib that packed them.
set -u
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$source/scripts/make-guide-picture.sh" "$build" "$work/now.png" || { echo "FAIL: no picture"; exit 1; }
for picture in "$source/docs/waveform.png" "$work/now.png"; do
  python3 "$source/tests/png_image.py" "$picture" "$work/$(basename "$picture").ppm" ||
    { echo "FAIL: $picture does not read back"; exit 1; }
done
if ! cmp -s "$work/waveform.png.ppm" "$work/now.png.ppm"; then
  echo "FAIL: docs/waveform.png is not what biquadwav draws now;" \
    "remake it with scripts/make-guide-picture.sh BUILD_DIR"
  exit 1
fi
echo "PASS: docs/waveform.png is what biquadwav draws"
