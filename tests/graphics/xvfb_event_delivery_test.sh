#!/usr/bin/env bash
# Who gets an event, with real input from a real X server (a virtual display, on_xvfb.sh,
# SDL's default renderer), where what a test can push into SDL's queue falls short: the
# pointer moving for seconds, xdotool's typing, clicks and taps, the window manager's
# close request (close_button) and signals:
#   - moving_close, moving_term: a MOUSEMOVE handler that sleeps 20 ms while the mouse
#     moves for 4 s, and a close request (or SIGTERM) once the handler has run for ten
#     motions, with more of them waiting (on a loaded machine the motions may begin late,
#     and a close before them would be timed from the pointer's first move): the QUIT handler
#     runs right after the handlers of the motions before it, motions that came after it
#     follow it, and the program ends by itself;
#   - waitkey_moving: the same handler beside a WAITKEY$, and the key "a" pressed after the
#     40th motion, among the others in one xdotool command: WAITKEY$ returns the key once
#     the handlers have heard the 40 motions before it (41 when the pointer enters the
#     window with the first, which SDL reports as a motion too), and none of those after it;
#   - keys_term: a KEYDOWN handler that sleeps 300 ms, keys typed before and after a
#     SIGTERM: QUIT comes between them, and the program ends by itself;
#   - gui_typed: letters typed into GUI.INPUT are not the next WAITKEY$'s key;
#   - gui_handlers: KEYDOWN and MOUSEDOWN handlers hear neither what is typed into a field
#     nor a click on a GUI button, and hear a key and a click the GUI does not take;
#   - gui_tap: one xdotool command that moves onto a GUI button and clicks (a tap) fires
#     the button, and GFX.POLLEVENT gives neither the press nor the release;
#   - poll_delay, poll_sleep, poll_vsync: a MOUSEDOWN handler beside the docs' polling
#     frame loop paced by GFX.DELAY, by SLEEP, or by SCREENFLIP with the renderer's vsync:
#     every click goes to the handler, none to the poll.
# Skipped (exit 77) where Xvfb or xdotool is missing.
#   xvfb_event_delivery_test.sh ZVB CLOSE_BUTTON
set -uo pipefail
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77
zvb=$(realpath "$1") close_button=$(realpath "$2")
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

# What every program shares: its window, and MARK, which tells the driver where it is
# (the file NAME.state).
common() {  # NAME
  cat <<ZVB
SCREEN 320, 200, "delivery $1"
SUB MARK(S\$)
  TXTWRITER "$1.state", S\$
END SUB
ZVB
}

# NAME: a MOUSEMOVE handler that sleeps; the program sleeps until the driver stops moving.
moving() {
  common "$1"
  cat <<'ZVB'
MOVES = 0
AFTER = 0
HEARD = FALSE
GAP = -1
LAST = 0
SUB MOVED(A)
  IF HEARD THEN
    AFTER = AFTER + 1
  ELSE
    MOVES = MOVES + 1
    IF MOVES = 10 THEN MARK "moving"
  END IF
  SLEEP 20
  LAST = GFX.TICKS()
END SUB
SUB BYE(A)
  GAP = GFX.TICKS() - LAST
  HEARD = TRUE
END SUB
ON "MOUSEMOVE" CALL MOVED
ON "QUIT" CALL BYE
ZVB
}
for name in moving_close moving_term; do
  { moving $name; cat <<ZVB; } >"$work/$name.zvb"
MARK "ready"
DO
  SLEEP 10
LOOP UNTIL FILE.EXISTS("$name.stopped")
PRINT "QUIT heard "; HEARD; ", after motions "; MOVES > 0; ", within 200 ms of them "; GAP >= 0 AND GAP < 200; ", motions after it "; AFTER > 0
ZVB
done

{ moving waitkey_moving; cat <<'ZVB'; } >"$work/waitkey_moving.zvb"
MARK "ready"
K$ = WAITKEY$
N = MOVES
DO
  SLEEP 10
LOOP UNTIL FILE.EXISTS("waitkey_moving.stopped")
PRINT "key "; K$; ", after the motions before it and none after "; N = 40 OR N = 41
ZVB

{ common keys_term; cat <<'ZVB'; } >"$work/keys_term.zvb"
ORDER$ = ""
SUB ON_KEY(A)
  ORDER$ = ORDER$ + A[0]["key"]
  SLEEP 300
END SUB
SUB BYE(A)
  ORDER$ = ORDER$ + " QUIT "
