#!/usr/bin/env bash
# The zvb command line on inputs that are no program: each must give a clear message
# and its exit status, and never crash.
#   zvb_cli_test.sh ZVB
set -u
zvb=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0

# expect STATUS PATTERN ARGS...: runs zvb with ARGS; the exit status must be STATUS and
# the merged output must match the extended regular expression PATTERN.
expect() {
  local status=$1 pattern=$2
  shift 2
  local out actual
  out=$("$zvb" "$@" 2>&1 < /dev/null)
  actual=$?
  if [ "$actual" != "$status" ] || ! grep -Eq -- "$pattern" <<< "$out"; then
    echo "zvb $*: status $actual, output:"
    echo "$out" | head -5
    echo "expected status $status and output matching: $pattern"
    fail=1
  fi
}

expect 1 "^zvb: cannot open '$scratch/missing.zvb': no such file$" "$scratch/missing.zvb"
expect 1 "^zvb: cannot run '$scratch': it is a directory$" "$scratch"
head -c 4096 /dev/urandom > "$scratch/noise.zvb"
printf '\0' >> "$scratch/noise.zvb"
expect 1 "it is a binary file, not program text" "$scratch/noise.zvb"
printf 'IF X THEN\n  PRINT (1 +' > "$scratch/cut.zvb"
expect 1 "^Error #99: Parse error" "$scratch/cut.zvb"
expect 0 "^3$" -e "PRINT 1 + 2"
expect 1 "^Error #12: Division by zero at line 1$" -e "PRINT 1 \\ 0"
# Endless or oversized input is refused before it exhausts memory.
expect 1 "too large for program text" /dev/zero
# Output that cannot be written fails the run.
"$zvb" -e 'PRINT "hi"' > /dev/full 2> "$scratch/full.err"
status=$?
if [ "$status" != 1 ] || ! grep -q "^zvb: cannot write standard output" "$scratch/full.err"; then
  echo "zvb > /dev/full: status $status, stderr: $(head -2 "$scratch/full.err")"
  fail=1
fi
expect 2 "needs the program text" -e
expect 2 "unknown option '--bogus'" --bogus
expect 2 "^usage: zvb" 
expect 0 "^usage: zvb" --help
# Arguments after the program are ignored, and the usage text says so.
expect 0 "^ARGS are ignored" --help
expect 0 "^0$" -e "PRINT LEN(OS.ARGS())" one two
printf 'PRINT LEN(OS.ARGS())\n' > "$scratch/args.zvb"
expect 0 "^0$" "$scratch/args.zvb" one -e two
exit $fail
