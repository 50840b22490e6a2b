#!/usr/bin/env bash
# A program drawing in a real window on a virtual X display (on_xvfb.sh) whose X server
# goes away: it must end by itself, at once, with a failure status (Xlib's exit, or the
# signal of a write to the broken connection, as it meets it first). It hung before:
# Xlib ends the process from inside the SDL call that meets the broken connection, the
# teardown's own included, and the handlers at exit started the teardown again inside
# it. Skipped (exit 77) where Xvfb or xdotool is missing.
set -uo pipefail

if [ "${1:-}" = "--on-display" ]; then
  # Inside the virtual display: stops its server once the window is up.
  zvb="$2" work="$3"
  . "$(dirname "$0")/find_window.sh"
  timeout -s KILL 60 "$zvb" "$(dirname "$0")/lost_display.zvb" >"$work/out.txt" 2>&1 &
  prog=$!
  find_window "zvb lost display" >/dev/null || { echo "no window"; kill -9 $prog; exit 1; }
  sleep 0.5
  kill "$XVFB_PID"
  wait $prog
  echo $? >"$work/status"
  exit 0
fi

zvb=$1
here="$(cd "$(dirname "$0")" && pwd)"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$here/on_xvfb.sh" bash "$here/$(basename "$0")" --on-display "$zvb" "$work" || { cat "$work/out.txt"; exit 1; }
status=$(cat "$work/status")
if [ "$status" = 0 ] || [ "$status" = 137 ]; then
  echo "the program ended with status $status (137: it hung and was stopped):"; cat "$work/out.txt"; exit 1
fi
echo "lost display test passed"
