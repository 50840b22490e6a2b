#!/usr/bin/env bash
# Runs one golden program and compares what it prints with the expected output.
#   run_golden.sh ZVB PROGRAM.zvb [scratch]
# Beside PROGRAM.zvb: PROGRAM.out holds the expected standard output and standard
# error (merged, in order); PROGRAM.in, when present, is fed to standard input;
# PROGRAM.exit, when present, holds the expected exit status (default 0).
# With "scratch", the program runs in a new temporary directory holding a copy of its
# folder, removed afterwards, so the files it makes never land in the source tree.
set -u
zvb=$1
prog=$2
base=${prog%.zvb}
expected_exit=0
[ -f "$base.exit" ] && expected_exit=$(tr -d '[:space:]' < "$base.exit")
input=/dev/null
[ -f "$base.in" ] && input="$base.in"

cd "$(dirname "$prog")" || exit 2
if [ "${3:-}" = scratch ]; then
  scratch=$(mktemp -d) || exit 2
  trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
  cp -R . "$scratch/" && cd "$scratch" || exit 2
fi
actual=$("$zvb" "$(basename "$prog")" < "$input" 2>&1; echo "exit:$?")
status=${actual##*exit:}
actual=${actual%exit:*}
expected=$(cat "$base.out"; echo x)
expected=${expected%x}

fail=0
if [ "$actual" != "$expected" ]; then
  echo "output differs from $base.out:"
  diff <(printf '%s' "$expected") <(printf '%s' "$actual") | head -40
  fail=1
fi
if [ "$status" != "$expected_exit" ]; then
  echo "exit status $status, expected $expected_exit"
  fail=1
fi
exit $fail
