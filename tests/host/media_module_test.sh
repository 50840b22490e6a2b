#!/usr/bin/env bash
# The media module (libzvbmedia.so) as the runtime sees it: libzvbrt.so needs no media
# or desktop library and a program without media maps none; the first media call loads
# the module; and when the module cannot be loaded (an empty file bound over it in a
# mount namespace of the test's own), a media call fails as an ordinary error: TRY
# catches it and the program goes on, and uncaught it ends the run with the usual
# report and status, the output before it kept.
#   media_module_test.sh ZVB RUNTIME_DIR
set -u
zvb=$1 runtime=$2
module=$runtime/libzvbmedia.so
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0
media_libraries='lib(SDL3|X11|tiff|gif|zvbmedia|asound|pulse)[^/]*\.so'

if readelf -d "$runtime/libzvbrt.so" | grep -E "NEEDED.*$media_libraries"; then
  echo "libzvbrt.so needs a media library"
  fail=1
fi
# LD_DEBUG=files names each object the loader maps.
LD_DEBUG=files "$zvb" -e 'PRINT 1' > "$scratch/out" 2> "$scratch/files"
if grep -E "file=[^ ]*$media_libraries" "$scratch/files"; then
  echo "zvb -e 'PRINT 1' maps a media library"
  fail=1
fi
[ "$(cat "$scratch/out")" = 1 ] || { echo "zvb -e 'PRINT 1' printed: $(cat "$scratch/out")"; fail=1; }
LD_DEBUG=files "$zvb" -e 'PRINT SCREENWIDTH()' > "$scratch/out" 2> "$scratch/files"
if ! grep -q "file=[^ ]*libzvbmedia\.so" "$scratch/files"; then
  echo "the first media call did not load libzvbmedia.so"
  fail=1
fi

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
# without_module PROGRAM: runs zvb on PROGRAM with the empty file bound over the module;
# its output goes to $scratch/out and $scratch/err, its status to $scratch/status.
without_module() {
  printf '%s\n' "$1" > "$scratch/program.zvb"
  "${namespace[@]}" bash -c 'mount --bind "$1" "$2" || exit 125
    "$3" "$4" > "$5/out" 2> "$5/err"; echo $? > "$5/status"' \
    _ "$scratch/empty" "$module" "$zvb" "$scratch/program.zvb" "$scratch"
}

# Caught, twice (the failed load is not kept: the second call tries again).
without_module 'PRINT "before"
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
expected=$(printf 'before\n%s\n%s\nafter' "$reason" "$reason")
if [ "$(cat "$scratch/status")" != 0 ] || [ "$(cat "$scratch/out")" != "$expected" ] || [ -s "$scratch/err" ]; then
  echo "caught: status $(cat "$scratch/status"), output:"; cat "$scratch/out" "$scratch/err"
  echo "expected status 0 and:"; echo "$expected"
  fail=1
fi

# Uncaught: the report of error 99 at its line, status 1, the earlier output kept
# (written to a file, so it sat in zvb's buffer when the error came).
without_module 'PRINT "before"
SCREEN 64, 48
PRINT "never"'
if [ "$(cat "$scratch/status")" != 1 ] || [ "$(cat "$scratch/out")" != before ] ||
   [ "$(cat "$scratch/err")" != "Error #99: $reason at line 2" ]; then
  echo "uncaught: status $(cat "$scratch/status"), output:"; cat "$scratch/out"; echo "errors:"; cat "$scratch/err"
  fail=1
fi
exit $fail
