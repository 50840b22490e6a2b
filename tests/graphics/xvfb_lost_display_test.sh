#!/usr/bin/env bash
# A program in a real window on a virtual X display (on_xvfb.sh) whose X server goes
# away: it must end by itself, at once, with Xlib's exit status (1) or the signal of a
# write to the broken connection (SIGPIPE), as it meets either first; not hang, not
# crash. Once drawing frames, and three times typed into: a GUI text field takes
# characters the keymap lacks, which xdotool types by binding a spare key for each, so
# keymap changes and key presses are still queued and recorded when the server goes.
# It hung before: Xlib ends the process from inside the SDL call that meets the broken
# connection, the teardown's own included, and the handlers at exit started the
# teardown again inside it; then the recording of key presses ended the process from
# its own thread at the same time; and a keymap change still queued was read from the
# lost connection on the way out (SIGSEGV). Skipped (exit 77) where Xvfb or xdotool is
# missing.
set -uo pipefail

if [ "${1:-}" = "--on-display" ]; then
  # Inside the virtual display: stops its server once the window is up (and typed into).
  zvb="$2" work="$3" program="$4" typed="${5:-}"
  . "$(dirname "$0")/find_window.sh"
  timeout -s KILL 60 "$zvb" "$(dirname "$0")/$program" >"$work/out.txt" 2>&1 &
  prog=$!
  win=$(find_window "zvb lost display") || { echo "no window"; kill -9 $prog; exit 1; }
  if [ -n "$typed" ]; then
    xdotool windowfocus --sync "$win"
    xdotool type --delay 1 "$typed" >/dev/null 2>&1 &
    sleep 0.3
  else
    sleep 0.5
  fi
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
typed='éñüßçàèìòù日本語テキストΩΨΦ😀éabcdefghéñüßçàèìòù日本語テキストΩΨΦ😀é'
for run in drawing typed typed typed; do
  if [ $run = drawing ]; then args=(lost_display.zvb); else args=(lost_display_typing.zvb "$typed"); fi
  "$here/on_xvfb.sh" bash "$here/$(basename "$0")" --on-display "$zvb" "$work" "${args[@]}" ||
    { cat "$work/out.txt"; exit 1; }
  status=$(cat "$work/status")
  if [ "$status" != 1 ] && [ "$status" != 141 ]; then
    echo "$run: the program ended with status $status (137: it hung and was stopped; 139: it crashed):"
    cat "$work/out.txt"; exit 1
  fi
done
echo "lost display test passed"
