#!/usr/bin/env bash
# linked_test.sh PROGRAM...
# Each program links the OpenCV libraries it draws and shows with and the X
# library it asks for a display with, and opens no library of its own at
# run time.
set -u
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for program in "$@"; do
  name=$(basename "$program")
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  for library in libopencv_core libopencv_imgproc libopencv_highgui libX11; do
    grep -q "^$library\.so" <<<"$needed" || fail "$name does not link $library: $(echo $needed)"
  done
  opens=$(nm -D --undefined-only "$program" | grep -wE 'dlopen|dlmopen')
  [ -z "$opens" ] || fail "$name opens libraries at run time: $opens"
  echo "$name links: $(echo $needed)"
done
[ "$failures" -eq 0 ] && echo "PASS"
exit $((failures > 0))
