#!/usr/bin/env bash
# Editing keys, clicks and switches of window as users and tools make them, into the GUI
# fields of two programs (gui_typing_field.zvb, frames of 1 ms and of 16 ms, then both of
# 100 ms, as on a slow machine) on a virtual X display (on_xvfb.sh):
# - bursts: editing keys sent in one xdotool call without delay (Backspace, Left, Shift+
#   Left and Delete, Ctrl+Backspace, with text after them), each key once, in order;
# - clicks: a field given the keyboard by a click, after a click on a button beside it,
#   and typed into at once, in each program in turn: every character in its field;
# - Alt held while the keyboard goes to the other window and back, as Alt+Tab does: the
#   field keeps the keyboard and takes what is typed next.
# Each step waits for the text it expects (up to 120 s), then says what came. Skipped
# (exit 77) where Xvfb or xdotool is missing. Other frame lengths, many runs, are a probe
# to run by hand: xvfb_gui_editing_test.sh ZVB 100 300.
set -euo pipefail
# The programs' frame lengths come in pairs (a b), by default 1 and 16 ms, then 100 and
# 100 ms.
zvb="$(realpath "$1")"
shift
frames=(1 16 100 100)
[ $# -eq 0 ] || frames=("$@")
here="$(cd "$(dirname "$0")" && pwd)"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/drive.sh" <<'DRIVE'
set -uo pipefail
zvb="$1" here="$2" work="$3" fa="$4" fb="$5"
. "$here/field_drive.sh"
cd "$work"
failed=0
two_programs "$here" "$work" "zvb editing" "$fa" "$fb" || exit 1
xdotool windowmove "$wa" 0 0 windowmove "$wb" 0 200

bursts=(
  "abcdef|abc|BackSpace BackSpace BackSpace"
  "abcdef|abcxdef|Left Left Left x"
  "abcdef|abcd|shift+Left shift+Left Delete"
  "one two||ctrl+BackSpace ctrl+BackSpace"
  "one two|three|ctrl+BackSpace ctrl+BackSpace t h r e e"
)
for p in a b; do
  w=$wa; frame=$fa
  [ $p = b ] && w=$wb frame=$fb
  xdotool windowfocus --sync "$w"
  n=0
  for burst in "${bursts[@]}"; do
    IFS='|' read -r start want keys <<<"$burst"
    n=$((n + 1))
    new_field $p "burst$n" "$start" || exit 1
    # shellcheck disable=SC2086
    xdotool key --delay 0 End $keys
    expect_text $p "$want" "$start, $keys, $frame ms frames"
  done
done

# A field's text is kept when the field lets go of the keyboard, so each program's
# field holds all that was typed into it.
new_field a clicks && new_field b clicks || exit 1
typed_a="" typed_b=""
for round in 1 2; do
  for p in a b; do
    w=$wa; [ $p = b ] && w=$wb
    read -r fx fy bx by <"$p.where"
    xdotool windowfocus --sync "$w" mousemove --window "$w" "$bx" "$by" click 1 sleep 0.3 \
      mousemove --window "$w" "$fx" "$fy" click 1 type --delay 12 "r$round$p-"
    if [ $p = a ]; then typed_a="${typed_a}r$round$p-"; else typed_b="${typed_b}r$round$p-"; fi
  done
done
expect_text a "$typed_a" "typed at once after a click, $fa ms frames"
expect_text b "$typed_b" "typed at once after a click, $fb ms frames"

for p in a b; do
  w=$wa other=$wb frame=$fa
  [ $p = b ] && w=$wb other=$wa frame=$fb
  new_field $p alt "ab" || exit 1
  xdotool windowfocus --sync "$w" keydown alt windowfocus --sync "$other" keyup alt windowfocus --sync "$w"
  xdotool key End type --delay 12 "cd"
  expect_text $p "abcd" "typed after Alt held away and back, $frame ms frames"
done
end_programs
exit $failed
DRIVE
fail=0
for ((i = 0; i < ${#frames[@]}; i += 2)); do
  fa=${frames[i]} fb=${frames[i + 1]:-${frames[i]}}
  # Each pair of programs has a folder of its own: the files of the pair before (its
  # "done" above all) would end the next pair's programs at once.
  pair="$work/pair$i"
  mkdir "$pair"
  if ! "$here/on_xvfb.sh" --screen 640x480x24 bash "$work/drive.sh" "$zvb" "$here" "$pair" "$fa" "$fb" >"$pair/report" 2>&1; then
    echo "GUI editing test failed (frames of $fa and $fb ms):"; cat "$pair/report" "$pair/a.log" "$pair/b.log" 2>/dev/null
    fail=1
  else
    cat "$pair/report"
  fi
done
[ $fail = 0 ] && echo "GUI editing test passed"
exit $fail
