#!/usr/bin/env bash
# Runs the zvBasic examples of one Markdown file and compares what they print.
#   doc_blocks.sh ZVB FILE.md [NAME]
# NAME is how failures name the file (default: FILE.md as given).
#
# The conventions, shared by every page under docs/:
# - A fenced block whose info string is `zvb` is a program. It runs under zvb in a
#   fresh temporary directory, headless (TZ=UTC, SDL_VIDEO_DRIVER=offscreen,
#   SDL_AUDIO_DRIVER=dummy, SDL's default renderer) and must exit with 0.
# - `zvb error` marks a program that must end with an uncaught error (a non-zero
#   exit status); it needs an `output` block, which shows zvb's error line.
# - A block whose info string is `output`, separated from the program block before
#   it by blank lines only, is what that program prints: standard output and
#   standard error merged, compared exactly (trailing line ends aside).
# - A block whose info string is `file NAME` is not run: its text is saved as NAME
#   (a relative path) in the directory of every program block after it in the same
#   page, so programs can read data files or import modules.
# - A block whose info string is `stdin` is not run: its text is the standard input of
#   the next program block of the page (that one only); other programs read an empty
#   input.
# - Any other info string (`text`, `sh`, `c`, none) is left alone.
# Every failing block is reported with the page and the line of its opening fence.
set -u
zvb=$1
page=$2
name=${3:-$2}
[ -f "$page" ] || { echo "$name: no such file"; exit 2; }
# The programs run in other directories: zvb is called by its absolute path.
[[ "$zvb" == /* ]] || zvb=$(cd "$(dirname "$zvb")" && pwd)/$(basename "$zvb")
[ -x "$zvb" ] || { echo "no zvb at $zvb"; exit 2; }

export TZ=UTC SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy NO_COLOR=1

work=$(mktemp -d) || exit 2
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
blocks=$work/blocks
mkdir -p "$blocks" "$work/files"

# Splits the page into blocks: N.body holds a block's text (with the fence's
# indentation removed); the manifest has one line per block: N, the line of its
# opening fence, 1 when only blank lines stand between it and the block before, and
# its info string. (Few processes per block: the suite runs every page often.)
awk -v dir="$blocks" '
  function fence_of(s,   m) {
    if (match(s, /^ *(```+|~~~+)/)) return substr(s, RSTART, RLENGTH)
    return ""
  }
  BEGIN { n = 0; inside = 0; gap_blank = 0 }
  {
    line = $0
    sub(/\r$/, "", line)
    if (!inside) {
      f = fence_of(line)
      if (f != "") {
        indent = f; sub(/[`~].*/, "", indent)
        marks = substr(f, length(indent) + 1)
        info = substr(line, length(f) + 1)
        gsub(/^[ \t]+|[ \t]+$/, "", info)
        n++
        body = sprintf("%s/%03d.body", dir, n)
        printf "" > body
        # The manifest: number, line, 1 when only blank lines stand before it, info.
        printf "%03d %d %d %s\n", n, NR, ((n > 1 && gap_blank) ? 1 : 0), info > (dir "/manifest")
        inside = 1
        next
      }
      if (line ~ /^[ \t]*$/) next
      gap_blank = 0
      next
    }
    # Inside a block: a closing fence of the same character, at least as long.
    c = line; sub(/^ */, "", c)
    if (substr(c, 1, 1) == substr(marks, 1, 1) && c ~ /^(```+|~~~+)[ \t]*$/) {
      t = c; sub(/[ \t]+$/, "", t)
      if (length(t) >= length(marks)) { inside = 0; gap_blank = 1; close(body); next }
    }
    if (length(indent) > 0 && substr(line, 1, length(indent)) == indent) line = substr(line, length(indent) + 1)
    print line >> body
  }
  END { if (inside) print NR > (dir "/unclosed") }
' "$page"

fail=0
report() { echo "$name:$1: $2"; fail=1; }
[ -f "$blocks/unclosed" ] && report "$(cat "$blocks/unclosed")" "a fenced block is not closed"

declare -i ran=0
touch "$blocks/manifest"
mapfile -t manifest <"$blocks/manifest"
pending=""  # a program's number while the block after it may be its output
have_files=0
stdin=/dev/null  # the standard input of the next program
for ((k = 0; k < ${#manifest[@]}; k++)); do
  read -r n line adjacent kind rest <<<"${manifest[k]}"
  case "$kind" in
    zvb) ;;
    output)
      [ -n "$pending" ] && [ "$adjacent" = 1 ] ||
        report "$line" "an output block must follow a zvb block, with only blank lines between"
      pending=""
      continue ;;
    file)
      if [ -z "$rest" ] || [[ "$rest" == /* ]] || [[ "$rest" == *..* ]]; then
        report "$line" "a file block needs a relative NAME without '..' ('file NAME')"
      else
        mkdir -p "$work/files/$(dirname "$rest")" && cp "$blocks/$n.body" "$work/files/$rest"
        have_files=1
      fi
      pending=""
      continue ;;
    stdin) stdin=$blocks/$n.body; pending=""; continue ;;
    *) pending=""; continue ;;
  esac

  expect_error=0
  case "$rest" in
    "") ;;
    error) expect_error=1 ;;
    *) report "$line" "unknown info string 'zvb $rest' (use 'zvb' or 'zvb error')"; pending=""; continue ;;
  esac
  ran+=1
  # The program file lies outside the directory it runs in, so what it lists or
  # writes there is only the page's files and its own.
  run_dir=$work/run
  mkdir "$run_dir" || exit 2
  [ $have_files = 1 ] && cp -R "$work/files/." "$run_dir/"
  actual=$(cd "$run_dir" && timeout 60 "$zvb" "$blocks/$n.body" <"$stdin" 2>&1; echo "exit:$?")
  stdin=/dev/null
  status=${actual##*exit:}
  actual=${actual%exit:*}
  chmod -R u+rwx "$run_dir" 2>/dev/null; rm -rf "$run_dir"

  if [ "$status" = 124 ]; then
    report "$line" "the program did not end within 60 seconds"
  elif [ $expect_error = 1 ] && [ "$status" = 0 ]; then
    report "$line" "a 'zvb error' block ended without an error"
  elif [ $expect_error = 0 ] && [ "$status" != 0 ]; then
    report "$line" "the program failed with exit status $status:"
    printf '%s\n' "$actual" | head -20 | sed 's/^/    /'
  fi

  # The output block, when one follows.
  read -r next_n _ next_adjacent next_kind _ <<<"${manifest[k + 1]:-}"
  if [ "${next_kind:-}" = output ] && [ "$next_adjacent" = 1 ]; then
    expected=$(<"$blocks/$next_n.body")
    # Trailing line ends do not count on either side.
    while [[ "$actual" == *$'\n' ]]; do actual=${actual%$'\n'}; done
    if [ "$actual" != "$expected" ]; then
      report "$line" "the output differs from the output block below it (- shown, + printed):"
      diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | grep '^[<>]' | head -30 |
        sed 's/^</    -/; s/^>/    +/'
    fi
  elif [ $expect_error = 1 ]; then
    report "$line" "a 'zvb error' block needs an output block showing the error"
  fi
  pending=$n
done

[ $fail = 0 ] && echo "$name: $ran program(s) ran as shown"
exit $fail
