#!/usr/bin/env bash
# A host started with descriptors 0, 1 and 2 closed: the runtime takes them with
# /dev/null when it is loaded, so the files a program opens get descriptors of their
# own. INPUT then gives the end of the input's "" and a line file its own first line,
# where the file became standard input before; a write to standard output still fails.
# Run for the zvb host and for a C host of the native interface.
#   closed_descriptors_test.sh ZVB NATIVE_RUN_PROGRAM
set -u
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 2
fail=0

printf 'first\nsecond\n' > lines.txt
# The descriptors as the program's own process has them, seen by a command it runs.
cat > prog.zvb <<'PROGRAM'
H = FILE.OPEN_LINES("lines.txt")
INPUT A
R = OS.EXEC("readlink /proc/$PPID/fd/0 /proc/$PPID/fd/1 /proc/$PPID/fd/2")
TXTWRITER "result.txt", "[" + A + "] [" + FILE.READLINE$(H) + "]" + CHR$(10) + R["OUTPUT"]
PROGRAM
expected=$'[] [first]\n/dev/null\n/dev/null\n/dev/null'
for host in "$1" "$2"; do
  rm -f result.txt
  timeout 20 "$host" prog.zvb <&- >&- 2>&-
  actual=$(cat result.txt 2>/dev/null)
  if [ "$actual" != "$expected" ]; then
    echo "$(basename "$host") with 0, 1 and 2 closed wrote:"
    echo "$actual"
    echo "expected:"
    echo "$expected"
    fail=1
  fi
done

timeout 20 "$1" -e 'PRINT "hi"' >&- 2> err.txt
status=$?
if [ "$status" != 1 ] || ! grep -q "^zvb: cannot write standard output: Bad file descriptor$" err.txt; then
  echo "zvb with standard output closed: status $status, standard error: $(head -2 err.txt)"
  fail=1
fi
exit $fail
