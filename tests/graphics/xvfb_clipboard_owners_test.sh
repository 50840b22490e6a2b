#!/usr/bin/env bash
# The X clipboard with the owners and readers scripts use, on a virtual display
# (on_xvfb.sh):
# - texts of 5 KB, 1 MB and 20 MB owned by xsel (which names INCR as its answer's target
#   for a text in pieces), xclip, and xclip offering the plain STRING type alone, read
#   whole by CLIPBOARD.GET$ (clipboard_get.zvb);
# - a program owning a text (clipboard_holder.zvb), 20 MB and 12 bytes, while xclip
#   readers go away before their answer: 20 started at once and killed a few ms later,
#   twice, then ten one after the other, each killed 1 to 90 ms after it started. The
#   owner must live on, and a last read by xclip gets the text whole.
# Skipped (exit 77) where Xvfb, xsel or xclip is missing.
set -euo pipefail
zvb="$1"
[[ "$zvb" == /* ]] || zvb="$(cd "$(dirname "$zvb")" && pwd)/$(basename "$zvb")"
here="$(cd "$(dirname "$0")" && pwd)"
command -v Xvfb >/dev/null && command -v xsel >/dev/null && command -v xclip >/dev/null || exit 77
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
{ echo "OUT\$ = \"$work/got\""; cat "$here/clipboard_get.zvb"; } >"$work/get.zvb"
{ echo "SOURCE\$ = \"$work/held\""; echo "READY\$ = \"$work/ready\""; echo "DONE\$ = \"$work/done\""
  cat "$here/clipboard_holder.zvb"; } >"$work/holder.zvb"

cat >"$work/drive.sh" <<'DRIVE'
set -uo pipefail
zvb="$1" work="$2"
cd "$work"
failed=0
text() { # text SIZE: SIZE bytes ending in "the end"
  head -c "$(($1 - 7))" /dev/zero | tr '\0' 'x' | sed 's/x\{16\}/0123456789abcdef/g'
  printf 'the end'
}
# Each owner runs in the foreground, so that the next starts once it has gone and is
# read once it owns the clipboard.
for owner in "xsel --clipboard --nodetach --input" "xclip -quiet -selection clipboard -i" \
  "xclip -quiet -selection clipboard -t STRING -i"; do
  for size in 5000 1000000 20000000; do
    text "$size" >sent
    $owner <sent >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 2400); do
      xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1 && break
      sleep 0.05
    done
    rm -f got
    "$zvb" get.zvb >get.log 2>&1 || { echo "$owner, $size bytes: the reader failed"; cat get.log; failed=1; }
    if cmp -s got sent; then echo "$owner, $size bytes: whole"
    else echo "$owner, $size bytes: read $(wc -c <got 2>/dev/null) bytes"; failed=1; fi
    kill "$pid"
    wait "$pid"
  done
done
for size in 20000000 12; do
  if [ "$size" = 12 ]; then printf 'twelve bytes' >held; else text "$size" >held; fi
  rm -f ready done
  "$zvb" holder.zvb >holder.log 2>&1 &
  holder=$!
  for _ in $(seq 2400); do [ -e ready ] && break; sleep 0.05; done
  for pause in 0.005 0.05; do
    readers=""
    for _ in $(seq 20); do xclip -o -selection clipboard >/dev/null 2>&1 & readers="$readers $!"; done
    sleep "$pause"
    kill -9 $readers 2>/dev/null
    wait $readers 2>/dev/null
  done
  for _ in $(seq 10); do
    xclip -o -selection clipboard >/dev/null 2>&1 &
    reader=$!
    sleep "0.0$((RANDOM % 9 + 1))"
    kill -9 $reader 2>/dev/null
    wait $reader 2>/dev/null
  done
  timeout 120 xclip -o -selection clipboard >got
  if cmp -s got held; then echo "$size bytes after readers went away: whole"
  else echo "$size bytes after readers went away: read $(wc -c <got) bytes"; failed=1; fi
  touch done
  status=0
  wait $holder || status=$?
  echo "owner: status $status, $(cat holder.log)"
  [ "$status" = 0 ] && [ "$(cat holder.log)" = "owner lived" ] || failed=1
done
exit $failed
DRIVE
if ! "$here/on_xvfb.sh" --screen 640x480x24 bash "$work/drive.sh" "$zvb" "$work" >"$work/report" 2>&1; then
  echo "clipboard owners test failed:"; cat "$work/report"; exit 1
fi
cat "$work/report"
echo "clipboard owners test passed"
