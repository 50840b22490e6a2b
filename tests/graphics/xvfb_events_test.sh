#!/usr/bin/env bash
# Input from a real X server (a virtual display, on_xvfb.sh, SDL's default renderer) to
# the ways a program waits for it, sent with xdotool and with the close request a window
# manager sends (close_button):
#   - the docs' game loop, which polls GFX.POLLEVENT at the start of each frame and then
#     draws for 6 ms: it gets every Space press and every click, then Escape;
#   - event handlers while the program waits in SLEEP: the key, the click and the close
#     request all arrive during the sleep;
#   - a frame loop that runs until its QUIT handler sets a flag: closed from outside, the
#     handler runs once, the loop ends before its next draw and the program ends cleanly;
#   - the docs' frame cycle, which reads no events: closed from outside, its CLS clears the
#     console and its next drawing fails, saying that the window was closed.
# Skipped (exit 77) where Xvfb or xdotool is missing.
#   xvfb_events_test.sh ZVB CLOSE_BUTTON
set -uo pipefail
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77
# The programs run in the scratch folder.
zvb=$(realpath "$1") close_button=$(realpath "$2")
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
presses=10

cat >"$work/loop.zvb" <<'ZVB'
SCREEN 320, 200, "events loop"
SPACES = 0
CLICKS = 0
DONE = FALSE
DO
  DO
    E$ = GFX.POLLEVENT()
    IF E$ = "NONE" THEN EXITDO
    IF E$ = "KEYDOWN:Space" THEN SPACES = SPACES + 1
    IF E$ = "MOUSEDOWN:1" THEN CLICKS = CLICKS + 1
    IF E$ = "KEYDOWN:Escape" OR E$ = "QUIT" THEN DONE = TRUE
  LOOP
  IF DONE THEN EXITDO
  CLS 0, 0, 0
  T = GFX.TICKS()
  DO WHILE GFX.TICKS() - T < 6
    CIRCLE 160, 100, 40
  LOOP
  SCREENFLIP
  GFX.DELAY 2
LOOP
PRINT "spaces "; SPACES; " clicks "; CLICKS
ZVB

cat >"$work/sleep.zvb" <<'ZVB'
KEYS = 0
CLICKS = 0
SUB ON_KEY(E)
  KEYS = KEYS + 1
END SUB
SUB ON_CLICK(E)
  CLICKS = CLICKS + 1
END SUB
SUB ON_QUIT(E)
  PRINT "keys "; KEYS; " clicks "; CLICKS; " quit"
  END
END SUB
ON "KEYDOWN" CALL ON_KEY
ON "MOUSEDOWN" CALL ON_CLICK
ON "QUIT" CALL ON_QUIT
SCREEN 320, 200, "events sleep"
CLS 0, 0, 80
SCREENFLIP
SLEEP 20000
PRINT "the sleep ended without the close"
ZVB

cat >"$work/handler.zvb" <<'ZVB'
CLOSED = FALSE
CALLS = 0
SUB BYE(E)
  CLOSED = TRUE
  CALLS = CALLS + 1
END SUB
ON "QUIT" CALL BYE
SCREEN 320, 200, "events handler loop"
DO
  CLS 0, 0, 0
  CIRCLE 160, 100, 40
  SCREENFLIP
  GFX.DELAY 10
LOOP UNTIL CLOSED
PRINT "handler ran "; CALLS
ZVB

cat >"$work/frame.zvb" <<'ZVB'
SCREEN 320, 200, "events frame"
FOR FRAME = 1 TO 100000
  CLS 0, 0, 0
  RECT FRAME MOD 300, 90, 20, 20, TRUE
  SCREENFLIP
  GFX.DELAY 10
NEXT
ZVB

cat >"$work/drive.sh" <<DRIVE
set -u
. "$here/find_window.sh"
export SDL_AUDIO_DRIVER=dummy NO_COLOR=1
cd "$work"
# start NAME: runs NAME.zvb in the background; window TITLE: the id of its window.
start() { timeout 60 "$zvb" "\$1.zvb" </dev/null >"\$1.out" 2>&1 & prog=\$!; }
window() { find_window "^events \$1\\\$" || { echo "no window \$1"; kill \$prog; exit 1; }; }
finish() { wait \$prog; echo "exit:\$?" >>"\$1.out"; }

start loop
win=\$(window loop) || exit 1
xdotool windowfocus --sync "\$win" 2>/dev/null || true
sleep 0.5
for _ in \$(seq $presses); do xdotool key space; sleep 0.05; done
xdotool mousemove --window "\$win" 100 100 click 1
sleep 0.1
xdotool click 1
sleep 0.2
xdotool key Escape
finish loop

start sleep
win=\$(window sleep) || exit 1
xdotool windowfocus --sync "\$win" 2>/dev/null || true
sleep 0.5
xdotool key a
xdotool mousemove --window "\$win" 100 100 click 1
sleep 0.3
"$close_button" "\$win"
finish sleep

start handler
win=\$(window "handler loop") || exit 1
sleep 0.5
"$close_button" "\$win"
finish handler

start frame
win=\$(window frame) || exit 1
sleep 0.5
"$close_button" "\$win"
finish frame
DRIVE
"$here/on_xvfb.sh" bash "$work/drive.sh" || { echo "the drive failed"; exit 1; }

. "$here/window_drive.sh"
fail=0
check loop "spaces $presses clicks 2
exit:0"
check sleep "keys 1 clicks 1 quit
exit:0"
check handler "handler ran 1
exit:0"
check frame "$(printf '\e[48;2;0;0;0m\e[2J\e[H')Error #99: RECT: the window was closed (call SCREEN to open a new one) at line 4
exit:1"
[ $fail = 0 ] && echo "every way of waiting got its input"
exit $fail
