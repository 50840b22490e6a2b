#!/usr/bin/env bash
# Runs one golden program and compares what it prints with the expected output.
#   run_golden.sh ZVB PROGRAM.zvb [scratch]
# Beside PROGRAM.zvb: PROGRAM.out holds the expected standard output and standard
# error (merged, in order); PROGRAM.in, when present, is fed to standard input, twice:
# the program runs once with the file itself as its standard input and once with a
# pipe, and must print the same both times; PROGRAM.exit, when present, holds the
# expected exit status (default 0).
# With "scratch", each run is in a new temporary directory holding a copy of the
# program's folder, removed afterwards, so the files it makes never land in the source
# tree.
set -u
zvb=$1
prog=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
base=${prog%.zvb}
expected_exit=0
[ -f "$base.exit" ] && expected_exit=$(tr -d '[:space:]' < "$base.exit")
input=/dev/null
feeds=file
if [ -f "$base.in" ]; then
  input="$base.in"
  feeds="file pipe"
fi
expected=$(cat "$base.out"; echo x)
expected=${expected%x}

scratch=""
remove_scratch() {
  if [ -n "$scratch" ]; then chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"; fi
}
trap remove_scratch EXIT
fail=0
for feed in $feeds; do
  cd "$(dirname "$prog")" || exit 2
  if [ "${3:-}" = scratch ]; then
    remove_scratch
    scratch=$(mktemp -d) || exit 2
    cp -R . "$scratch/" && cd "$scratch" || exit 2
  fi
  how=""
  if [ "$feed" = pipe ]; then
    how=" (standard input through a pipe)"
    actual=$(cat "$input" | "$zvb" "$(basename "$prog")" 2>&1; echo "exit:$?")
  else
    actual=$("$zvb" "$(basename "$prog")" < "$input" 2>&1; echo "exit:$?")
  fi
  status=${actual##*exit:}
  actual=${actual%exit:*}
  if [ "$actual" != "$expected" ]; then
    echo "output differs from $base.out$how:"
    diff <(printf '%s' "$expected") <(printf '%s' "$actual") | head -40
    fail=1
  fi
  if [ "$status" != "$expected_exit" ]; then
    echo "exit status $status, expected $expected_exit$how"
    fail=1
  fi
done
exit $fail
