#!/usr/bin/env bash
# deb_package_test.sh BUILD_DIR
# Installs into a scratch prefix; builds the Debian package, checks its
# dependencies, unpacks it into a scratch root and runs both programs from
# there on the example filters and signal it installs, as the manual shows,
# without a display and then in a window.
# The package holds the programs, the manual pages and the documentation,
# and nothing under a library directory; lintian finds no error or warning
# in it.
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install: $(tail -5 "$work/install.log")"
for file in bin/biquadwav bin/tapwav share/man/man1/biquadwav.1.gz share/man/man1/tapwav.1.gz \
            share/doc/wavfilters/examples/lowpass_biquad.txt share/doc/wavfilters/examples/example.wav \
            share/doc/wavfilters/guide.md share/doc/wavfilters/waveform.png \
            share/doc/wavfilters/changelog.gz share/doc/wavfilters/LICENSE; do
  [ -e "$work/prefix/$file" ] || fail "cmake --install --prefix left no $file"
done
# The manual names the guide and the example files where they were installed.
names_doc_dir() {  # PAGE.gz DOC_DIR
  for file in examples/example.wav guide.md; do
    zcat "$1" | grep -qF "$2/$file" || fail "$(basename "$1") does not name $2/$file"
  done
}
names_doc_dir "$work/prefix/share/man/man1/tapwav.1.gz" "$work/prefix/share/doc/wavfilters"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >cpack.log 2>&1) ||
  fail "cpack: $(tail -5 "$work/cpack.log")"
deb=$(ls "$work"/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no .deb built"
# Debian's own checker: no error and no warning.
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(grep -E '^[EW]:' "$work/lintian.log" | head -5)"
dpkg-deb -e "$deb" "$work/control"
scripts=$(cd "$work/control" && ls | grep -vx -e control -e md5sums)
[ -z "$scripts" ] || fail "the package has maintainer scripts it does not need: $scripts"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libopencv-core libopencv-imgproc libopencv-highgui libx11-6 libc6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

dpkg -x "$deb" "$work/root"
for page in biquadwav tapwav; do
  [ -f "$work/root/usr/share/man/man1/$page.1.gz" ] || fail "no manual page $page.1.gz"
  names_doc_dir "$work/root/usr/share/man/man1/$page.1.gz" /usr/share/doc/wavfilters
done
grep -q "^License: Expat" "$work/root/usr/share/doc/wavfilters/copyright" 2>/dev/null ||
  fail "no Debian copyright file in /usr/share/doc/wavfilters"
# The manual's examples, on the files the package installs.
examples=$work/root/usr/share/doc/wavfilters/examples
for run in "biquadwav lowpass_biquad.txt" "tapwav lowpass_fir.txt"; do
  set -- $run
  mkdir -p "$work/$1" "$work/$1-reference"
  (cd "$work/$1" &&
     env -u DISPLAY "$work/root/usr/bin/$1" "$examples/$2" "$examples/example.wav" >stdout 2>stderr)
  status=$?
  [ "$status" -eq 3 ] || fail "$1 from the package: status $status: $(cat "$work/$1/stderr")"
  (cd "$work/$1-reference" &&
     env -u DISPLAY "$build/$1" "$examples/$2" "$build/examples/example.wav" >/dev/null 2>&1)
  cmp -s "$work/$1/out.wav" "$work/$1-reference/out.wav" || fail "$1 from the package writes another out.wav"
  echo "$1 from the package: $(grep -c . "$work/$1/stdout") lines, out.wav as built"
done
libraries=$(cd "$work/root" && find . -path '*/lib*' -type f)
[ -z "$libraries" ] || fail "the package installs under a library directory: $libraries"
for run in "biquadwav biquad lowpass_biquad.txt" "tapwav fir lowpass_fir.txt"; do
  set -- $run
  "$(dirname "$0")/window_test.sh" "$work/root/usr/bin/$1" "$2" "$examples/$3" "$build" \
    >"$work/window.log" 2>&1 || fail "$1 from the package in a window: $(tail -3 "$work/window.log")"
  echo "$1 from the package in a window: $(tail -1 "$work/window.log")"
done
echo "PASS: $(basename "$deb") (Depends: $depends)"
