#!/usr/bin/env bash
# Real input from a real X server (a virtual display, on_xvfb.sh, SDL's default
# renderer) to programs that switch between ways of reading it: 20 keys typed 12 ms
# apart by xdotool, then the window manager's close request (close_button), must each
# reach one reader once, in order, "QUIT" last:
#   - pause: a game polls GFX.POLLEVENT, Space opens a pause screen that draws frames
#     until INKEY$ gives Space, then the game polls on;
#   - waitkey: a program that has polled sleeps, a key comes, WAITKEY$ reads it, then the
#     program polls;
#   - title: a WAITKEY$ title, then a polling game;
#   - both: handlers for KEYDOWN and QUIT beside a polling game loop;
#   - nested: a KEYDOWN handler that sleeps 100 ms, in a program that sleeps: it never
#     nests, and takes the keys in the order they were typed.
# And a close request, and a Ctrl+C (SIGINT), while WAITKEY$ or an INKEY$ loop waits on a
# title: both reach the polling loop after it as "QUIT" in its first frame and the QUIT
# handler at once, and the program ends by itself with status 0.
# Skipped (exit 77) where Xvfb or xdotool is missing.
#   xvfb_event_switches_test.sh ZVB CLOSE_BUTTON
set -uo pipefail
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77
zvb=$(realpath "$1") close_button=$(realpath "$2")
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

# What every program shares: MARK tells the driver where the program is (the file
# NAME.state), FRAME draws for 20 ms and flips, SEEN$ collects what each reader got,
# NEXT_KEY$ polls.
common() {  # NAME
  cat <<ZVB
SCREEN 320, 200, "switches $1"
SEEN\$ = ""
SUB MARK(S\$)
  TXTWRITER "$1.state", S\$
END SUB
SUB FRAME()
  CLS 0, 0, 0
  T = GFX.TICKS()
  DO WHILE GFX.TICKS() - T < 20
    CIRCLE 160, 100, 40
  LOOP
  SCREENFLIP
END SUB
' The key of a polled event, "" for other events.
FUNCTION KEY_OF\$(E\$)
  IF LEFT\$(E\$, 8) = "KEYDOWN:" THEN RETURN MID\$(E\$, 8)
  RETURN ""
END FUNCTION
' The key of the next key press polled, "" once no event is left; "QUIT" ends the program.
FUNCTION NEXT_KEY\$()
  DO
    E\$ = GFX.POLLEVENT()
    IF E\$ = "NONE" THEN RETURN ""
    IF E\$ = "QUIT" THEN
      PRINT SEEN\$; " QUIT"
      END
    END IF
    IF KEY_OF\$(E\$) <> "" THEN RETURN KEY_OF\$(E\$)
  LOOP
END FUNCTION
ZVB
}

{ common pause; cat <<'ZVB'; } >"$work/pause.zvb"
MARK "playing"
DO
  DO
    K$ = NEXT_KEY$()
    IF K$ = "" THEN EXITDO
    IF K$ = "Space" THEN
      SEEN$ = SEEN$ + " pause"
      MARK "paused"
      DO
        FRAME
        K$ = INKEY$
        IF K$ <> "" THEN SEEN$ = SEEN$ + " inkey:" + K$
      LOOP UNTIL K$ = "Space"
      MARK "playing again"
    ELSE
      SEEN$ = SEEN$ + " " + K$
    END IF
  LOOP
  FRAME
LOOP
ZVB

{ common waitkey; cat <<'ZVB'; } >"$work/waitkey.zvb"
E$ = GFX.POLLEVENT()
MARK "sleeping"
DO
  SLEEP 20
LOOP UNTIL FILE.EXISTS("typed")
SEEN$ = " waitkey:" + WAITKEY$
MARK "polling"
DO
  DO
    K$ = NEXT_KEY$()
    IF K$ = "" THEN EXITDO
    SEEN$ = SEEN$ + " " + K$
  LOOP
  FRAME
LOOP
ZVB

# title_NAME: a title that waits with WAITKEY$, or with INKEY$ between frames, then a
# game that polls; the QUIT handler and the poll each note the frame they heard it in.
title() {  # NAME WAIT
  common "$1"
  cat <<ZVB
FRAMES = 0
SUB BYE(A)
  SEEN\$ = SEEN\$ + " handler(" + STR\$(FRAMES) + ")"
END SUB
ON "QUIT" CALL BYE
MARK "title"
$2
SEEN\$ = SEEN\$ + " title:" + STR\$(ASC(K\$))
MARK "game"
QUITTING = FALSE
DO
  FRAMES = FRAMES + 1
  DO
    E\$ = GFX.POLLEVENT()
    IF E\$ = "NONE" THEN EXITDO
    IF E\$ = "QUIT" THEN
      SEEN\$ = SEEN\$ + " QUIT(" + STR\$(FRAMES) + ")"
      QUITTING = TRUE
    ELSEIF KEY_OF\$(E\$) <> "" THEN
      SEEN\$ = SEEN\$ + " " + KEY_OF\$(E\$)
    END IF
  LOOP
  IF QUITTING THEN EXITDO
  FRAME
LOOP
GFX.CLOSE
PRINT SEEN\$
ZVB
}
title title 'K$ = WAITKEY$' >"$work/title.zvb"
for way in waitkey inkey; do
  wait='K$ = WAITKEY$'
  [ $way = inkey ] && wait=$'DO\n  FRAME\n  K$ = INKEY$\nLOOP UNTIL K$ <> ""'
  for by in close sigint; do title "${way}_$by" "$wait" >"$work/${way}_$by.zvb"; done
done