END SUB
ON "KEYDOWN" CALL ON_KEY
ON "QUIT" CALL BYE
MARK "ready"
DO
  SLEEP 10
LOOP UNTIL LEN(ORDER$) = 14
PRINT ORDER$
ZVB

# The GUI's panel: the top half of the window, with a field or a button.
{ common gui_typed; cat <<'ZVB'; } >"$work/gui_typed.zvb"
T$ = ""
F = 0
MARK "typing"
DO
  GUI.BEGIN "panel", 0, 0, 320, 100, 47
  IF F < 2 THEN GUI.SET_KEYBOARD_FOCUS
  T$ = GUI.INPUT("name", T$)
  GUI.END
  SCREENFLIP
  GFX.DELAY 16
  F = F + 1
LOOP UNTIL T$ = "hello"
SCREENFLIP
SCREENFLIP
MARK "title"
K$ = WAITKEY$
PRINT "typed "; T$; ", then the title's key "; K$
ZVB

{ common gui_handlers; cat <<'ZVB'; } >"$work/gui_handlers.zvb"
KEYS$ = ""
CLICKS = 0
PRESSED = 0
T$ = ""
SUB ON_KEY(A)
  KEYS$ = KEYS$ + A[0]["key"]
END SUB
SUB ON_CLICK(A)
  CLICKS = CLICKS + 1
END SUB
ON "KEYDOWN" CALL ON_KEY
ON "MOUSEDOWN" CALL ON_CLICK
F = 0
DO
  GUI.BEGIN "panel", 0, 0, 320, 100, 47
  IF F < 2 THEN GUI.SET_KEYBOARD_FOCUS
  T$ = GUI.INPUT("name", T$)
  IF GUI.BUTTON("Press", 120, 30) THEN PRESSED = PRESSED + 1
  R = GUI.ITEM_RECT()
  IF F = 3 THEN MARK "button " + STR$(INT((R[0] + R[2]) / 2)) + " " + STR$(INT((R[1] + R[3]) / 2))
  GUI.END
  SCREENFLIP
  GFX.DELAY 16
  F = F + 1
LOOP UNTIL FILE.EXISTS("gui_handlers.done")
PRINT "typed "; T$; ", pressed "; PRESSED; ", handlers heard keys "; KEYS$; " and "; CLICKS; " click"
ZVB

{ common gui_tap; cat <<'ZVB'; } >"$work/gui_tap.zvb"
PRESSED = 0
POLLED = 0
F = 0
AFTER = 0
E$ = GFX.POLLEVENT()
DO
  DO
    E$ = GFX.POLLEVENT()
    IF LEFT$(E$, 10) = "MOUSEDOWN:" OR LEFT$(E$, 8) = "MOUSEUP:" THEN POLLED = POLLED + 1
  LOOP UNTIL E$ = "NONE"
  GUI.BEGIN "panel", 0, 0, 320, 100, 47
  IF GUI.BUTTON("Press", 120, 30) THEN PRESSED = PRESSED + 1
  R = GUI.ITEM_RECT()
  IF F = 3 THEN MARK "button " + STR$(INT((R[0] + R[2]) / 2)) + " " + STR$(INT((R[1] + R[3]) / 2))
  GUI.END
  IF FILE.EXISTS("gui_tap.outside") THEN MARK "armed"
  SCREENFLIP
  GFX.DELAY 16
  F = F + 1
  IF PRESSED > 0 THEN AFTER = AFTER + 1
LOOP UNTIL AFTER = 10
PRINT "pressed "; PRESSED; ", polled "; POLLED
ZVB

# poll_WAIT: a MOUSEDOWN handler beside the docs' frame loop, which polls every event at
# the start of each frame.
for wait in delay sleep vsync; do
  case $wait in
    delay) pace="GFX.DELAY 16" ;;
    sleep) pace="SLEEP 16" ;;
    vsync) pace="" ;;
  esac
  { common poll_$wait; cat <<ZVB; } >"$work/poll_$wait.zvb"
HANDLED = 0
POLLED = 0
SUB ON_CLICK(A)
  HANDLED = HANDLED + 1
END SUB
ON "MOUSEDOWN" CALL ON_CLICK
MARK "ready"
DO
  DO
    E\$ = GFX.POLLEVENT()
    IF E\$ = "MOUSEDOWN:1" THEN POLLED = POLLED + 1
  LOOP UNTIL E\$ = "NONE"
  CLS 0, 0, 0
  CIRCLE 160, 100, 40
  SCREENFLIP
  $pace
