#!/usr/bin/env bash
# The values a program reads back from sliders, a number field and a colour editor
# driven with real input on a virtual X display (on_xvfb.sh), by gui_values.zvb:
# - sliders over 0..1e-6, 0..1e-3, 0..1, 0..1e6 and 1000..1000.001 dragged to 0, 1/4,
#   1/2, 3/4 and 1 of their track: each value within one pixel's worth of the range of
#   that point;
# - a slider over 0..1 given 5, nan, -5, inf, -inf and 0.25 after Ctrl+click: the numbers
#   past an end stop there, nan changes nothing (no value on the way is NaN or past an
#   end), 0.25 is taken as typed;
# - numbers typed into the number field read back exactly, and a number edited there
#   (End, one more digit) is the whole number with that digit;
# - 128 typed into the red of the colour editor (after Ctrl+click) reads back as 128.
# Each step waits for its value (up to 60 s, far past what a loaded machine needs), then
# says what came. Skipped (exit 77) where Xvfb or xdotool is missing.
set -euo pipefail
zvb="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
{ echo "OUT\$ = \"$work/out\""; echo "WHERE_FILE\$ = \"$work/where\""; echo "DONE\$ = \"$work/done\""
  cat "$here/gui_values.zvb"; } >"$work/values.zvb"

cat >"$work/drive.sh" <<'DRIVE'
set -uo pipefail
zvb="$1" here="$2" work="$3"
. "$here/find_window.sh"
cd "$work"
"$zvb" values.zvb >log 2>&1 &
pv=$!
failed=0
# waits up to 60 s for a command to succeed, while the program lives
await() {
  for _ in $(seq 1200); do
    "$@" && return 0
    kill -0 "$pv" 2>/dev/null || { echo "the program ended:"; cat log; exit 1; }
    sleep 0.05
  done
  return 1
}
last() { awk -v n="$1" '$1 == n { v = $2 } END { print v }' out 2>/dev/null; }
# near NAME VALUE TOLERANCE: the widget's last value lies within TOLERANCE of VALUE
near() { awk -v v="$(last "$1")" -v want="$2" -v tol="$3" 'BEGIN { d = v - want; exit !(v != "" && d <= tol && -d <= tol) }'; }
# step WHAT NAME VALUE TOLERANCE: waits for the value, says what came
step() {
  if await near "$2" "$3" "$4"; then echo "$1: $(last "$2")"; else echo "$1: $(last "$2"), not $3"; failed=1; fi
}
await test -s where || { echo "the program did not show its widgets"; exit 1; }
w=$(find_window "zvb values") || exit 1
xdotool windowfocus --sync "$w"
rect() { awk -v n="$1" '$1 == n { print $2, $3, $4, $5 }' where; }

# ImGui's slider track: 2 pixels in from the frame, the grab (12 pixels wide) centred
# on the value.
ranges=("S1 0 0.000001" "S2 0 0.001" "S3 0 1" "S4 0 1000000" "S5 1000 1000.001")
for r in "${ranges[@]}"; do
  read -r name low high <<<"$r"
  read -r x0 y0 x1 y1 <<<"$(rect "$name")"
  for f in 0 0.25 0.5 0.75 1; do
    read -r x y aside want tol <<<"$(awk -v x0="$x0" -v y0="$y0" -v x1="$x1" -v y1="$y1" -v f="$f" \
      -v lo="$low" -v hi="$high" 'BEGIN {
        from = x0 + 8; across = x1 - x0 - 16; x = int(from + f * across + 0.5)
        printf "%d %d %d %.17g %.17g\n", x, (y0 + y1) / 2, (f < 0.5 ? x + 40 : x - 40), lo + f * (hi - lo), (hi - lo) / across }')"
    # ImGui takes a slider's value from the mouse in the frames the button is down, not in
    # the one that brings its release, so the release waits until the value has followed the
    # mouse back (a loaded machine may bring both in one frame).
    xdotool mousemove --window "$w" "$x" "$y" mousedown 1 sleep 0.05 mousemove --window "$w" "$aside" "$y" \
      sleep 0.05 mousemove --window "$w" "$x" "$y"
    await near "$name" "$want" "$tol"
    xdotool mouseup 1
    step "$name dragged to $f" "$name" "$want" "$tol"
  done
done

read -r x0 y0 x1 y1 <<<"$(rect D)"
cx=$(( (${x0%.*} + ${x1%.*}) / 2 )) cy=$(( (${y0%.*} + ${y1%.*}) / 2 ))
for entry in "5 1" "nan" "-5 0" "inf 1" "-inf 0" "0.25 0.25"; do
  read -r typed want <<<"$entry"
  xdotool mousemove --window "$w" "$cx" "$cy" keydown ctrl click 1 keyup ctrl sleep 0.2 type --delay 20 -- "$typed"
  xdotool key Return
  [ -n "${want:-}" ] && step "D given $typed" D "$want" 0
  want=""
done
# What was typed is taken at each key: no value on the way was NaN or past an end.
astray=$(awk '$1 == "D" && !($2 >= 0 && $2 <= 1) { printf "%s ", $2 }' out)
[ -z "$astray" ] || { echo "D went through $astray"; failed=1; }

read -r x0 y0 x1 y1 <<<"$(rect X)"
cx=$(( (${x0%.*} + ${x1%.*}) / 2 )) cy=$(( (${y0%.*} + ${y1%.*}) / 2 ))
for typed in 3.14159265358979 0.1234567891 1e-7 -2.5e300 123456789.123456789 3.14159265358979; do
  xdotool mousemove --window "$w" "$cx" "$cy" click 1 sleep 0.2 type --delay 20 -- "$typed"
  xdotool key Return
  step "X typed $typed" X "$typed" 0
done
xdotool mousemove --window "$w" "$cx" "$cy" click 1 sleep 0.2 key End type 3
xdotool key Return
step "X edited, one more digit" X 3.141592653589793 0

# The colour editor: four fields and a colour button, with 4 pixels between them.
read -r x0 y0 x1 y1 <<<"$(rect C)"
cx=$(awk -v x0="$x0" -v y0="$y0" -v x1="$x1" -v y1="$y1" 'BEGIN { print int(x0 + (x1 - x0 - (y1 - y0) - 16) / 8) }')
cy=$(( (${y0%.*} + ${y1%.*}) / 2 ))
xdotool mousemove --window "$w" "$cx" "$cy" keydown ctrl click 1 keyup ctrl sleep 0.2 type --delay 20 128
xdotool key Return
step "C's red typed 128" C 128 0
touch done
wait $pv || { echo "the program failed"; cat log; failed=1; }
exit $failed
DRIVE
if ! "$here/on_xvfb.sh" --screen 640x480x24 bash "$work/drive.sh" "$zvb" "$here" "$work" >"$work/report" 2>&1; then
  echo "GUI values test failed:"; cat "$work/report"; exit 1
fi
cat "$work/report"
echo "GUI values test passed"
