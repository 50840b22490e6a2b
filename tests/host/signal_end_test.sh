#!/usr/bin/env bash
# Ctrl+C (SIGINT), a kill (SIGTERM), a closed terminal (SIGHUP) and Ctrl+\ (SIGQUIT) end a
# program with the signal's status, and only once everything it printed has been written,
# its unended last line too, with output to a file: without a window a busy loop, a
# GFX.DELAY loop and INPUT waiting on a pipe, and with a window (where SIGINT and SIGTERM
# are its close, graphics/quit_signal_test.sh) SIGHUP and SIGQUIT in a polling loop, a
# loop with a QUIT handler and the docs' frame cycle. And with output to a pipe: a window
# program whose pipe nobody reads is ended by SIGTERM (where it lived on until SIGKILL),
# and one printing into a pipe that its reader empties slowly loses no byte of its lines.
# They run at once, on SDL's offscreen driver.
#   signal_end_test.sh ZVB
set -uo pipefail
zvb=$1
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
export SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy NO_COLOR=1

# NAME WINDOW LOOP: prints a line and an unended one, marks itself ready and runs LOOP.
program() {
  { [ "$2" = window ] && echo 'SCREEN 160, 100, "signalled"'
    echo 'PRINT "start"'
    echo 'PRINT "unended";'
    echo "R = OS.EXEC(\"touch\", [\"$work/\" + GETENV\$(\"READY\")])"
    printf '%s\n' "$3"; } >"$work/$1.zvb"
}
program busy none $'DO\n  N = N + 1\nLOOP'
program delay none $'DO\n  GFX.DELAY 10\nLOOP'
program input none $'INPUT A$\nPRINT "read "; A$'
program poll window $'DO\n  DO\n    E$ = GFX.POLLEVENT()\n    IF E$ = "QUIT" THEN QUITTING = TRUE\n  LOOP UNTIL E$ = "NONE"\n  IF QUITTING THEN EXITDO\n  CLS 0, 0, 0\n  RECT 10, 10, 20, 20, TRUE\n  SCREENFLIP\n  GFX.DELAY 10\nLOOP\nPRINT " heard"'
program handlers window $'CLOSED = FALSE\nSUB BYE(A)\n  CLOSED = TRUE\nEND SUB\nSUB KEY(A)\nEND SUB\nON "QUIT" CALL BYE\nON "KEYDOWN" CALL KEY\nDO\n  CLS 0, 0, 0\n  CIRCLE 80, 50, 20\n  SCREENFLIP\n  GFX.DELAY 10\nLOOP UNTIL CLOSED\nPRINT " heard"'
program frame window $'FOR FRAME = 1 TO 30000\n  CLS 0, 0, 0\n  DRAWCOLOR 80, 200, 255\n  RECT FRAME MOD 140, 40, 20, 20, TRUE\n  SCREENFLIP\n  GFX.DELAY 10\nNEXT'

# NAME SIGNAL: runs NAME.zvb with standard output to a file and standard input a pipe
# that stays open, sends SIGNAL once it is ready, and notes its status. The signal goes
# to zvb itself, the child of `timeout` (which hands it the signals' default actions),
# as a terminal or a `kill` sends it.
run() {
  local name=$1 sig=$2 prog target holder
  mkfifo "$work/$name.$sig.in"
  sleep 60 >"$work/$name.$sig.in" &
  holder=$!
  READY="$name.$sig.ready" timeout --foreground -s KILL 60 "$zvb" "$work/$name.zvb" \
    <"$work/$name.$sig.in" >"$work/$name.$sig.out" 2>"$work/$name.$sig.err" &
  prog=$!
  for _ in $(seq 1200); do [ -e "$work/$name.$sig.ready" ] && break; sleep 0.05; done
  target=$(pgrep -P $prog | head -1)
  kill -$sig ${target:-$prog}
  wait $prog
  echo $? >"$work/$name.$sig.status"
  kill $holder
}
for name in busy delay input; do
  for sig in INT TERM HUP QUIT; do run $name $sig & done
done
for name in poll handlers frame; do
  for sig in HUP QUIT; do run $name $sig & done
