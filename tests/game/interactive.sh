#!/usr/bin/env bash
# Plays veer in a real X window on a virtual display: Space starts a game, Space drops
# the first piece (whichever the clock-seeded generator dealt), captures of the window
# show the score changed by it, and Escape three times (pause, title, quit) ends with
# "done" and exit code 0. Two more runs are closed by a window-manager close request, on
# the title and in a game: each ends with exit code 0, writes nothing, and leaves the
# highscore file as it was. Skipped (77) without Xvfb, xdotool or ImageMagick's import.
set -euo pipefail
veer="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
close_request="${VEER_CLOSE_REQUEST:-}"
for tool in Xvfb xdotool import convert; do command -v "$tool" >/dev/null || exit 77; done
[ -x "$close_request" ] || { echo "close_button not built (VEER_CLOSE_REQUEST)"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A highscore table that the game only reads while nobody beats it.
mkdir -p "$work/tmp"
printf 'JON;12000\nABE;8400\nZED;5000\nQUI;1200\n---;0' >"$work/tmp/veer_high.txt"

cat >"$work/drive.sh" <<DRIVE
set -uo pipefail
export SDL_AUDIO_DRIVER=dummy
cd "$work"
. "$here/../graphics/find_window.sh"
# The game's window; without one the game is stopped and the run fails.
window() {
  find_window "VEER - Kippelei" && return 0
  echo "no window of the game; it printed:" >&2; cat "$work"/*.err >&2; kill -9 "\$1" 2>/dev/null; return 1
}
# The window's pixels, as a hash; fails once the window is gone.
look() { import -window "\$win" -depth 8 rgb:- 2>/dev/null | md5sum; }
# Waits until the game has shown N new frames: its night sky moves in every frame.
# Fails when it shows none for 60 s.
frames() {
  local last next seen=0 deadline=\$((SECONDS + 60))
  last=\$(look) || return 1
  while [ \$seen -lt "\$1" ]; do
    next=\$(look) || return 1
    if [ "\$next" != "\$last" ]; then
      seen=\$((seen + 1)) last=\$next
    elif [ \$SECONDS -ge \$deadline ]; then
      echo "the game showed no new frame for 60 s" >&2; return 1
    fi
  done
}
# A key press the game's polling sees, however slowly a loaded machine runs it: the key
# is held until the game has shown two new frames (it read the keys in a frame after the
# key went down), then let go until two more (so that the next press is a new one).
press() { xdotool keydown "\$1"; frames 2; xdotool keyup "\$1"; frames 2; }
# Waits for the game to end (at most 60 s, then it is stopped) and keeps its exit code.
finish() {
  local deadline=\$((SECONDS + 60))
  while kill -0 "\$1" 2>/dev/null && [ \$SECONDS -lt \$deadline ]; do sleep 0.1; done
  kill -9 "\$1" 2>/dev/null
  wait "\$1"
  echo \$? >"\$2"
}

"$veer" >"$work/play.out" 2>"$work/play.err" &
game=\$!
win=\$(window \$game) || exit 1
xdotool windowfocus --sync "\$win" || true
press space
import -window "\$win" "$work/started.png"
press space
import -window "\$win" "$work/dropped.png"
press Escape
press Escape
# The third Escape ends the game, window and all.
xdotool keydown Escape
finish \$game "$work/play.rc"
xdotool keyup Escape

# Closed on the title, then in a game.
for when in title game; do
  "$veer" >"$work/close_\$when.out" 2>"$work/close_\$when.err" &
  game=\$!
  win=\$(window \$game) || exit 1
  xdotool windowfocus --sync "\$win" || true
  if [ \$when = game ]; then press space; press Down; else frames 1; fi
  "$close_request" "\$win"
  finish \$game "$work/close_\$when.rc"
done
DRIVE
"$here/../graphics/on_xvfb.sh" bash "$work/drive.sh"

fail=0
check() {  # what, actual, expected
  if [ "$2" != "$3" ]; then echo "$1: got '$2', expected '$3'"; fail=1; fi
}
score_area() { convert "$1" -crop 160x22+60+638 +repage rgb:- | md5sum; }
check "exit code of the game" "$(cat "$work/play.rc")" 0
check "output of the game" "$(cat "$work/play.out")" done
[ "$(score_area "$work/started.png")" != "$(score_area "$work/dropped.png")" ] || {
  echo "the score did not change when the first piece was dropped"; fail=1; }
for when in title game; do
  check "exit code after the close request ($when)" "$(cat "$work/close_$when.rc")" 0
  check "output after the close request ($when)" "$(cat "$work/close_$when.out")" ""
  check "errors after the close request ($when)" "$(cat "$work/close_$when.err")" ""
done
check "the highscores after the closes" "$(cat "$work/tmp/veer_high.txt")" "$(printf 'JON;12000\nABE;8400\nZED;5000\nQUI;1200\n---;0')"
if [ "$fail" != 0 ]; then
  for f in "$work"/*.err; do echo "--- $f"; cat "$f"; done; exit 1
fi
echo "interactive test passed"
