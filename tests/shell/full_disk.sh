#!/usr/bin/env bash
# Writes cut short by a full file system (here a file-size limit, which fails a write
# the same way: EFBIG instead of ENOSPC) raise "Cannot write file: " and leave the old
# file whole, with no temporary file left beside it; a failed append leaves the file
# at its old length.
#   full_disk.sh ZVB
set -u
zvb=$1
dir=$(mktemp -d) || exit 2
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 2

cat > prog.zvb <<'PROGRAM'
BINWRITER "keep.txt", "old contents"
CSVWRITER "keep.csv", [[1, 2]]
TXTWRITER "log.txt", "line 1" + CHR$(10), TRUE
big$ = REPEAT$("x", 100000)
TRY
  BINWRITER "keep.txt", big$
CATCH
  PRINT ERRMSG$
ENDTRY
TRY
  TXTWRITER "keep.txt", big$, FALSE, "utf16le"
CATCH
  PRINT ERRMSG$
ENDTRY
TRY
  CSVWRITER "keep.csv", [[big$]]
CATCH
  PRINT ERRMSG$
ENDTRY
TRY
  TXTWRITER "log.txt", big$, TRUE
CATCH
  PRINT ERRMSG$
ENDTRY
PRINT BINREADER$("keep.txt")
PRINT CSVREADER("keep.csv")
PRINT LEN(BINREADER$("log.txt"))
PRINT DIR$("*")
PROGRAM

expected='BINWRITER: Cannot write file: keep.txt
TXTWRITER: Cannot write file: keep.txt
CSVWRITER: Cannot write file: keep.csv
TXTWRITER: Cannot write file: log.txt
old contents
[[1, 2]]
7
[keep.csv, keep.txt, log.txt, prog.zvb]'

# 16 KiB per file at most; with SIGXFSZ ignored the write fails instead of killing us.
actual=$(ulimit -f 16 && trap '' XFSZ && "$zvb" prog.zvb 2>&1)
if [ "$actual" != "$expected" ]; then
  echo "output differs:"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual")
  exit 1
fi
