#!/usr/bin/env bash
# A native host with signal handling of its own keeps it while a window is open
# (signal_host.c): its chaining SIGTERM handler sees every SIGTERM, its pending alarm
# still ends it after a SIGTERM the program heard as a quit, and what it printed before a
# SIGTERM it never heard is in its redirected output when the grace ends it, and one that
# read the SIGTERM only as Escape and then ended its machine, or closed its window, is not
# ended for it; a worker it forks, which has no window, is ended by a SIGTERM at once. They
# run at once, on SDL's offscreen driver; the shell's notes of the ends by a signal are
# left out.
#   signal_host_test.sh SIGNAL_HOST
set -uo pipefail
host=$1
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
export SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy

for mode in chain alarm grace ended closed fork; do
  ( timeout -s KILL 60 "$host" $mode >"$work/$mode.out" 2>"$work/$mode.err"; echo $? >"$work/$mode.status" ) 2>/dev/null &
done
wait

failed=0
expect() {  # MODE STATUS OUTPUT
  local status out
  status=$(cat "$work/$1.status") out=$(cat "$work/$1.out")
  if [ "$status" != "$2" ] || [ "$out" != "$3" ]; then
    echo "$1: expected status $2 and output '$3', got status $status and output '$out'"
    cat "$work/$1.err"
    failed=1
  fi
}
expect chain 0 "the host's handler saw 3 of 3"
expect alarm 142 "heard"
expect grace 143 "printed before the signal"
expect ended 0 "went on"
expect closed 0 "went on"
expect fork 0 "the worker ended by signal 15 after 1 SIGTERM"
[ $failed = 0 ] && echo "the host kept its signals"
exit $failed
