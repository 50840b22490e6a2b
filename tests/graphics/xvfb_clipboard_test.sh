#!/usr/bin/env bash
# Two programs on one virtual X display (on_xvfb.sh) pass texts through the X clipboard:
# clipboard_owner.zvb copies a text that clipboard_reader.zvb reads, then reads the
# reply the reader copies, then copies a text larger than one X request may carry,
# which the reader reads whole. Each program's window outlives the other's last request,
# since X ends a program that answers a window already gone. Skipped (exit 77) where
# Xvfb is missing.
set -euo pipefail

if [ "${1:-}" = "--on-display" ]; then
  # Inside the virtual display: both programs side by side; the owner ends last.
  zvb="$2" work="$3"
  "$zvb" "$work/owner.zvb" >"$work/owner.txt" 2>&1 &
  owner=$!
  "$zvb" "$work/reader.zvb" >"$work/reader.txt" 2>&1 &
  reader=$!
  status=0
  wait $reader || status=$?
  touch "$work/done"
  wait $owner || status=$?
  exit $status
fi

zvb="$1"
here="$(cd "$(dirname "$0")" && pwd)"
command -v Xvfb >/dev/null || exit 77
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for prog in owner reader; do
  { echo "GOT\$ = \"$work/got\""; echo "DONE\$ = \"$work/done\""; cat "$here/clipboard_$prog.zvb"; } >"$work/$prog.zvb"
done
if ! "$here/on_xvfb.sh" --screen 640x480x24 bash "$0" --on-display "$zvb" "$work"; then
  echo "a program failed:"; cat "$work/owner.txt" "$work/reader.txt"; exit 1
fi

expected_owner="owner read: reply ✓"
expected_reader="reader read: Grüße from the owner
reader read 17600007 bytes ending in the end"
if [ "$(cat "$work/owner.txt")" != "$expected_owner" ] || [ "$(cat "$work/reader.txt")" != "$expected_reader" ]; then
  echo "owner:"; cat "$work/owner.txt"; echo "reader:"; cat "$work/reader.txt"; exit 1
fi
echo "clipboard test passed"
