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
  out=$(timeout 20 "$zvb" "$@" 2>&1 < /dev/null)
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
# Program text comes only from a regular file within the limit: endless input, a FIFO
# (whose open would wait for a writer) and an oversized file are refused at once, the
# FIFO also as a module a program imports.
expect 1 "^zvb: cannot run '/dev/zero': not a regular file$" /dev/zero
mkfifo "$scratch/fifo.zvb" "$scratch/M.zvb"
expect 1 "^zvb: cannot run '$scratch/fifo.zvb': not a regular file$" "$scratch/fifo.zvb"
truncate -s $(((64 << 20) + 1)) "$scratch/big.zvb"
expect 1 "^zvb: cannot run '$scratch/big.zvb': larger than 64 MB, too large for program text$" "$scratch/big.zvb"
printf 'IMPORT M\n' > "$scratch/imports.zvb"
cd "$scratch"  # where zvb looks for modules
expect 1 "^Error #99: cannot read './M.zvb': not a regular file" imports.zvb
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
