#!/usr/bin/env bash
# linked_test.sh PROGRAM...
# Each program links the OpenCV libraries it draws and shows with, the X
# library it asks for a display with and libpng it writes its picture with,
# and opens no library of its own at run time. Not OpenCV's image codecs,
# which bring GDAL and dozens of libraries more to every start; and libpng
# is one that OpenCV's window library loads already, so it adds nothing to
# the start-up.
set -u
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for program in "$@"; do
  name=$(basename "$program")
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  for library in libopencv_core libopencv_imgproc libopencv_highgui libX11 libpng16; do
    grep -q "^$library\.so" <<<"$needed" || fail "$name does not link $library: $(echo $needed)"
  done
  ! grep -q "^libopencv_imgcodecs" <<<"$needed" || fail "$name links OpenCV's image codecs"
  loaded=$(ldd "$program")
  ! grep -qE "libopencv_imgcodecs|libgdal" <<<"$loaded" || fail "$name loads imgcodecs or GDAL"
  highgui=$(sed -n 's/.*libopencv_highgui[^ ]* => \([^ ]*\) .*/\1/p' <<<"$loaded")
  png=$(sed -n 's/.*\(libpng16[^ ]*\) => .*/\1/p' <<<"$loaded")
  if [ -z "$highgui" ] || ! ldd "$highgui" | grep -q "$png"; then
    fail "$name: $png is not among the libraries ${highgui:-libopencv_highgui} loads"
  fi
  opens=$(nm -D --undefined-only "$program" | grep -wE 'dlopen|dlmopen')
  [ -z "$opens" ] || fail "$name opens libraries at run time: $opens"
  echo "$name links: $(echo $needed)"
done
[ "$failures" -eq 0 ] && echo "PASS"
exit $((failures > 0))
