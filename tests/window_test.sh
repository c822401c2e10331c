#!/usr/bin/env bash
# window_test.sh PROGRAM ENGINE COEFFICIENTS BIN_DIR [SOX_FORMAT...]
# Runs PROGRAM in a real window on a private Xvfb display: the window
# "Waveform" must appear holding exactly the canvas that the plot code draws
# in-process (checked on an xwd capture), come back when it is closed, and a
# key sent with xdotool must end the run with status 0. With SOX_FORMAT
# arguments (-e float, -b 24) the test signal is converted by sox first.
set -u
program=$1 engine=$2 coefficients=$3 bin=$4
shift 4
work=$(mktemp -d)
xvfb_pid=
trap 'kill "$program_pid" "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")

"$bin/make_example_wav" "$work/in.wav" 1 || fail "no test signal"
if [ $# -gt 0 ]; then
  sox "$work/in.wav" "$@" "$work/converted.wav" && mv "$work/converted.wav" "$work/in.wav" ||
    fail "sox $* failed"
fi
mkdir "$work/run"
(cd "$work/run" && exec "$program" "$coefficients" "$work/in.wav" >"$work/stdout" 2>"$work/stderr") &
program_pid=$!

# Waits for a visible window titled exactly "Waveform"; prints its id.
find_window() {
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name '^Waveform$' 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# The canvas can take a moment to be painted: capture until it matches.
check_canvas() {
  for _ in $(seq 50); do
    xwd -root -silent >"$work/screen.xwd" 2>/dev/null &&
      "$bin/tests/canvas_check" "$engine" "$coefficients" "$work/in.wav" "$work/screen.xwd" \
        >"$work/check.log" 2>&1 && return 0
    sleep 0.2
  done
  cat "$work/check.log"
  return 1
}

window=$(find_window) || fail "no window \"Waveform\" appeared; the program wrote: $(cat "$work/stderr")"
check_canvas || fail "the window does not show the canvas"
echo "window $window shows the canvas ($(cat "$work/check.log" | tail -1))"

"$bin/tests/close_window" "$window"
sleep 0.5
kill -0 "$program_pid" 2>/dev/null || fail "closing the window ended the program"
window=$(find_window) || fail "the closed window did not come back"
check_canvas || fail "the window that came back does not show the canvas"
echo "closed window came back as $window"

xdotool key --window "$window" space
for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null && fail "a key press did not end the run"
wait "$program_pid"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status after a key press, not 0: $(cat "$work/stderr")"
[ -s "$work/run/out.wav" ] || fail "no out.wav"
grep -q '^mono1_stereo2 is 2\.$' "$work/stdout" || fail "stream lines missing: $(cat "$work/stdout")"
echo "PASS: $(basename "$program")"
