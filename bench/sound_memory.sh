#!/usr/bin/env bash
# Prints the memory figures of sound files as programs load them (no timing; figures
# for a reader, not a test):
#  - AUDIO.LOADMUS and AUDIO.PLAYMUS of a 10-minute Ogg Vorbis file against a
#    half-second one: music is decoded while it plays, so the peak resident memory of
#    the two runs should differ by a few MB, not by the 100 MB the long one's samples
#    take;
#  - AUDIO.LOADWAV of the same 10-minute file, which states its length: the peak
#    against its samples' 101 MiB (16-bit stereo at 44.1 kHz), which it should pass by
#    no more than the program's own few MB;
#  - SFX.LOAD of a one-minute 16-bit stereo WAV file at 44.1 kHz (10.6 MB; 21.2 MB of
#    float samples once converted, the longest it takes): the peak against the converted
#    sample's size, and the resident memory once the sample is replaced by a small one;
#  - SFX.LOAD of 48 minutes of 8-bit mono at 1000 Hz (2.9 MB), which it refuses before
#    decoding any of it: the time and peak memory of the refusal (it took 12-17 s and a
#    gigabyte when the whole was converted); both should stay far under 2 s and 256 MB.
#
#   bench/sound_memory.sh [ZVB]
# ZVB defaults to build/host/zvb. The files are made in a temporary folder with sox and
# oggenc (Debian's sox and vorbis-tools, installed with apt-get when missing).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
zvb="${1:-$root/build/host/zvb}"
missing=()
command -v sox >/dev/null || missing+=(sox)
command -v oggenc >/dev/null || missing+=(vorbis-tools)
if [ "${#missing[@]}" -gt 0 ]; then
  echo "${missing[*]} missing; installing with apt-get" >&2
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y -qq "${missing[@]}" >/dev/null
  else sudo apt-get install -y -qq "${missing[@]}" >/dev/null; fi
fi
export SDL_AUDIO_DRIVER=dummy SDL_VIDEO_DRIVER=offscreen
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

sox -n -r 44100 -c 2 -b 16 half.wav synth 0.5 sine 440 sine 660 vol 0.5
sox -n -r 44100 -c 2 -b 16 long.wav synth 600 sine 220:880 sine 330:990 vol 0.5
oggenc -Q -q 2 -o half.ogg half.wav
oggenc -Q -q 2 -o long.ogg long.wav
sox -n -r 44100 -c 2 -b 16 minute.wav synth 60 sine 440 sine 660 vol 0.5
sox -n -r 1000 -c 1 -b 8 hours.wav synth 2880 sine 100 vol 0.5
rm -f long.wav

kb() { awk -v k="$2" '$1 == k":" { print $2 }' "/proc/$1/status"; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# Runs the program in the background and, at each line it prints, reads the process's
# resident memory (VmRSS) and its peak (VmHWM); the program waits after each line.
run() { # run PROGRAM.zvb: prints "LINE rss=MB peak=MB" for each line
  # Line-buffered, so that each line shows as the program prints it.
  stdbuf -oL "$zvb" "$1" >out.txt 2>err.txt &
  local pid=$! seen=0
  while kill -0 "$pid" 2>/dev/null; do
    local lines
    lines=$(wc -l <out.txt)
    if [ "$lines" -gt "$seen" ]; then
      seen=$lines
      echo "  $(sed -n "${lines}p" out.txt): resident $(mb "$(kb "$pid" VmRSS)") MiB, peak $(mb "$(kb "$pid" VmHWM)") MiB"
    fi
    sleep 0.05
  done
  wait "$pid" || { cat err.txt >&2; return 1; }
}

cat >music.zvb <<'PROG'
AUDIO.INIT
M = AUDIO.LOADMUS(COMMAND_FILE$)
AUDIO.PLAYMUS M
SLEEP 3000
PRINT "after 3 s of music"
SLEEP 500
AUDIO.CLOSE
PROG
for f in half long; do
  sed "s/COMMAND_FILE\\$/\"$f.ogg\"/" music.zvb >"music_$f.zvb"
  echo "AUDIO.LOADMUS of $f.ogg ($(( $(stat -c %s "$f.ogg") / 1024 )) KiB) played for 3 s:"
  run "music_$f.zvb"
done

cat >sound.zvb <<'PROG'
AUDIO.INIT
ID = AUDIO.LOADWAV("long.ogg")
PRINT "after AUDIO.LOADWAV of long.ogg"
SLEEP 500
AUDIO.CLOSE
PROG
echo "AUDIO.LOADWAV of long.ogg (101 MiB of samples):"
run sound.zvb

cat >sfx.zvb <<'PROG'
SFX.LOAD 1, "minute.wav"
PRINT "after SFX.LOAD of minute.wav"
SLEEP 500
SFX.LOAD 1, "half.wav"
PRINT "after replacing it with half.wav"
SLEEP 500
PROG
echo "SFX.LOAD of minute.wav ($(mb $(( $(stat -c %s minute.wav) / 1024 ))) MiB; $(mb $(( $(stat -c %s minute.wav) * 2 / 1024 ))) MiB converted):"
run sfx.zvb

cat >long_sfx.zvb <<'PROG'
T = GFX.TICKS()
TRY
  SFX.LOAD 1, "hours.wav"
CATCH
  PRINT ERRMSG$
ENDTRY
PRINT "refused in "; GFX.TICKS() - T; " ms"
SLEEP 500
PROG
echo "SFX.LOAD of hours.wav ($(mb $(( $(stat -c %s hours.wav) / 1024 ))) MiB, 48 minutes):"
run long_sfx.zvb
