#!/usr/bin/env bash
# The libraries that the runtime loads on first use, as a program sees them: the media
# module (libzvbmedia.so), PCRE2 and libffi. libzvbrt.so needs none of them and a
# program that uses none maps none; the first media call loads the module, found
# beside the runtime wherever the program has gone; and when a library cannot be
# loaded (an empty or cut file bound over it in a mount namespace of the test's own),
# the call that needs it fails as an ordinary error: TRY catches it and the program
# goes on, and uncaught it ends the run with the usual report and status, the output
# before it kept.
#   first_use_libraries_test.sh ZVB RUNTIME_DIR
set -u
zvb=$1 runtime=$2
module=$runtime/libzvbmedia.so
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0
first_use_libraries='lib(SDL3|X11|tiff|gif|zvbmedia|asound|pulse|ffi|pcre2)[^/]*\.so'

if readelf -d "$runtime/libzvbrt.so" | grep -E "NEEDED.*$first_use_libraries"; then
  echo "libzvbrt.so needs a library that it should load on first use"
  fail=1
fi
# LD_DEBUG=files names each object the loader maps.
LD_DEBUG=files "$zvb" -e 'PRINT 1' > "$scratch/out" 2> "$scratch/files"
if grep -E "file=[^ ]*$first_use_libraries" "$scratch/files"; then
  echo "zvb -e 'PRINT 1' maps a library that only some programs use"
  fail=1
fi
[ "$(cat "$scratch/out")" = 1 ] || { echo "zvb -e 'PRINT 1' printed: $(cat "$scratch/out")"; fail=1; }
LD_DEBUG=files "$zvb" -e 'PRINT SCREENWIDTH()' > "$scratch/out" 2> "$scratch/files"
if ! grep -q "file=[^ ]*libzvbmedia\.so" "$scratch/files"; then
  echo "the first media call did not load libzvbmedia.so"
  fail=1
fi

