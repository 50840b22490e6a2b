#!/usr/bin/env bash
# Real typing and pasting into GUI text fields on a virtual X display (on_xvfb.sh):
# xdotool types a text of characters the keymap lacks, one past U+FFFF among them, into
# one field of gui_text_fields.zvb: for each it binds a spare key, presses it and binds
# the key again soon after (to nothing, or to the next character), as a keymap changed
# while a program runs does, and the program's frames last longer than such a binding.
# Then it presses Ctrl+V in another field while gui_paste_owner.zvb owns the clipboard
# with a text past U+FFFF, once, its V and the release of Ctrl coming in one frame as on a
# loaded machine. Both texts must arrive as they were. Skipped (exit 77) where
# Xvfb or xdotool is missing.
set -euo pipefail
zvb="$1"
[[ "$zvb" == /* ]] || zvb="$(cd "$(dirname "$zvb")" && pwd)/$(basename "$zvb")"
here="$(cd "$(dirname "$0")" && pwd)"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
{ echo "TYPING\$ = \"$work/typing\""; echo "PASTING\$ = \"$work/pasting\""; echo "CTRL\$ = \"$work/ctrl\""; cat "$here/gui_text_fields.zvb"; } \
  >"$work/fields.zvb"
{ echo "OWNING\$ = \"$work/owning\""; echo "DONE\$ = \"$work/done\""; cat "$here/gui_paste_owner.zvb"; } \
  >"$work/owner.zvb"

cat >"$work/drive.sh" <<DRIVE
set -euo pipefail
. "$here/find_window.sh"
wait_for() { for _ in \$(seq 1800); do [ -e "\$1" ] && return 0; sleep 0.05; done; return 1; }
cd "$work"
"$zvb" owner.zvb >owner.txt 2>&1 &
owner=\$!
wait_for owning
"$zvb" fields.zvb >fields.txt 2>&1 &
prog=\$!
wait_for typing
win=\$(find_window "zvb gui text")
xdotool windowfocus --sync "\$win" || true
sleep 0.2
xdotool type --delay 80 "é日😀xé日😀y"
wait_for pasting
# One Ctrl+V, in xdotool's order, its V and the release of Ctrl in one frame of the
# program: it ends at the first text pasted, or gives up after 90 s. (Each wait here is
# for progress; 90 s is far past what a loaded machine needs.)
xdotool keydown ctrl
wait_for ctrl
xdotool keydown v keyup ctrl keyup v
status=0
wait \$prog || status=\$?
touch done
wait \$owner || status=\$?
exit \$status
DRIVE
if ! "$here/on_xvfb.sh" --screen 640x480x24 bash "$work/drive.sh"; then
  echo "a program failed:"; cat "$work/fields.txt" "$work/owner.txt" 2>/dev/null; exit 1
fi

expected="typed: é日😀xé日😀y
pasted: 😀x"
actual="$(cat "$work/fields.txt")"
if [ "$actual" != "$expected" ]; then
  echo "unexpected output:"; echo "$actual" | od -c | head -20; exit 1
fi
echo "GUI text test passed"
