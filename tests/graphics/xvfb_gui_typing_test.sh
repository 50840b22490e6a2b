#!/usr/bin/env bash
# Typing and pasting into GUI text fields as tools do it, on a virtual X display
# (on_xvfb.sh), into two programs running gui_typing_field.zvb:
# - focus: four rounds of typing into one program and then the other ("abcdeFg", then
#   texts ending in characters the keymap lacks), each text followed at once by the
#   keyboard focus going to the other window: every character must be in the window it
#   was typed into;
# - speed: a text of characters the keymap lacks typed with 0, 1, 5 and 12 ms between
#   keys (xdotool binds each to a spare key, presses it and binds the key again at once,
#   pressing the key twice within a millisecond at 0 ms), then 80 of them while the
#   program works 1 s in one frame: every character once, in order;
# - paste: texts of 5 KB, 1 MB and 20 MB owned by xsel (which hands a large text over in
#   pieces and names INCR as its answer's target) pasted with Ctrl+V.
# Each step waits for the text it expects (up to 120 s, far past what a loaded machine
# needs), then says what came. Skipped (exit 77) where Xvfb, xdotool, xsel or xclip (which
# tells when the clipboard has its owner) is missing.
set -euo pipefail
zvb="$1"
[[ "$zvb" == /* ]] || zvb="$(cd "$(dirname "$zvb")" && pwd)/$(basename "$zvb")"
here="$(cd "$(dirname "$0")" && pwd)"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xsel >/dev/null &&
  command -v xclip >/dev/null || exit 77
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/drive.sh" <<'DRIVE'
set -uo pipefail
zvb="$1" here="$2" work="$3"
. "$here/field_drive.sh"
cd "$work"
failed=0
# owning PID: waits until the clipboard has an owner, the process PID (started with no
# owner before it).
owning() {
  for _ in $(seq 2400); do
    xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1 && return 0
    kill -0 "$1" 2>/dev/null || break
    sleep 0.05
  done
  echo "the clipboard's owner did not start"; return 1
}
two_programs "$here" "$work" "zvb typing" 16 16 || exit 1

: >a.typed
: >b.typed
# type_into P WINDOW TEXT: types into program P's window, then the focus goes on at once.
type_into() {
  xdotool windowfocus --sync "$2"
  xdotool type --delay 12 "$3"
  printf '%s' "$3" >>"$1.typed"
}
for round in 1 2 3 4; do
  type_into a "$wa" "abcdeFg"
  type_into b "$wb" "B${round}ü本ΨX"
  type_into a "$wa" "A${round}é日😀Ω"
  xdotool windowfocus --sync "$wb"
done
expect a a.typed "focus, first program"
expect b b.typed "focus, second program"

xdotool windowfocus --sync "$wa"
text='éñüßçàèìòù日本語テキストΩΨΦ😀é'
for delay in 0 1 5 12; do
  new_field a "speed_$delay" || exit 1
  xdotool type --delay "$delay" "$text"
  printf '%s' "$text" >typed
  expect a typed "$delay ms a key"
done
new_field a slow_frame || exit 1
eighty="$text$text${text}éñüßçàèìòù日本語テ"
touch a.work
for _ in $(seq 2400); do [ -e a.work ] || break; sleep 0.01; done
xdotool type --delay 8 "$eighty"
printf '%s' "$eighty" >typed
expect a typed "80 during a slow frame"

for size in 5000 1000000 20000000; do
  head -c "$size" /dev/zero | tr '\0' 'x' | sed 's/x\{16\}/0123456789abcdef/g' >paste
  xsel --clipboard --nodetach --input <paste &
  owner=$!
  owning "$owner" || exit 1
  new_field a "paste_$size" || exit 1
  xdotool key ctrl+v
  expect a paste "xsel's $size bytes pasted"
  kill "$owner"
  wait "$owner"
done
end_programs
exit $failed
DRIVE
if ! "$here/on_xvfb.sh" --screen 640x480x24 bash "$work/drive.sh" "$zvb" "$here" "$work" >"$work/report" 2>&1; then
  echo "GUI typing test failed:"; cat "$work/report" "$work/a.log" "$work/b.log" 2>/dev/null; exit 1
fi
cat "$work/report"
echo "GUI typing test passed"
