#!/usr/bin/env bash
# A program drawing in a real window on a virtual X display (Xvfb) whose X server goes
# away: it must end by itself, at once, with a failure status (Xlib's exit, or the
# signal of a write to the broken connection, as it meets it first). It hung before: Xlib ends the process from inside the SDL call that meets the broken
# connection, the teardown's own included, and the handlers at exit started the
# teardown again inside it. Skipped (exit 77) where Xvfb or xdotool is missing.
set -uo pipefail
zvb=$1
here="$(cd "$(dirname "$0")" && pwd)"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77
. "$here/find_window.sh"
work="$(mktemp -d)"
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

# A server of its own on a free display number, which it writes once it is ready.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
unset SDL_VIDEO_DRIVER

timeout -s KILL 60 "$zvb" "$here/lost_display.zvb" >"$work/out.txt" 2>&1 &
prog=$!
find_window "zvb lost display" >/dev/null || { echo "no window"; kill -9 $prog; cat "$work/out.txt"; exit 1; }
sleep 0.5
kill "$xvfb"
wait "$xvfb" 2>/dev/null
xvfb=""
wait $prog
status=$?
if [ $status = 0 ] || [ $status = 137 ]; then
  echo "the program ended with status $status (137: it hung and was stopped):"; cat "$work/out.txt"; exit 1
fi
echo "lost display test passed"
