#!/usr/bin/env bash
# A `kill` (SIGTERM) ends a program, whatever it is doing, while SDL's events run:
#   - a program hung with a window open (it no longer reads its events) ends by the
#     signal after a short grace time;
#   - so does one that waits with its window open and passes over the close: in SLEEP
#     (which keeps the close for a SCREENFLIP that never comes), or in a loop of INKEY$
#     or WAITKEY$ (which read it as the Escape key);
#   - a program that draws frames reads it as the window's quit event, goes on and ends
#     by itself;
#   - a program that only plays sound (SDL runs, no window reads the quit) ends by the
#     signal at once;
#   - a program that started sound before its window reads it as the window's quit event,
#     as the one that draws frames does.
# They run at once, on SDL's offscreen driver.
#   quit_signal_test.sh ZVB
set -uo pipefail
zvb=$1
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
export SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy

cat >"$work/hung.zvb" <<EOF
SCREEN 160, 100, "hung"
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
cat >"$work/sound.zvb" <<EOF
AUDIO.INIT
R = OS.EXEC("touch", ["$work/sound.ready"])
DO
  GFX.DELAY 10
LOOP
EOF

# NAME: runs the program, sends SIGTERM once it is ready, and writes its output, its
# exit status and the seconds it took after the signal to NAME.result. The signal goes
# to `timeout`, which passes it on to the program; in the foreground mode to the program
# alone, since otherwise it sends it to its whole process group as well, and the program
# gets it twice (a second one before a pump ends it, by design).
run() {
  local name=$1 prog start
  timeout --foreground -s KILL 30 "$zvb" "$work/$name.zvb" >"$work/$name.out" 2>&1 &
  prog=$!
  for _ in $(seq 300); do [ -e "$work/$name.ready" ] && break; sleep 0.05; done
  start=$(date +%s%N)
  kill -TERM $prog
  wait $prog
  local status=$?
  echo "$name status $status after $(( ($(date +%s%N) - start) / 1000000000 )) s" >"$work/$name.result"
}
for name in hung sleeping inkey waitkey drawing sound_first sound; do run $name & done
wait

failed=0
expect() {  # NAME STATUS MOST_SECONDS
  local line status seconds
  line=$(cat "$work/$1.result")
  read -r _ _ status _ seconds _ <<<"$line"
  if [ "$status" != "$2" ] || [ "$seconds" -gt "$3" ]; then
    echo "$1: expected status $2 within $3 s, got: $line"; cat "$work/$1.out"; failed=1
  fi
}
expect hung 143 10
expect sleeping 143 10
expect inkey 143 10
expect waitkey 143 10
expect drawing 0 10
expect sound_first 0 10
expect sound 143 1
expected="quit read
still running"
for name in drawing sound_first; do
  if [ "$(cat "$work/$name.out")" != "$expected" ]; then
    echo "$name printed:"; cat "$work/$name.out"; failed=1
  fi
done
[ $failed = 0 ] && echo "quit signal test passed"
exit $failed