# Each reader keeps its own notes: a handler runs between any two instructions.
{ common both; cat <<'ZVB'; } >"$work/both.zvb"
HANDLED$ = ""
POLLED$ = ""
HANDLER_QUIT = -1
SUB ON_KEY(A)
  HANDLED$ = HANDLED$ + A[0]["key"]
END SUB
SUB BYE(A)
  HANDLER_QUIT = LEN(HANDLED$)
END SUB
ON "KEYDOWN" CALL ON_KEY
ON "QUIT" CALL BYE
MARK "playing"
DO
  DO
    E$ = GFX.POLLEVENT()
    IF E$ = "NONE" THEN EXITDO
    IF E$ = "QUIT" THEN
      PRINT "handler "; HANDLED$
      PRINT "poll "; POLLED$
      PRINT "QUIT by the handler after its "; HANDLER_QUIT; ", by the poll after "; LEN(HANDLED$ + POLLED$)
      END
    END IF
    K$ = KEY_OF$(E$)
    IF K$ <> "" THEN POLLED$ = POLLED$ + K$
  LOOP
  FRAME
LOOP
ZVB

{ common nested; cat <<'ZVB'; } >"$work/nested.zvb"
DEPTH = 0
DEEPEST = 0
ORDER$ = ""
SUB ON_KEY(A)
  DEPTH = DEPTH + 1
  IF DEPTH > DEEPEST THEN DEEPEST = DEPTH
  ORDER$ = ORDER$ + A[0]["key"]
  SLEEP 100
  DEPTH = DEPTH - 1
END SUB
SUB BYE(A)
  PRINT ORDER$; ", deepest "; DEEPEST
  END
END SUB
ON "KEYDOWN" CALL ON_KEY
ON "QUIT" CALL BYE
MARK "sleeping"
DO
  SLEEP 10
LOOP
ZVB

# Three drives, each on a display of its own, run at once.
cat >"$work/common.sh" <<COMMON
set -u
zvb="$zvb" window_prefix=switches run_seconds=60
. "$here/window_drive.sh"
export SDL_AUDIO_DRIVER=dummy NO_COLOR=1
cd "$work"
keys() { xdotool key --delay 12 "\$@"; }
COMMON

cat >"$work/typing.sh" <<DRIVE
. "$work/common.sh"
start pause
state pause playing
focus pause
keys a b c d e f g h i j space
state pause paused
keys space
state pause "playing again"
keys k l m n o p q r s t
"$close_button" "\$win"
finish pause

start waitkey
state waitkey sleeping
focus waitkey
keys a
touch typed
state waitkey polling
keys b c d e f g h i j k l m n o p q r s t
"$close_button" "\$win"
finish waitkey

start title
state title title
focus title
keys a
state title game
keys b c d e f g h i j k l m n o p q r s t
"$close_button" "\$win"
finish title
DRIVE

cat >"$work/handlers.sh" <<DRIVE
. "$work/common.sh"
start both
state both playing
focus both
keys a b c d e f g h i j k l m n o p q r s t
"$close_button" "\$win"
finish both

start nested
state nested sleeping
focus nested
keys a b c d e f g h i j k l m n o p q r s t
"$close_button" "\$win"
finish nested
DRIVE

cat >"$work/closing.sh" <<DRIVE
. "$work/common.sh"
for way in waitkey inkey; do
  start \${way}_close
  state \${way}_close title
  focus \${way}_close
  "$close_button" "\$win"
  finish \${way}_close
  start \${way}_sigint
  state \${way}_sigint title
  kill -INT \$prog
  finish \${way}_sigint
done
DRIVE
"$here/on_xvfb.sh" bash "$work/typing.sh" & typing=$!
"$here/on_xvfb.sh" bash "$work/handlers.sh" & handlers=$!
"$here/on_xvfb.sh" bash "$work/closing.sh" || { echo "the closing drive failed"; exit 1; }
wait $typing || { echo "the typing drive failed"; exit 1; }
wait $handlers || { echo "the handlers' drive failed"; exit 1; }

. "$here/window_drive.sh"
fail=0
check pause " A B C D E F G H I J pause inkey:Space K L M N O P Q R S T QUIT
exit:0"
check waitkey " waitkey:A B C D E F G H I J K L M N O P Q R S T QUIT
exit:0"
# The close came while the game drew: the SCREENFLIP or the poll that took it told the
# handler at once, which has no other events, and the poll got "QUIT" after every key.
[ "$(grep -o handler "$work/title.out")" = handler ] || { echo "title: the handler did not hear QUIT once"; fail=1; }
sed -i 's/ handler([0-9]*)//; s/([0-9]*)//' "$work/title.out"
check title " title:65 B C D E F G H I J K L M N O P Q R S T QUIT
exit:0"
for way in waitkey inkey; do
  for by in close sigint; do
    check ${way}_$by " handler(0) title:27 QUIT(1)
exit:0"
  done
done
# The keys each went to whichever read first: every one to one reader once, each reader's
# in order, and QUIT after all of them.
sorted() { fold -w1 | sort | tr -d '\n'; }
reader() { sed -n "s/^$1 //p" "$work/both.out"; }
handled=$(reader handler) polled=$(reader poll)
if [ "$(echo "$handled$polled" | sorted)" != ABCDEFGHIJKLMNOPQRST ] ||
   [ "$(echo "$handled" | sorted)" != "$handled" ] || [ "$(echo "$polled" | sorted)" != "$polled" ] ||
   [ "$(tail -n 2 "$work/both.out")" != "QUIT by the handler after its ${#handled}, by the poll after 20
exit:0" ]; then
  echo "both: got"; cat "$work/both.out"; fail=1
fi
check nested "ABCDEFGHIJKLMNOPQRST, deepest 1
exit:0"
[ $fail = 0 ] && echo "every key reached one reader once, in order"
exit $fail
