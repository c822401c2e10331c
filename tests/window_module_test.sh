#!/usr/bin/env bash
# window_module_test.sh PROGRAM BIN_DIR COEFFICIENTS
# With a display (a private Xvfb) but no usable window module, a run still
# writes out.wav, says in one line why the window cannot be shown, and ends
# with status 3. The program is copied into a scratch directory, alone or
# beside a file that is not the module.
set -u
program=$(realpath "$1") bin=$(realpath "$2") coefficients=$(realpath "$3")
name=$(basename "$program")
work=$(mktemp -d)
xvfb_pid=
trap 'kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$(cat "$work/display")

"$bin/make_example_wav" "$work/in.wav" 1
mkdir "$work/reference"
(cd "$work/reference" && env -u DISPLAY "$program" "$coefficients" ../in.wav >/dev/null 2>&1)

# case | what is put beside the copy as waveform-window.so | expected reason
cases=(
  "alone||no waveform-window.so beside the program or in $work/case/"
  "beside an empty file|empty|file too short"
  "beside a library without the entry|library|undefined symbol: ShowWaveformWindow"
)
for row in "${cases[@]}"; do
  IFS='|' read -r what beside reason <<<"$row"
  rm -rf "$work/case" && mkdir "$work/case"
  cp "$program" "$work/case/$name"
  case $beside in
    empty) : >"$work/case/waveform-window.so" ;;
    library) cp "$(ldd "$program" | awk '/libXau/ { print $3 }')" "$work/case/waveform-window.so" ;;
  esac
  (cd "$work/case" && timeout 20 "./$name" "$coefficients" ../in.wav >stdout 2>stderr)
  status=$?
  message=$(cat "$work/case/stderr")
  [ "$status" -eq 3 ] || fail "$what: status $status, not 3: $message"
  [ "$(wc -l <"$work/case/stderr")" -eq 1 ] || fail "$what: not one line on stderr: $message"
  case $message in
    "$name: the window \"Waveform\" cannot be shown: "*"$reason"*"; out.wav is written") ;;
    *) fail "$what: stderr is \"$message\", not the reason \"$reason\"" ;;
  esac
  cmp -s "$work/case/out.wav" "$work/reference/out.wav" || fail "$what: out.wav differs"
  echo "$what: $message"
done
[ "$failures" -eq 0 ] && echo "PASS: $name without its window module"
exit $((failures > 0))
