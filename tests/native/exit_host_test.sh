#!/usr/bin/env bash
# A host that returns from main while another thread's machine runs END (exit_host.c)
# exits cleanly, however exit meets the frames it draws: status 0 and nothing on standard
# error, 5 times with a quick exit of its own and 5 times with one that takes 50 ms, on
# SDL's offscreen driver.
#   exit_host_test.sh EXIT_HOST
set -uo pipefail
host=$1
err=$(mktemp) || exit 2
trap 'rm -f "$err"' EXIT
export SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy
# The GL driver compiles its shaders each run, as on a machine's first run, instead of
# taking them from its disk cache: the exit then meets a compile under way.
export MESA_SHADER_CACHE_DISABLE=true
failed=0
for exit_work in 0 50; do
  for run in $(seq 5); do
    timeout -s KILL 60 "$host" $exit_work 2>"$err"
    status=$?
    if [ $status -ne 0 ] || [ -s "$err" ]; then
      echo "run $run, exit work of $exit_work ms: status $status"
      head -30 "$err"
      failed=1
    fi
  done
done
exit $failed
