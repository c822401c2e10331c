#!/usr/bin/env bash
# The build packages alone are enough: without GoogleTest the configure
# succeeds, says the tests are left out, and both programs build; every file
# that build reads from the system comes with the packages the README lists
# (tests/build_packages_check.py).
# usage: no_gtest_test.sh SOURCE_DIR
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The linker's --trace names every file it opens, for the package check.
cmake -S "$1" -B "$work" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_EXE_LINKER_FLAGS=-Wl,--trace \
  >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; echo "FAIL: configure without GoogleTest"; exit 1; }
grep -q "GoogleTest not found: the tests are not built" "$work/configure.log" ||
  { echo "FAIL: the configure does not say the tests are left out"; exit 1; }
cmake --build "$work" -j "$(nproc)" --target biquadwav tapwav >"$work/build.log" 2>&1 ||
  { tail -20 "$work/build.log"; echo "FAIL: build without GoogleTest"; exit 1; }
[ -x "$work/biquadwav" ] && [ -x "$work/tapwav" ] || { echo "FAIL: no programs"; exit 1; }
echo "PASS: configured and built without GoogleTest"
/usr/bin/python3 "$(dirname "$0")/build_packages_check.py" "$1" "$work" "$work/build.log"
