#!/usr/bin/env bash
# A probe run by hand (figures for a reader, not a test): programs that stream sound as
# docs/sound.md says, keeping half a second queued with SOUND.QUEUED() in buffers
# of 256, 512, 1024 and 8192 values, at 8000, 11025, 22050, 44100, 48000 and 96000 Hz,
# mono and stereo, on SDL's disk driver at real time with device blocks of 256, 1024 and
# 4096 frames, RUNS runs of each (all at once, on top of whatever else loads the
# machine). The disk driver writes what is heard; each run's recording is searched for
# frames of silence inside the stream (the signal, 0.3 + 0.2 sin, never comes near 0)
# and its length compared with the values queued. Prints a line per combination with
# the runs that gapped, and the totals.
#
#   bench/pcm_stream_gaps.sh [ZVB [RUNS]]
# ZVB defaults to build/host/zvb, RUNS to 10. A combination's stream lasts a second or
# three buffers, whichever is longer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
zvb="${1:-$root/build/host/zvb}"
runs="${2:-10}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One run: writes the program, plays it on the disk driver and prints
# "gaps=G quiet=Q length=L expected=E" for its recording.
one() { # one RATE CHANNELS VALUES BLOCK RUN
  local rate=$1 ch=$2 n=$3 block=$4 run=$5
  local name="$work/r${rate}_c${ch}_n${n}_b${block}_$run"
  local buffers=$(( (rate * ch + n - 1) / n ))
  [ "$buffers" -lt 3 ] && buffers=3
  cat >"$name.zvb" <<PROG
RATE = $rate
CH = $ch
N = $n
LEAD = RATE * CH * 2                  ' half a second, in bytes
SOUND.INIT
FOR B = 0 TO $buffers - 1
  DO WHILE SOUND.QUEUED() >= LEAD
    GFX.DELAY 1
  LOOP
  F = INT(IOTA(N, B * N) / CH)        ' the frame of each value
  SOUND.PLAYBUFFER 0.3 + 0.2 * SIN(2 * PI * 440 * F / RATE), RATE, CH
NEXT
DO WHILE SOUND.QUEUED() > 0
  GFX.DELAY 5
LOOP
GFX.DELAY 200
PROG
  SDL_AUDIO_DRIVER=disk SDL_AUDIO_DISK_OUTPUT_FILE="$name.raw" SDL_AUDIO_DEVICE_SAMPLE_FRAMES=$block \
    "$zvb" "$name.zvb" >/dev/null 2>"$name.err" || { echo "failed: $(cat "$name.err")"; return; }
  python3 - "$name.raw" "$rate" "$ch" "$(( buffers * n / ch ))" 2>&1 <<'PY' || echo "analysis failed"
import array, sys
raw, rate, ch, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
x = array.array('f')
with open(raw, 'rb') as f:
    x.frombytes(f.read())
left = x[0::2]                     # the device: float stereo at 44100 Hz
loud = [i for i, v in enumerate(left) if abs(v) > 0.05]
if not loud:
    print("gaps=1 quiet=all length=0 expected=?"); sys.exit()
first, last = loud[0], loud[-1]
quiet, gaps, was, at = 0, 0, False, None
for i, v in enumerate(left[first:last + 1]):
    q = abs(v) <= 0.05
    quiet += q
    gaps += q and not was
    if q and at is None:
        at = i
    was = q
expected = (frames - 1) * 44100 / rate + 1
where = f" first_gap_at={at / 44.1:.0f}ms" if at is not None else ""
print(f"gaps={gaps} quiet={quiet} length={last - first + 1} expected={expected:.0f}{where}")
PY
  rm -f "$name.raw"
}
export -f one
export zvb work

combos=()
for n in 256 512 1024 8192; do
  for rate in 8000 11025 22050 44100 48000 96000; do
    for ch in 1 2; do
      for block in 256 1024 4096; do combos+=("$rate $ch $n $block"); done
    done
  done
done

total=0 gapped=0 silent=0
for combo in "${combos[@]}"; do
  results=$(seq 1 "$runs" | xargs -P "$runs" -I{} bash -c "one $combo {}")
  good=$(grep -c '^gaps=0 ' <<<"$results" || true)
  bad=$(grep -v '^gaps=0 ' <<<"$results" | grep -c . || true)
  long=$(awk '/^gaps=/ { split($3, l, "="); split($4, e, "="); d = l[2] - e[2]; if (d < 0) d = -d; if (d > m) m = d } END { print m + 0 }' <<<"$results")
  set -- $combo
  printf '%6s Hz, %s ch, %4s values, blocks of %4s: %2d of %d runs gapped; length off by up to %s frames\n' \
    "$1" "$2" "$3" "$4" "$bad" "$runs" "$long"
  [ "$bad" -gt 0 ] && grep -v '^gaps=0 ' <<<"$results" | grep . | sed 's/^/    /'
  # A run whose output is lost (an empty line) is counted apart: it neither gapped nor held.
  [ $((good + bad)) -lt "$runs" ] && echo "    $((runs - good - bad)) runs gave no figure"
  total=$((total + good + bad)) gapped=$((gapped + bad)) silent=$((silent + runs - good - bad))
done
echo "$gapped of $total runs gapped ($silent gave no figure)"