done
wait

# A window program whose output pipe nobody reads: SIGTERM ends it (the grace, then no
# more than a short wait for the reader), NAME.seconds after the signal.
cat >"$work/full_pipe.zvb" <<EOF
SCREEN 160, 100, "full pipe"
L\$ = "$(printf 'x%.0s' $(seq 99))"
FOR I = 1 TO 660
  PRINT L\$
NEXT
R = OS.EXEC("touch", ["$work/full_pipe.ready"])
DO
  N = N + 1
LOOP
EOF
# A window program printing numbered lines on and on, never reading its events.
cat >"$work/printing.zvb" <<EOF
SCREEN 160, 100, "printing"
R = OS.EXEC("touch", ["$work/printing.ready"])
DO
  N = N + 1
  PRINT "line "; N
LOOP
EOF
# NAME READER: runs NAME.zvb into a pipe that READER reads, sends SIGTERM once it is
# ready (and the reader, unless it never reads, has begun to read) and notes its status and the seconds it lived after the signal; then waits for
# the reader to have read to the end (one that never reads is ended).
run_piped() {
  local name=$1 prog target start reader
  mkfifo "$work/$name.pipe"
  $2 <"$work/$name.pipe" >"$work/$name.read" &
  reader=$!
  timeout --foreground -s KILL 60 "$zvb" "$work/$name.zvb" >"$work/$name.pipe" 2>"$work/$name.err" &
  prog=$!
  for _ in $(seq 1200); do
    [ -e "$work/$name.ready" ] && { [ "$2" = never_reads ] || [ -s "$work/$name.read" ]; } && break
    sleep 0.05
  done
  target=$(pgrep -P $prog | head -1)
  start=$(date +%s%N)
  kill -TERM ${target:-$prog}
  wait $prog
  echo "$? $(( ($(date +%s%N) - start) / 1000000000 ))" >"$work/$name.status"
  [ "$2" = never_reads ] && kill $reader
  wait $reader
}
# Takes 4 KB every 50 ms.
slow_reader() {
  python3 -c 'import os, sys, time
while True:
    b = os.read(0, 4096)
    if not b: break
    sys.stdout.buffer.write(b)
    sys.stdout.flush()
    time.sleep(0.05)'
}
never_reads() { exec sleep 60; }
run_piped full_pipe never_reads &
run_piped printing slow_reader &
wait

failed=0
number() { case $1 in INT) echo 2 ;; TERM) echo 15 ;; HUP) echo 1 ;; QUIT) echo 3 ;; esac; }
for name in busy delay input poll handlers frame; do
  for sig in INT TERM HUP QUIT; do
    [ -e "$work/$name.$sig.status" ] || continue
    status=$((128 + $(number $sig))) out=$'start\nunended'
    [ $name = input ] && out+='? '
    got_status=$(cat "$work/$name.$sig.status") got_out=$(cat "$work/$name.$sig.out")
    if [ "$got_status" != "$status" ] || [ "$got_out" != "$out" ] || [ -s "$work/$name.$sig.err" ]; then
      echo "$name, SIG$sig: expected status $status and output $(printf %q "$out"), got status $got_status," \
        "output $(printf %q "$got_out") and on standard error:"
      cat "$work/$name.$sig.err"
      failed=1
    fi
  done
done
read -r status seconds <"$work/full_pipe.status"
if [ "$status" != 143 ] || [ "$seconds" -gt 10 ]; then
  echo "full pipe: expected status 143 within 10 s of SIGTERM, got $status after $seconds s"; failed=1
fi
read -r status _ <"$work/printing.status"
if [ "$status" != 143 ] || ! awk '$0 != "line " NR { bad = 1 } END { exit bad || NR < 1000 }' "$work/printing.read"; then
  echo "printing to a slow reader: status $status, lines read $(wc -l <"$work/printing.read"), out of order:"
  awk '$0 != "line " NR { print NR ": " $0; exit }' "$work/printing.read"
  failed=1
fi
[ $failed = 0 ] && echo "every signal's end wrote what was printed"
exit $failed
