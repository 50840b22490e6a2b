#!/usr/bin/env bash
# Runs one example program the way its header tells a user to (from the examples
# folder), headless, in a scratch copy of that folder, so what it writes never lands
# in the source tree.
#   run_example.sh ZVB EXAMPLES_DIR NAME [CHECKS_DIR]
# It must end by itself with status 0. Beside it in CHECKS_DIR, optionally:
#   NAME.out     the expected output (standard output and error merged), compared exactly;
#   NAME.files   files the run must leave behind, one path per line, and for each an
#                optional text it must contain, after a tab;
#   NAME.pixels  pixels of the PNG files it saved: lines "FILE X Y R G B" (# starts a
#                comment), read back with ImageMagick's convert.
set -u
zvb=$1 examples=$2 name=$3 checks=${4:-}
export TZ=UTC SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy NO_COLOR=1

[ -n "$checks" ] && checks=$(cd "$checks" && pwd)
# The programs run in other directories: zvb is called by its absolute path.
[[ "$zvb" == /* ]] || zvb=$(cd "$(dirname "$zvb")" && pwd)/$(basename "$zvb")
[ -x "$zvb" ] || { echo "no zvb at $zvb"; exit 2; }
scratch=$(mktemp -d) || exit 2
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
cp -R "$examples/." "$scratch/" && cd "$scratch" || exit 2

actual=$(timeout 120 "$zvb" "$name.zvb" </dev/null 2>&1; echo "exit:$?")
status=${actual##*exit:}
actual=${actual%exit:*}
fail=0
if [ "$status" != 0 ]; then
  echo "$name.zvb ended with status $status:"
  printf '%s\n' "$actual" | tail -20
  exit 1
fi

if [ -n "$checks" ] && [ -f "$checks/$name.out" ]; then
  expected=$(cat "$checks/$name.out"; echo x)
  expected=${expected%x}
  if [ "$actual" != "$expected" ]; then
    echo "output differs from $name.out:"
    diff <(printf '%s' "$expected") <(printf '%s' "$actual") | head -40
    fail=1
  fi
fi

if [ -n "$checks" ] && [ -f "$checks/$name.files" ]; then
  while IFS=$'\t' read -r file text; do
    [ -z "$file" ] || [[ "$file" == \#* ]] && continue
    if [ ! -s "$file" ]; then
      echo "$name.zvb left no file $file"; fail=1
    elif [ -n "$text" ] && ! grep -qF -- "$text" "$file"; then
      echo "$file does not contain: $text"; fail=1
    fi
  done < "$checks/$name.files"
fi

if [ -n "$checks" ] && [ -f "$checks/$name.pixels" ]; then
  command -v convert >/dev/null || { echo "ImageMagick's convert is needed for the pixel checks"; exit 1; }
  while read -r entry; do
    read -r file x y r g b _ <<<"${entry%%#*}"
    [ -z "$file" ] && continue
    if [ ! -s "$file" ]; then
      echo "$name.zvb saved no picture $file"; fail=1; continue
    fi
    got=$(convert "$file" -format "%[pixel:p{$x,$y}]" info: 2>&1)
    want="srgb($r,$g,$b)"
    if [ "$got" != "$want" ]; then
      echo "$file at ($x, $y): $got, expected $want"; fail=1
    fi
  done < "$checks/$name.pixels"
fi
exit $fail