# The module is found beside the runtime even when the runtime was loaded by a
# relative name and the program changes directory before its first media call: the
# runtime's folder is fixed when the runtime is loaded. Also where the new directory
# holds a decoy of that relative folder, with a runtime and a broken module in it.
runtime_parent=$(dirname "$runtime") runtime_name=$(basename "$runtime")
mkdir -p "$scratch/plain" "$scratch/decoy/$runtime_name"
: > "$scratch/decoy/$runtime_name/libzvbrt.so"
: > "$scratch/decoy/$runtime_name/libzvbmedia.so"
for away in plain decoy; do
  printf 'HERE$ = CD("%s")\nSCREEN 64, 48\nPRINT SCREENWIDTH()\n' "$scratch/$away" > "$scratch/moves.zvb"
  # (A sanitizer tree's leak checker would read the libraries at exit by the names
  # they were loaded by, the decoy's among them: it stays off here.)
  out=$(cd "$runtime_parent" && LD_LIBRARY_PATH="$runtime_name" LD_DEBUG=libs \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$zvb" "$scratch/moves.zvb" 2> "$scratch/files")
  # The loader names a library by the path it opened it by.
  if ! grep -q "calling init: $runtime_name/libzvbrt\.so$" "$scratch/files"; then
    echo "the runtime was not loaded by its relative name $runtime_name/libzvbrt.so"
    fail=1
  fi
  if [ "$out" != 64 ]; then
    echo "loaded by a relative name, after CD to $away: $out"
    grep -v "^ *[0-9]*:" "$scratch/files"
    fail=1
  fi
done

# A private mount namespace: as root, or else as root of a user namespace of our own.
if unshare -m true 2> /dev/null; then
  namespace=(unshare -m)
elif unshare -rm true 2> /dev/null; then
  namespace=(unshare -rm)
else
  echo "no mount namespace to be had here: the unloadable module is not tested"
  [ "$fail" = 0 ] && exit 77 || exit 1
fi
: > "$scratch/empty"
# bound STAND_IN FILE PROGRAM: runs zvb on PROGRAM with STAND_IN bound over FILE; its
# output goes to $scratch/out and $scratch/err, its status to $scratch/status.
bound() {
  printf '%s\n' "$3" > "$scratch/program.zvb"
  "${namespace[@]}" bash -c 'mount --bind "$1" "$2" || exit 125
    "$3" "$4" > "$5/out" 2> "$5/err"; echo $? > "$5/status"' \
    _ "$1" "$2" "$zvb" "$scratch/program.zvb" "$scratch"
}
# without FILE PROGRAM: the same with an empty file bound over FILE.
without() { bound "$scratch/empty" "$1" "$2"; }
# expect WHAT STATUS OUTPUT ERRORS: the last run's status, output and error report.
expect() {
  if [ "$(cat "$scratch/status")" != "$2" ] || [ "$(cat "$scratch/out")" != "$3" ] ||
     [ "$(cat "$scratch/err")" != "$4" ]; then
    echo "$1: status $(cat "$scratch/status"), output:"; cat "$scratch/out"; echo "errors:"; cat "$scratch/err"
    echo "expected status $2, output:"; echo "$3"; echo "errors:"; echo "$4"
    fail=1
  fi
}

# Caught, twice (the failed load is not kept: the second call tries again).
without "$module" 'PRINT "before"
FOR I = 1 TO 2
  TRY
    SCREEN 64, 48
    PRINT "opened"
  CATCH
    PRINT ERRMSG$
  ENDTRY
NEXT
PRINT "after"'
reason="SCREEN: $module: file too short"
expect "module, caught" 0 "$(printf 'before\n%s\n%s\nafter' "$reason" "$reason")" ""

# Uncaught: the report of error 99 at its line, status 1, the earlier output kept
# (written to a file, so it sat in zvb's buffer when the error came).
without "$module" 'PRINT "before"
SCREEN 64, 48
PRINT "never"'
expect "module, uncaught" 1 before "Error #99: $reason at line 2"

# A module cut short (a copy that stopped part-way, a full disk) is refused before the
# loader maps it, as an empty one is: mapped, its missing pages would end the process
# with SIGBUS at the first touch.
whole=$(stat -c %s "$module")
for size in 300000 4000; do
  head -c "$size" "$module" > "$scratch/cut"
  bound "$scratch/cut" "$module" 'TRY
  SCREEN 64, 48
CATCH
  PRINT ERRMSG$
ENDTRY
PRINT "after"'
  expect "module cut to $size bytes" 0 \
    "$(printf 'SCREEN: %s: file too short: its headers describe %s bytes, it holds %s\nafter' "$module" "$whole" "$size")" ""
done

# PCRE2 and libffi, where the loader finds them. (Bound one at a time: mount itself
# may need PCRE2.)
library_file() { ldconfig -p | awk -v name="$1" '$1 == name { print $NF; exit }'; }
pcre2=$(library_file libpcre2-8.so.0)
without "$pcre2" 'PRINT "before"
FOR I = 1 TO 2
  TRY
    PRINT REGEX.MATCH("a+", "aa")
  CATCH
    PRINT ERRMSG$
  ENDTRY
NEXT
PRINT UCASE$("after")'
reason="cannot load the regular expression library: $pcre2: file too short"
expect "PCRE2, caught" 0 "$(printf 'before\n%s\n%s\nAFTER' "$reason" "$reason")" ""
without "$pcre2" 'PRINT "before"
PRINT REGEX_MATCH("aa", "a+")'
expect "PCRE2, uncaught" 1 before "Error #99: $reason at line 2"

ffi=$(library_file libffi.so.8)
without "$ffi" 'DECLARE FUNCTION COSINE LIB "libm.so.6" ALIAS "cos" (X AS DOUBLE) AS DOUBLE
PRINT "declared"
TRY
  PRINT COSINE(0)
CATCH
  PRINT ERRMSG$
ENDTRY
PRINT COSINE(0)'
reason="FFI: cannot load the foreign call library: $ffi: file too short"
expect "libffi" 1 "$(printf 'declared\n%s' "$reason")" "Error #99: $reason at line 8"
exit $fail
