#!/usr/bin/env bash
# A `kill` (SIGTERM) ends a program, whatever it is doing, while SDL's events run:
#   - a program hung with a window open (it no longer reads its events) ends by the
#     signal after a short grace time, with all it printed written, an unended line too;
#   - so does one that waits with its window open and passes over the close: in SLEEP
#     (which keeps the close for a SCREENFLIP that never comes), or in a loop of INKEY$
#     or WAITKEY$ (which read it as the Escape key);
#   - a program that draws frames reads it as the window's quit event, goes on and ends
#     by itself;
#   - a program that only plays sound (SDL runs, no window reads the quit) ends by the
#     signal at once;
#   - a program that started sound before its window reads it as the window's quit event,
#     as the one that draws frames does;
#   - a program that reads the quit as Escape (WAITKEY$ or INKEY$ on a title) and then
#     closes its window and polls a new one every frame, or opens the new one over it, or
#     hears nothing more in a game with a QUIT handler, has heard it: it is not ended, and
#     prints its last line (SIGINT and SIGTERM); so has one that reads it as Escape, closes
#     its window and works on for longer than the grace (its save);
#   - a loop that reads no events and draws (the docs' frame cycle, a CLS loop, an INKEY$
#     loop that passes over the Escape): the SCREENFLIP that closes the window on the
#     signal is no hearing of it, and the next drawing (or clear) ends the program by the
#     signal at once (SIGINT and SIGTERM), with what it printed and nothing else: no error
#     report, no clearing of the console.
# They run at once, on SDL's offscreen driver.
#   quit_signal_test.sh ZVB
set -uo pipefail
zvb=$1
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
export SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy

cat >"$work/hung.zvb" <<EOF
SCREEN 160, 100, "hung"
PRINT "hung"
PRINT "with its line unended";
R = OS.EXEC("touch", ["$work/hung.ready"])
DO
  GFX.DELAY 10
LOOP
EOF
# NAME STATEMENT: a program that waits in a loop of the statement.
waiting() {
  cat >"$work/$1.zvb" <<EOF
SCREEN 160, 100, "$1"
SCREENFLIP
R = OS.EXEC("touch", ["$work/$1.ready"])
DO
  $2
LOOP
EOF
}
waiting sleeping 'SLEEP 100'
waiting inkey $'K$ = INKEY$\n  GFX.DELAY 5'
waiting waitkey 'K$ = WAITKEY$'
cat >"$work/drawing.zvb" <<EOF
SCREEN 160, 100, "drawing"
R = OS.EXEC("touch", ["$work/drawing.ready"])
T = GFX.TICKS()
DO WHILE GFX.TICKS() - T < 20000
  SCREENFLIP
  GFX.DELAY 5
  IF GFX.POLLEVENT() = "QUIT" THEN EXITDO
LOOP
PRINT "quit read"
GFX.DELAY 2500
PRINT "still running"
EOF
{ echo SOUND.INIT; sed 's/drawing/sound_first/g' "$work/drawing.zvb"; } >"$work/sound_first.zvb"
# WAY_SIG: a title that waits with WAY, then a new window whose game polls every frame for
# 3 s, and prints its last line.
title() {  # NAME WAIT NEXT
  cat >"$work/$1.zvb" <<EOF
SUB BYE(A)
  PRINT "QUIT handler"
END SUB
SCREEN 160, 100, "title"
SCREENFLIP
R = OS.EXEC("touch", ["$work/$1.ready"])
$2
PRINT "title:"; ASC(K\$)
$3
T = GFX.TICKS()
DO
  DO
    E\$ = GFX.POLLEVENT()
  LOOP UNTIL E\$ = "NONE"
  CLS 0, 0, 0
  SCREENFLIP
  GFX.DELAY 16
LOOP UNTIL GFX.TICKS() - T > 3000
PRINT "game over"
EOF
}
inkey_title=$'DO\n  K$ = INKEY$\n  GFX.DELAY 5\nLOOP UNTIL K$ <> ""'
for sig in INT TERM; do
  title waitkey_$sig 'K$ = WAITKEY$' $'GFX.CLOSE\nSCREEN 160, 100, "game"'
  title inkey_$sig "$inkey_title" $'GFX.CLOSE\nSCREEN 160, 100, "game"'
  title over_$sig 'K$ = WAITKEY$' 'SCREEN 160, 100, "game"'
  title handler_$sig 'K$ = WAITKEY$' $'GFX.CLOSE\nSCREEN 160, 100, "game"\nON "QUIT" CALL BYE'
done
# NAME LOOP: a loop that draws and reads no events but, at most, a key.
drawing_loop() {
  cat >"$work/$1.zvb" <<EOF
SCREEN 160, 100, "$1"
PRINT "start"
PRINT "unended";
R = OS.EXEC("touch", ["$work/$1.ready"])
$2
EOF
}
for sig in INT TERM; do
  drawing_loop frame_$sig $'FOR FRAME = 1 TO 30000\n  CLS 0, 0, 0\n  DRAWCOLOR 80, 200, 255\n  RECT FRAME MOD 140, 40, 20, 20, TRUE\n  SCREENFLIP\n  GFX.DELAY 10\nNEXT'
  drawing_loop cls_$sig $'DO\n  CLS\n  SCREENFLIP\n  GFX.DELAY 10\nLOOP'
  drawing_loop inkey_draws_$sig $'DO\n  K$ = INKEY$\n  CLS 0, 0, 0\n  RECT 10, 10, 20, 20, TRUE\n  SCREENFLIP\n  GFX.DELAY 10\nLOOP UNTIL K$ = "q"'
