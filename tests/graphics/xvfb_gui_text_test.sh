#!/usr/bin/env bash
# Real typing and pasting into GUI text fields on a virtual X display (on_xvfb.sh):
# xdotool types a text of characters the keymap lacks, one past U+FFFF among them, into
# one field of gui_text_fields.zvb: for each it binds a spare key, presses it and binds
# the key again soon after (to nothing, or to the next character), as a keymap changed
# while a program runs does, and the program's frames last longer than such a binding.
# Then it presses Ctrl+V in another field while gui_paste_owner.zvb owns the clipboard
# with a text past U+FFFF. Both texts must arrive as they were. Skipped (exit 77) where
# Xvfb or xdotool is missing.
set -euo pipefail
zvb="$1"
[[ "$zvb" == /* ]] || zvb="$(cd "$(dirname "$zvb")" && pwd)/$(basename "$zvb")"
here="$(cd "$(dirname "$0")" && pwd)"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
{ echo "TYPING\$ = \"$work/typing\""; echo "PASTING\$ = \"$work/pasting\""; cat "$here/gui_text_fields.zvb"; } \
  >"$work/fields.zvb"
{ echo "OWNING\$ = \"$work/owning\""; echo "DONE\$ = \"$work/done\""; cat "$here/gui_paste_owner.zvb"; } \
  >"$work/owner.zvb"

cat >"$work/drive.sh" <<DRIVE
set -euo pipefail
. "$here/find_window.sh"
wait_for() { for _ in \$(seq 400); do [ -e "\$1" ] && return 0; sleep 0.05; done; return 1; }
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
# The paste waits for the owner's answer, however late its frame loop gives it. With
# the machine loaded a single Ctrl+V still went unanswered in some runs (the cause is not
# yet found, see the clipboard test for single pastes): Ctrl+V again every 5 s until the
# program, which ends at the first text pasted, has ended.
while kill -0 \$prog 2>/dev/null; do
  xdotool key ctrl+v 2>/dev/null || true
  for _ in \$(seq 100); do kill -0 \$prog 2>/dev/null || break; sleep 0.05; done
done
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