LOOP UNTIL FILE.EXISTS("poll_$wait.done")
PRINT "handler "; HANDLED; ", poll "; POLLED
ZVB
done

cat >"$work/common.sh" <<COMMON
set -u
zvb="$zvb" window_prefix=delivery run_seconds=120
. "$here/window_drive.sh"
export SDL_AUDIO_DRIVER=dummy NO_COLOR=1
cd "$work"
# move NAME [N]: moves the pointer over the window's lower half 800 times, 5 ms apart
# (one xdotool, as fast as a mouse sends), pressing "a" after the Nth move, then marks
# NAME.stopped. Each move goes to a point of its own: each is one motion.
move() {
  local steps=() i
  for i in \$(seq 800); do
    steps+=(mousemove --window "\$win" \$((20 + i * 7 % 280)) \$((110 + i * 3 % 80)) sleep 0.005)
    [ "\$i" = "\${2:-}" ] && steps+=(key a)
  done
  xdotool "\${steps[@]}"
  touch "\$1.stopped"
}
COMMON

cat >"$work/moving.sh" <<DRIVE
. "$work/common.sh"
for by in close term; do
  start moving_\$by
  state moving_\$by ready
  focus moving_\$by
  move moving_\$by & mover=\$!
  state moving_\$by moving
  if [ \$by = close ]; then "$close_button" "\$win"; else kill -TERM \$prog; fi
  wait \$mover
  finish moving_\$by
done
start waitkey_moving
state waitkey_moving ready
focus waitkey_moving
move waitkey_moving 40
finish waitkey_moving
start keys_term
state keys_term ready
focus keys_term
xdotool key --delay 100 a b
kill -TERM \$prog
xdotool key --delay 100 c d e f g h
finish keys_term
DRIVE

cat >"$work/gui.sh" <<DRIVE
. "$work/common.sh"
start gui_typed
state gui_typed typing
focus gui_typed
sleep 0.3
xdotool type --delay 60 hello
state gui_typed title
sleep 0.5
xdotool key x
finish gui_typed

start gui_handlers
state gui_handlers 'button *'
focus gui_handlers
read -r _ bx by <gui_handlers.state
xdotool type --delay 60 hi
xdotool mousemove --window "\$win" \$bx \$by click 1
sleep 0.5
xdotool mousemove --window "\$win" 160 160 click 1
xdotool key z
sleep 0.5
touch gui_handlers.done
finish gui_handlers

start gui_tap
state gui_tap 'button *'
focus gui_tap
read -r _ bx by <gui_tap.state
xdotool mousemove --window "\$win" 160 160
touch gui_tap.outside
state gui_tap armed
xdotool mousemove --window "\$win" \$bx \$by click 1
finish gui_tap
DRIVE

cat >"$work/polling.sh" <<DRIVE
. "$work/common.sh"
for wait in delay sleep vsync; do
  if [ \$wait = vsync ]; then export SDL_RENDER_VSYNC=1; else unset SDL_RENDER_VSYNC; fi
  start poll_\$wait
  state poll_\$wait ready
  focus poll_\$wait
  xdotool mousemove --window "\$win" 160 150
  xdotool click --repeat 10 --delay 150 1
  sleep 0.5
  touch poll_\$wait.done
  finish poll_\$wait
done
DRIVE

"$here/on_xvfb.sh" bash "$work/moving.sh" & moving=$!
"$here/on_xvfb.sh" bash "$work/gui.sh" & gui=$!
"$here/on_xvfb.sh" bash "$work/polling.sh" || { echo "the polling drive failed"; exit 1; }
wait $moving || { echo "the moving drive failed"; exit 1; }
wait $gui || { echo "the GUI drive failed"; exit 1; }

. "$here/window_drive.sh"
fail=0
for by in close term; do
  check moving_$by "QUIT heard TRUE, after motions TRUE, within 200 ms of them TRUE, motions after it TRUE
exit:0"
done
check waitkey_moving "key A, after the motions before it and none after TRUE
exit:0"
check keys_term "AB QUIT CDEFGH
exit:0"
check gui_typed "typed hello, then the title's key X
exit:0"
check gui_handlers "typed hi, pressed 1, handlers heard keys Z and 1 click
exit:0"
check gui_tap "pressed 1, polled 0
exit:0"
for wait in delay sleep vsync; do
  check poll_$wait "handler 10, poll 0
exit:0"
done
[ $fail = 0 ] && echo "every event reached the reader the table names"
exit $fail