done
cat >"$work/escape_save.zvb" <<EOF
SCREEN 160, 100, "saving"
SCREENFLIP
R = OS.EXEC("touch", ["$work/escape_save.ready"])
K\$ = WAITKEY$
GFX.CLOSE
T = NOW()
N = 0
DO
  TXTWRITER "$work/save.txt", STR\$(N)
  N = N + 1
LOOP UNTIL NOW() - T > 3
PRINT "saved"
EOF
# Without a window the signal ends the program at once: it runs no more after it, which
# its heartbeat shows whatever the machine's load (a process that is not given the
# processor writes nothing, and the signal comes first when it is).
cat >"$work/sound.zvb" <<EOF
AUDIO.INIT
R = OS.EXEC("touch", ["$work/sound.ready"])
DO
  TXTWRITER "$work/sound.beat", STR\$(NOW())
  GFX.DELAY 10
LOOP
EOF

# NAME [SIGNAL]: runs the program, sends it SIGTERM (or SIGNAL) once it is ready, and
# writes its standard output and error, its exit status and the seconds it took after the
# signal to NAME.out, NAME.err and NAME.result, and when the signal had been sent to
# NAME.signalled. The signal goes to zvb itself, the child of `timeout`, as a terminal or
# a `kill` sends it: not through `timeout`, which could be given the processor only after
# the program ran on (in the foreground mode, so that zvb is its child and has no group of
# its own to get the signal twice from).
run() {
  local name=$1 sig=${2:-TERM} prog start target
  timeout --foreground -s KILL 60 "$zvb" "$work/$name.zvb" >"$work/$name.out" 2>"$work/$name.err" &
  prog=$!
  for _ in $(seq 1200); do [ -e "$work/$name.ready" ] && break; sleep 0.05; done
  target=$(pgrep -P $prog | head -1)
  start=$(date +%s%N)
  kill -$sig ${target:-$prog}
  date +%s%N >"$work/$name.signalled"
  wait $prog
  local status=$?
  echo "$name status $status after $(( ($(date +%s%N) - start) / 1000000000 )) s" >"$work/$name.result"
}
for name in hung sleeping inkey waitkey drawing sound_first sound escape_save; do run $name & done
for sig in INT TERM; do
  for way in waitkey inkey over handler; do run ${way}_$sig $sig & done
done
wait
# Drawing loops, after the others: a machine that runs them beside all those may not give
# each its frames in time.
for sig in INT TERM; do
  for loop in frame cls inkey_draws; do run ${loop}_$sig $sig & done
done
wait

failed=0
expect() {  # NAME STATUS MOST_SECONDS
  local line status seconds
  line=$(cat "$work/$1.result")
  read -r _ _ status _ seconds _ <<<"$line"
  if [ "$status" != "$2" ] || [ "$seconds" -gt "$3" ]; then
    echo "$1: expected status $2 within $3 s, got: $line"; cat "$work/$1.out" "$work/$1.err"; failed=1
  fi
}
expect hung 143 30
# Ended by the grace, it loses nothing it printed, its unended last line included.
[ "$(cat "$work/hung.out")" = $'hung\nwith its line unended' ] || { echo "hung printed:"; cat "$work/hung.out"; failed=1; }
expect sleeping 143 30
expect inkey 143 30
expect waitkey 143 30
expect drawing 0 30
expect sound_first 0 30
expect sound 143 30
# Its last beat came before the signal had been sent, or with it (one written as it was
# sent): on a loaded machine the `kill` may itself run long after the test decided to send it.
if ! awk -v beat="$(cat "$work/sound.beat")" -v sent="$(cat "$work/sound.signalled")" \
    'BEGIN { exit !(beat < sent / 1e9 + 0.5) }'; then
  echo "sound ran on after the signal: beat $(cat "$work/sound.beat"), signal $(cat "$work/sound.signalled")"
  failed=1
fi
expected="quit read
still running"
for name in drawing sound_first; do
  if [ "$(cat "$work/$name.out")" != "$expected" ]; then
    echo "$name printed:"; cat "$work/$name.out"; failed=1
  fi
done
printed() {  # NAME OUTPUT
  if [ "$(cat "$work/$1.out")" != "$2" ]; then echo "$1 printed:"; cat "$work/$1.out" "$work/$1.err"; failed=1; fi
}
expect escape_save 0 30
printed escape_save saved
for sig in INT TERM; do
  for way in waitkey inkey over handler; do
    expect ${way}_$sig 0 30
    printed ${way}_$sig "title:27
game over"
  done
done
for sig in INT TERM; do
  for loop in frame cls inkey_draws; do
    expect ${loop}_$sig $([ $sig = INT ] && echo 130 || echo 143) 30
    printed ${loop}_$sig $'start\nunended'
    [ -s "$work/${loop}_$sig.err" ] && { echo "${loop}_$sig wrote:"; cat "$work/${loop}_$sig.err"; failed=1; }
  done
done
[ $failed = 0 ] && echo "quit signal test passed"
exit $failed
