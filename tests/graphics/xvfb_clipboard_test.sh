#!/usr/bin/env bash
# Programs on one virtual X display (on_xvfb.sh) pass texts through the X clipboard:
# clipboard_owner.zvb copies a text that clipboard_reader.zvb reads, then reads the
# reply the reader copies, then copies a text larger than one X request may carry,
# which the reader reads whole. Then three programs (clipboard_paste.zvb) paste that
# text at once, and one more pastes while the owner sleeps 2 s in a frame, as a busy
# program does: each gets it whole with its one paste. Each program's window outlives
# the other's last request, since X ends a program that answers a window already gone.
# Skipped (exit 77) where Xvfb is missing.
set -euo pipefail

if [ "${1:-}" = "--on-display" ]; then
  # Inside the virtual display; the owner ends last.
  zvb="$2" work="$3"
  paste() { "$zvb" "$work/paste$1.zvb" >"$work/paste$1.txt" 2>&1; }
  "$zvb" "$work/owner.zvb" >"$work/owner.txt" 2>&1 &
  owner=$!
  status=0
  "$zvb" "$work/reader.zvb" >"$work/reader.txt" 2>&1 || status=$?
  pids=""
  for n in 1 2 3; do paste "$n" & pids="$pids $!"; done
  for pid in $pids; do wait "$pid" || status=$?; done
  paste 4 &
  slow=$!
  for _ in $(seq 400); do [ -e "$work/ready4" ] && break; sleep 0.05; done
  touch "$work/slow"
  wait $slow || status=$?
  touch "$work/done"
  wait $owner || status=$?
  exit $status
fi

zvb="$1"
here="$(cd "$(dirname "$0")" && pwd)"
command -v Xvfb >/dev/null || exit 77
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
files() {
  for name in got done slow asleep; do echo "${name^^}\$ = \"$work/$name\""; done
}
for prog in owner reader; do
  { files; cat "$here/clipboard_$prog.zvb"; } >"$work/$prog.zvb"
done
for n in 1 2 3 4; do
  ready=""
  [ "$n" = 4 ] && ready="$work/ready4"
  { files; echo "READY\$ = \"$ready\""; cat "$here/clipboard_paste.zvb"; } >"$work/paste$n.zvb"
done
if ! "$here/on_xvfb.sh" --screen 640x480x24 bash "$0" --on-display "$zvb" "$work"; then
  echo "a program failed:"; cat "$work"/*.txt; exit 1
fi

expected_owner="owner read: reply ✓"
expected_reader="reader read: Grüße from the owner
reader read 17600007 bytes ending in the end"
expected_paste="pasted 17600007 bytes ending in the end"
failed=0
[ "$(cat "$work/owner.txt")" = "$expected_owner" ] || failed=1
[ "$(cat "$work/reader.txt")" = "$expected_reader" ] || failed=1
for n in 1 2 3 4; do
  [ "$(cat "$work/paste$n.txt")" = "$expected_paste" ] || failed=1
done
if [ $failed = 1 ]; then
  for f in owner reader paste1 paste2 paste3 paste4; do echo "$f:"; cat "$work/$f.txt"; done
  exit 1
fi
echo "clipboard test passed"
