#!/usr/bin/env bash
# Keys typed into another program never reach zvBasic, on a virtual X display
# (on_xvfb.sh). A program with a GUI text field (gui_typing_field.zvb) runs with
# record_spy standing in for libXtst, which writes down everything the X server's
# recording hands the program; another program's window (key_sink) is typed into
# between two texts typed into the zvBasic field. ASCII and characters the keymap lacks
# (which xdotool types by binding a spare key for a moment, the presses the recording is
# there for) are typed each time. The recording must hold a key press for each key typed
# into the zvBasic window, each of that window, and none of the other program's; the
# field must hold what was typed into it alone. Skipped (exit 77) where Xvfb, xdotool or
# the system's libXtst is missing.
#   xvfb_key_privacy_test.sh ZVB KEY_SINK RECORD_SPY_DIR
set -euo pipefail
zvb="$(realpath "$1")" sink="$(realpath "$2")" spy="$(realpath "$3")"
here="$(cd "$(dirname "$0")" && pwd)"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77
real_xtst="$(ldconfig -p | awk '/libXtst\.so\.6 / {print $NF; exit}')"
[ -n "$real_xtst" ] || exit 77
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/drive.sh" <<'DRIVE'
set -uo pipefail
zvb="$1" sink="$2" spy="$3" real_xtst="$4" here="$5" work="$6"
. "$here/field_drive.sh"
cd "$work"
field_program "$here" "$work" a "zvb private" 16
# waits up to 120 s (far past what a loaded machine needs) for a command to succeed, while
# the program lives
await() {
  for _ in $(seq 2400); do
    "$@" && return 0
    kill -0 "$pa" 2>/dev/null || { echo "the program ended:"; cat a.log; return 1; }
    sleep 0.05
  done
  return 1
}
field_holds() { [ "$(cat a.out 2>/dev/null)" = "$1" ]; }
sink_presses() { [ "$(grep -c '^press' sink.out 2>/dev/null)" -ge "$1" ]; }
LD_LIBRARY_PATH="$spy" ZVB_REAL_XTST="$real_xtst" ZVB_RECORD_LOG="$work/recorded" "$zvb" a.zvb >a.log 2>&1 &
pa=$!
"$sink" "other program" >sink.out 2>&1 &
ps=$!
new_field a field || exit 1
await grep -qs mapped sink.out || { echo "the other program did not show its window"; exit 1; }
wa=$(find_window "zvb private") && ws=$(find_window "other program") || exit 1
[ -s recorded ] || { echo "nothing was recorded: the program did not load the spy"; exit 1; }

xdotool windowfocus --sync "$wa"
xdotool type --delay 12 "ab日é"
await field_holds "ab日é" || { echo "typed into the program, its field holds: $(cat a.out)"; exit 1; }
xdotool windowfocus --sync "$ws"
xdotool type --delay 12 "secret日é"
await sink_presses 8 || { echo "the other program got $(grep -c '^press' sink.out) of 8 keys"; exit 1; }
# A last key into the program: the recording comes in the server's order, so once the
# field shows it, the recording has handed over whatever came before it.
xdotool windowfocus --sync "$wa"
xdotool type --delay 12 "z"
await field_holds "ab日éz" || { echo "the program's field holds: $(cat a.out)"; exit 1; }
touch done
wait $pa || { echo "the program failed"; cat a.log; exit 1; }
kill $ps

presses=$(grep -c '^event 2 ' recorded || true)
elsewhere=$(awk -v w="$wa" '$1 == "event" && $2 == 2 && $4 != w' recorded | wc -l)
echo "key presses recorded: $presses (of the program's window: $((presses - elsewhere)))"
if [ "$presses" -ne 5 ] || [ "$elsewhere" -ne 0 ]; then
  echo "the recording handed the program other key presses than the 5 typed into it"
  exit 1
fi
DRIVE
if ! "$here/on_xvfb.sh" --screen 640x480x24 bash "$work/drive.sh" "$zvb" "$sink" "$spy" "$real_xtst" "$here" "$work" >"$work/report" 2>&1; then
  echo "key privacy test failed:"; cat "$work/report"; exit 1
fi
cat "$work/report"
echo "key privacy test passed"
