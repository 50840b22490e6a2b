#!/usr/bin/env bash
# INKEY$ and WAITKEY$ written without "()" inside a SUB or FUNCTION read the window's
# keys, as they do in the main program, on a real X server (a virtual display,
# on_xvfb.sh) with keys typed by xdotool:
#   - pause: the pause-screen SUB of docs/graphics.md, taken from the page as it stands,
#     waits in its INKEY$ loop until a key comes and then returns;
#   - waitkey: a FUNCTION that returns WAITKEY$ waits for a key at each call, so two
#     calls give the two keys typed, in order.
# A name read as a fresh variable of the function instead gives NONE: the pause screen
# never ends and the FUNCTION returns at once.
# Skipped (exit 77) where Xvfb or xdotool is missing.
#   xvfb_bare_key_names_test.sh ZVB
set -uo pipefail
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77
zvb=$(realpath "$1")
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

pause_sub=$(awk '/^SUB PAUSE_SCREEN\(\)$/,/^END SUB$/' "$here/../../docs/graphics.md")
[ -n "$pause_sub" ] || { echo "docs/graphics.md has no SUB PAUSE_SCREEN()"; exit 1; }

mark() {  # NAME: the SUB that tells the drive where the program is
  cat <<ZVB
SUB MARK(S\$)
  TXTWRITER "$1.state", S\$
END SUB
ZVB
}

{ mark pause; cat <<ZVB; } >"$work/pause.zvb"
HEADLESS = FALSE
$pause_sub
SCREEN 320, 200, "bare pause"
MARK "paused"
PAUSE_SCREEN
PRINT "resumed"
ZVB

{ mark waitkey; cat <<'ZVB'; } >"$work/waitkey.zvb"
FUNCTION NEXT_KEY$()
  RETURN WAITKEY$
END FUNCTION
SCREEN 320, 200, "bare waitkey"
CLS 0, 0, 0
SCREENFLIP
MARK "waiting"
FIRST$ = NEXT_KEY$()
MARK "first"
PRINT FIRST$; " "; NEXT_KEY$()
ZVB

cat >"$work/drive.sh" <<DRIVE
set -u
zvb="$zvb" window_prefix=bare run_seconds=60
. "$here/window_drive.sh"
export SDL_AUDIO_DRIVER=dummy NO_COLOR=1
cd "$work"
start pause
state pause paused
focus pause
# Still waiting for its key: the SUB's loop did not end by itself.
sleep 0.3
kill -0 \$prog 2>/dev/null || echo "the pause screen ended before its key" >>pause.out
xdotool key a
finish pause

start waitkey
state waitkey waiting
focus waitkey
sleep 0.3
[ "\$(cat waitkey.state)" = waiting ] || echo "the FUNCTION returned before its key" >>waitkey.out
xdotool key a
state waitkey first
xdotool key b
finish waitkey
DRIVE
"$here/on_xvfb.sh" bash "$work/drive.sh" || { echo "the drive failed"; exit 1; }

. "$here/window_drive.sh"
fail=0
check pause "resumed
exit:0"
check waitkey "A B
exit:0"
[ $fail = 0 ] && echo "the bare INKEY\$ and WAITKEY\$ in a SUB and a FUNCTION waited for their keys"
exit $fail
