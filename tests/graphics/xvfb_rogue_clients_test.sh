#!/usr/bin/env bash
# Other programs on a virtual display (on_xvfb.sh) hand a zvBasic program's window what
# it does not expect (rogue_client.c): an owner of the clipboard that lists a type
# naming no atom, and then a list that is not one of atoms; drag and drop messages that
# name a source window that does not exist. The program must live on, and then read the
# text an ordinary owner (xclip) holds. An owner that offers TEXT alone and gives it in
# STRING, 12 bytes at once and 10000 in pieces, telling again at the end of the pieces
# (as xsel does), is read whole by CLIPBOARD.GET$. Skipped (exit 77) where Xvfb, xdotool
# or xclip is missing.
set -euo pipefail
zvb="$1" rogue="$2"
[[ "$zvb" == /* ]] || zvb="$(cd "$(dirname "$zvb")" && pwd)/$(basename "$zvb")"
[[ "$rogue" == /* ]] || rogue="$(cd "$(dirname "$rogue")" && pwd)/$(basename "$rogue")"
here="$(cd "$(dirname "$0")" && pwd)"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xclip >/dev/null || exit 77
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
{ echo "READY\$ = \"$work/ready\""; echo "DONE\$ = \"$work/done\""; cat "$here/window_alive.zvb"; } >"$work/alive.zvb"
{ echo "OUT\$ = \"$work/got\""; cat "$here/clipboard_get.zvb"; } >"$work/get.zvb"

cat >"$work/drive.sh" <<'DRIVE'
set -uo pipefail
zvb="$1" rogue="$2" here="$3" work="$4"
. "$here/find_window.sh"
cd "$work"
"$zvb" alive.zvb >alive.log 2>&1 &
alive=$!
for _ in $(seq 2400); do [ -e ready ] && break; sleep 0.05; done
win=$(find_window "zvb alive") || exit 1
# The program asks each new owner for its types (the owner says how often it answered).
"$rogue" owner 2 no-atom
"$rogue" dnd "$win"
"$rogue" owner 2 not-atoms
for size in 12 10000; do
  head -c "$size" /dev/zero | tr '\0' 'x' | sed 's/x\{10\}/0123456789/g' >sent
  "$rogue" text 30 <sent &
  owner=$!
  for _ in $(seq 2400); do xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1 && break; sleep 0.05; done
  rm -f got
  "$zvb" get.zvb >get.log 2>&1
  if cmp -s got sent; then echo "TEXT given in STRING, $size bytes: whole"
  else echo "TEXT given in STRING, $size bytes: read $(wc -c <got 2>/dev/null) bytes"; fi
  kill $owner
  wait $owner
done
printf 'plain' | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
owner=$!
for _ in $(seq 2400); do xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1 && break; sleep 0.05; done
touch done
status=0
wait $alive || status=$?
kill $owner
wait $owner
echo "status $status: $(cat alive.log)"
exit $status
DRIVE
if ! "$here/on_xvfb.sh" --screen 640x480x24 bash "$work/drive.sh" "$zvb" "$rogue" "$here" "$work" >"$work/report" 2>&1; then
  echo "rogue clients test failed:"; cat "$work/report"; exit 1
fi
cat "$work/report"
[ "$(tail -1 "$work/report")" = "status 0: lived, the clipboard holds plain" ] &&
  [ "$(grep -c '^answered [1-9]' "$work/report")" = 2 ] &&
  [ "$(grep -c '^TEXT given in STRING, [0-9]* bytes: whole$' "$work/report")" = 2 ] ||
  { echo "unexpected report"; exit 1; }
echo "rogue clients test passed"
