#!/usr/bin/env bash
# window_test.sh PROGRAM ENGINE COEFFICIENTS BIN_DIR [SOX_FORMAT...]
# Runs PROGRAM in a real window on a private Xvfb display: the window
# "Waveform" must appear holding exactly the canvas that the plot code draws
# in-process (checked on an xwd capture), come back when it is closed, and a
# key sent with xdotool must end the run with status 0. With SOX_FORMAT
# arguments (-e float, -b 24) the test signal is converted by sox first.
# With DECODED=1 in the environment, the window must show the canvas of the
# 16-bit file sox decodes the input to.
# With BATCH=1 the input is one of fewer than 500 frames, filtered with -d
# after a longer one: the window must show its canvas alone.
# The run writes its picture too (--plot; with BATCH=1, into a directory
# of pictures): read back by an independent reader (png_image.py, zlib
# alone), it must be what the window shows, pixel for pixel, and the same
# bytes as the pictures of a run of the input alone without a display and
# of one with --no-window.
# The program runs under a session bus of its own, as on a desktop, and its
# stdout (a file, so buffered) must hold every line it prints before the
# window shows.
# Every wait polls the display or the program up to a bound of WAIT_SECONDS
# (60), which a machine busy with a parallel test run still meets; a failure
# prints what the program wrote.
set -u
program=$1 engine=$2 coefficients=$3 bin=$4
png_image=$(dirname "$0")/png_image.py
shift 4
wait_seconds=${WAIT_SECONDS:-60}
work=$(mktemp -d)
xvfb_pid= program_pid= bus_pid=
trap 'kill $program_pid $xvfb_pid $bus_pid 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  for file in stdout stderr xvfb.log bus.log; do
    [ -s "$work/$file" ] && { echo "--- $file:"; cat "$work/$file"; }
  done
  exit 1
}

# Runs COMMAND every 0.1 s until it succeeds or the bound passes.
poll() {
  local deadline=$((SECONDS + wait_seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

running() { kill -0 "$program_pid" 2>/dev/null; }

# -noreset: an X server whose last client leaves resets and refuses
# connections for a moment; the program's could come in that moment, after
# one of xdotool's, and it would find no display.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
poll test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")

command -v dbus-daemon >/dev/null || fail "no dbus-daemon (Debian's dbus-daemon)"
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" 2>"$work/bus.log" &
bus_pid=$!
poll test -s "$work/bus" || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")

"$bin/make_example_wav" "$work/in.wav" 1 || fail "no test signal"
if [ $# -gt 0 ]; then
  sox "$work/in.wav" "$@" "$work/converted.wav" && mv "$work/converted.wav" "$work/in.wav" ||
    fail "sox $* failed"
fi
# The canvas the window must show: the input's own, or with DECODED=1 (a
# compressed input) that of the 16-bit file sox decodes it to.
reference=$work/in.wav
if [ "${DECODED:-0}" = 1 ]; then
  sox "$work/in.wav" -e signed -b 16 "$work/decoded.wav" || fail "sox cannot decode the input"
  reference=$work/decoded.wav
fi
mkdir "$work/run"
arguments=(--plot "$work/window.png" "$coefficients" "$work/in.wav")
output=$work/run/out.wav
picture=$work/window.png
if [ "${BATCH:-0}" = 1 ]; then
  "$bin/make_example_wav" "$work/first.wav" 2 && "$bin/make_example_wav" "$work/in.wav" 0.005 ||
    fail "no test signals"
  mkdir "$work/pictures"
  arguments=(-d "$work/run" --plot "$work/pictures" "$coefficients" "$work/first.wav" "$work/in.wav")
  output=$work/run/in.wav
  picture=$work/pictures/in.wav.png
fi
(cd "$work/run" && exec "$program" "${arguments[@]}" >"$work/stdout" 2>"$work/stderr") &
program_pid=$!

# The id of a visible window titled exactly "Waveform", in $window; stops
# the wait when the program has ended.
visible_window() {
  window=$(xdotool search --onlyvisible --name '^Waveform$' 2>/dev/null | head -1)
  [ -n "$window" ] || ! running
}
find_window() {
  poll visible_window && [ -n "$window" ]
}

# The canvas can take a moment to be painted: capture until it matches.
canvas_shown() {
  xwd -root -silent >"$work/screen.xwd" 2>/dev/null &&
    "$bin/tests/canvas_check" "$engine" "$coefficients" "$reference" "$work/screen.xwd" \
      >"$work/check.log" 2>&1
}
check_canvas() {
  poll canvas_shown || { cat "$work/check.log"; return 1; }
}

find_window || fail "no window \"Waveform\" appeared within ${wait_seconds} s"
check_canvas || fail "the window does not show the canvas"
grep -q '^timelength is ' "$work/stdout" || fail "stdout is not written out while the window shows"
echo "window $window shows the canvas ($(tail -1 "$work/check.log"))"
# The picture was written before the window opened.
python3 "$png_image" "$picture" "$work/window.ppm" >"$work/png.log" 2>&1 ||
  fail "the picture does not read back: $(cat "$work/png.log")"
"$bin/tests/canvas_check" "$engine" "$coefficients" "$reference" "$work/screen.xwd" \
  "$work/window.ppm" >"$work/check.log" 2>&1 || fail "$(cat "$work/check.log")"
echo "$(tail -1 "$work/check.log")"

"$bin/tests/close_window" "$window"
sleep 0.5
running || fail "closing the window ended the program"
find_window || fail "the closed window did not come back"
check_canvas || fail "the window that came back does not show the canvas"
echo "closed window came back as $window"

# The key goes to the window visible at the time: the one just found may
# still be the closed one on its way out. Sent again while the program runs.
press_key() {
  running || return 0
  visible_window && [ -n "$window" ] && xdotool key --window "$window" space
  sleep 1
  ! running
}
poll press_key || fail "a key press did not end the run"
wait "$program_pid"
status=$?
program_pid=
[ "$status" -eq 0 ] || fail "exit status $status after a key press, not 0"
[ -s "$output" ] || fail "no $output"
grep -q '^mono1_stereo2 is 2\.$' "$work/stdout" || fail "stream lines missing"

# The same picture without a display (status 3) and with --no-window (0).
same_picture() {  # expected-status option...
  local expected=$1
  shift
  rm -f "$work/again.png"
  (cd "$work/run" && "$@" --plot "$work/again.png" "$coefficients" "$work/in.wav" \
    >"$work/stdout" 2>"$work/stderr")
  local status=$?
  [ "$status" -eq "$expected" ] || fail "$*: status $status, not $expected"
  cmp -s "$picture" "$work/again.png" || fail "$*: the picture differs from the window's"
}
same_picture 3 env -u DISPLAY "$program"
same_picture 0 "$program" --no-window
echo "the same picture without a display and with --no-window"
if [ "${BATCH:-0}" = 1 ]; then
  python3 "$png_image" "$work/pictures/first.wav.png" >/dev/null ||
    fail "no picture of the first input"
fi
echo "PASS: $(basename "$program")"
