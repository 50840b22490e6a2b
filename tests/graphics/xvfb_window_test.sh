#!/usr/bin/env bash
# Runs window_input.zvb in a real X window on a virtual display (on_xvfb.sh), checks the
# saved pixels, and sends it a held Space and a mouse click with xdotool. Skipped
# (exit 77) where Xvfb or xdotool is missing.
set -euo pipefail
zvb="$1"
here="$(cd "$(dirname "$0")" && pwd)"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/drive.sh" <<DRIVE
set -euo pipefail
. "$here/find_window.sh"
{ echo 'SHOT\$ = "$work/shot.png"'; cat "$here/window_input.zvb"; } >"$work/prog.zvb"
"$zvb" "$work/prog.zvb" >"$work/out.txt" 2>&1 &
prog=\$!
# The screenshot is saved just before the window is up (the program's output is
# buffered until it ends, so its "ready" line cannot be waited for).
for _ in \$(seq 200); do [ -s "$work/shot.png" ] && break; sleep 0.05; done
win=\$(find_window "zvb window test")
xdotool windowfocus --sync "\$win" || true
xdotool keydown space
sleep 0.3
xdotool mousemove --window "\$win" 160 100
sleep 0.2
xdotool mousedown 1
sleep 0.3
xdotool mouseup 1 keyup space
wait \$prog
DRIVE
if ! "$here/on_xvfb.sh" bash "$work/drive.sh"; then
  echo "the program failed:"; cat "$work/out.txt"; exit 1
fi

expected="ready
space held: TRUE
left button: TRUE right button: FALSE
mouse at 160,100"
actual="$(cat "$work/out.txt")"
if [ "$actual" != "$expected" ]; then
  echo "unexpected output:"; echo "$actual"; exit 1
fi
# The saved screenshot: red inside the rectangle, black outside.
pixel() { convert "$work/shot.png" -format "%[pixel:p{$1,$2}]" info:; }
[ "$(pixel 20 30)" = "srgb(255,0,0)" ] || { echo "inside: $(pixel 20 30)"; exit 1; }
[ "$(pixel 5 5)" = "srgb(0,0,0)" ] || { echo "outside: $(pixel 5 5)"; exit 1; }
echo "window test passed"
