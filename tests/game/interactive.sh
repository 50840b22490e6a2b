#!/usr/bin/env bash
# Plays veer in a real X window on a virtual display: Space starts a game, Space drops
# the first piece (a J from the unseeded generator) onto the bottom row, a capture of
# the window shows it, and Escape three times (pause, title, quit) ends with "done" and
# exit code 0. A second run is closed by a window-manager close request and ends with
# the runtime's message and exit code 1. Skipped (77) without Xvfb, xdotool or
# ImageMagick's import.
set -euo pipefail
veer="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
close_request="${VEER_CLOSE_REQUEST:-}"
for tool in Xvfb xdotool import convert; do command -v "$tool" >/dev/null || exit 77; done
[ -x "$close_request" ] || { echo "close_button not built (VEER_CLOSE_REQUEST)"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/drive.sh" <<DRIVE
set -uo pipefail
export SDL_AUDIO_DRIVER=dummy
cd "$work"
# A key held for a few frames, so that the game's polling sees it go down.
press() { xdotool keydown "\$1"; sleep 0.15; xdotool keyup "\$1"; sleep 0.25; }
. "$here/../graphics/find_window.sh"
# The game's window; without one the game is stopped and the run fails.
window() {
  find_window "VEER - Kippelei" && return 0
  echo "no window of the game; it printed:" >&2; cat "$work"/*.err >&2; kill -9 "\$1" 2>/dev/null; return 1
}
# Waits for the game to end (at most 20 s, then it is stopped) and keeps its exit code.
finish() {
  for _ in \$(seq 200); do kill -0 "\$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "\$1" 2>/dev/null
  wait "\$1"
  echo \$? >"\$2"
}

"$veer" >"$work/play.out" 2>"$work/play.err" &
game=\$!
win=\$(window \$game) || exit 1
xdotool windowfocus --sync "\$win" || true
sleep 1
press space
sleep 0.3
press space
sleep 2
import -window "\$win" "$work/capture.png"
press Escape
press Escape
press Escape
finish \$game "$work/play.rc"

"$veer" >"$work/close.out" 2>"$work/close.err" &
game=\$!
win=\$(window \$game) || exit 1
sleep 1
"$close_request" "\$win"
finish \$game "$work/close.rc"
DRIVE
"$here/../graphics/on_xvfb.sh" bash "$work/drive.sh"

fail=0
check() {  # what, actual, expected
  if [ "$2" != "$3" ]; then echo "$1: got '$2', expected '$3'"; fail=1; fi
}
pixel() { convert "$work/capture.png" -format "%[pixel:p{$1,$2}]" info: | sed 's/^srgba\?(\([0-9]*,[0-9]*,[0-9]*\).*/\1/'; }
check "exit code of the game" "$(cat "$work/play.rc")" 0
check "output of the game" "$(cat "$work/play.out")" done
check "the dropped J at cell (14,4)" "$(pixel 312 602)" "80,120,230"
check "exit code after the close request" "$(cat "$work/close.rc")" 1
check "message after the close request" "$(tail -1 "$work/close.err")" \
  "Unhandled exception: RECT: no screen (call SCREEN first)"
if [ "$fail" != 0 ]; then
  echo "--- game stderr"; cat "$work/play.err"; echo "--- close stderr"; cat "$work/close.err"; exit 1
fi
echo "interactive test passed"
