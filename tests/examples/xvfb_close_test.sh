#!/usr/bin/env bash
# The two interactive examples closed by hand: each runs in a real window on a virtual
# display (xvfb-run) on SDL's default renderer, from a scratch copy of the examples
# folder, and is closed with the window's close button while it runs (close_button
# sends the request a window manager sends). Each must end by itself with status 0
# and no error. Skipped (exit 77) where xvfb-run or xdotool is missing.
#   xvfb_close_test.sh ZVB EXAMPLES_DIR CLOSE_BUTTON
set -uo pipefail
zvb=$1 examples=$2 close_button=$3
command -v xvfb-run >/dev/null && command -v xdotool >/dev/null || exit 77
# The programs run in other directories: both are called by their absolute paths.
absolute() { [[ "$1" == /* ]] && echo "$1" || echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
zvb=$(absolute "$zvb") close_button=$(absolute "$close_button")
work=$(mktemp -d) || exit 2
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT

# NAME TITLE: runs the example, closes its window after a second of frames, and
# prints what it printed, then "exit:" and its status.
cat >"$work/close_one.sh" <<'ONE'
set -u
zvb=$1 dir=$2 name=$3 title=$4 close_button=$5
unset SDL_VIDEO_DRIVER SDL_RENDER_DRIVER SDL_FRAMEBUFFER_ACCELERATION
export SDL_AUDIO_DRIVER=dummy TZ=UTC NO_COLOR=1
cd "$dir" || exit 2
timeout 60 "$zvb" "$name.zvb" </dev/null >out.txt 2>&1 &
prog=$!
win=$(timeout 20 xdotool search --sync --name "^$title\$" | head -1)
[ -n "$win" ] || { echo "no window named $title"; kill $prog; exit 1; }
sleep 1
"$close_button" "$win" || { echo "the close request was not sent"; kill $prog; exit 1; }
wait $prog
echo "exit:$?" >>out.txt
ONE

fail=0
for example in "settings_editor Settings" "platformer Platformer"; do
  read -r name title <<<"$example"
  dir="$work/$name"
  mkdir -p "$dir" && cp -R "$examples/." "$dir/" || exit 2
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/close_one.sh" "$zvb" "$dir" "$name" "$title" \
    "$close_button" || { echo "$name: the run failed"; fail=1; continue; }
  out=$(cat "$dir/out.txt")
  if [[ "$out" != *"exit:0" ]] || grep -q "Error" <<<"$out"; then
    echo "$name.zvb, closed by hand, ended so:"; echo "$out"; fail=1
  fi
done
[ $fail = 0 ] && echo "both examples closed by hand ended cleanly"
exit $fail
