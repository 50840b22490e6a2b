#!/usr/bin/env bash
# Writes the sound files of the sample player's tests that common tools make: Ogg
# Vorbis (oggenc), Ogg Opus (opusenc), FLAC (flac), MP3 (lame), and IMA and Microsoft
# ADPCM WAV files (sox) with the samples sox decodes them to beside them (NAME.s16, raw
# 16-bit little-endian), which the tests compare sample for sample. The files are
# committed; this script says how each was made (Debian 12: sox, vorbis-tools,
# opus-tools, flac, lame). Run it in this folder.
set -euo pipefail
cd "$(dirname "$0")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# A quarter of a second of 440 Hz at half scale, mono at 22050 Hz, in each codec; FLAC
# a tenth of a second (it keeps every sample).
sox -n -r 22050 -c 1 -b 16 "$tmp/tone.wav" synth 0.25 sine 440 vol 0.5
sox -n -r 22050 -c 1 -b 16 "$tmp/short.wav" synth 0.1 sine 440 vol 0.5
sox -n -r 44100 -c 2 -b 16 "$tmp/stereo.wav" synth 0.25 sine 440 sine 660 vol 0.5
oggenc -Q -q 0 -o vorbis_mono.ogg "$tmp/tone.wav"
oggenc -Q -q 0 -o vorbis_stereo.ogg "$tmp/stereo.wav"
opusenc --quiet --bitrate 16 "$tmp/tone.wav" opus_mono.opus
flac -s -f --no-padding -o flac_mono.flac "$tmp/short.wav"
lame --silent -b 32 "$tmp/tone.wav" mp3_mono.mp3
lame --silent -b 32 --id3v2-only --tt "Tone" "$tmp/tone.wav" mp3_id3.mp3

# One sample frame in each codec: the sounds that once locked the player in a loop.
python3 - "$tmp/one.wav" <<'PY'
import struct, sys
frames = struct.pack("<h", 12000)
fmt = struct.pack("<HHIIHH", 1, 1, 22050, 44100, 2, 16)
body = b"WAVEfmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(frames)) + frames
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY
oggenc -Q -q 0 -o one_frame.ogg "$tmp/one.wav"
opusenc --quiet --bitrate 16 "$tmp/one.wav" one_frame.opus
flac -s -f --no-padding -o one_frame.flac "$tmp/one.wav"
lame --silent -b 32 "$tmp/one.wav" one_frame.mp3
# FLAC in Ogg, which only native FLAC may carry to its decoder.
flac -s -f --no-padding --ogg -o ogg_flac.oga "$tmp/one.wav"
# A minute of digital silence in 4 KB: decoded whole it would take 670 times its size.
sox -D -n -r 22050 -c 1 -b 16 "$tmp/silence.wav" trim 0 60
flac -s -f --no-padding -o flac_silence.flac "$tmp/silence.wav"

# ADPCM: 1, 3 and 8 channels (sox's block of 256 bytes a channel), and files whose last
# block is short, cut from longer ones (the data chunk keeps the first N bytes).
cut_data() { # cut_data IN OUT BYTES
  python3 - "$@" <<'PY'
import struct, sys
src, dst, keep = sys.argv[1], sys.argv[2], int(sys.argv[3])
b = open(src, "rb").read()
at, parts = 12, []
while at + 8 <= len(b):
    tag, n = b[at:at + 4], struct.unpack("<I", b[at + 4:at + 8])[0]
    chunk = b[at:at + 8 + n + (n & 1)]
    if tag == b"data":
        data = chunk[8:8 + n][:keep]
        chunk = b"data" + struct.pack("<I", len(data)) + data + b"\0" * (len(data) & 1)
    if tag != b"fact":
        parts.append(chunk)
    at += 8 + n + (n & 1)
body = b"WAVE" + b"".join(parts)
open(dst, "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY
}
for ch in 1 3 8; do
  sox -n -r 8000 -c "$ch" -b 16 "$tmp/src$ch.wav" synth 0.03 sine 440 sine 660 sine 880
  sox "$tmp/src$ch.wav" -e ima-adpcm "ima_adpcm_${ch}ch.wav"
  sox "$tmp/src$ch.wav" -e ms-adpcm "ms_adpcm_${ch}ch.wav"
done
sox -n -r 8000 -c 1 -b 16 "$tmp/long1.wav" synth 0.1 sine 440
sox -n -r 8000 -c 2 -b 16 "$tmp/long2.wav" synth 0.1 sine 440 sine 550
sox "$tmp/long1.wav" -e ima-adpcm "$tmp/ima1.wav"
sox "$tmp/long2.wav" -e ima-adpcm "$tmp/ima2.wav"
sox "$tmp/long1.wav" -e ms-adpcm "$tmp/ms1.wav"
sox "$tmp/long2.wav" -e ms-adpcm "$tmp/ms2.wav"
cut_data "$tmp/ima1.wav" ima_adpcm_one_short_block.wav 36    # 65 frames in a file of 96 bytes
cut_data "$tmp/ima1.wav" ima_adpcm_short_block.wav 100       # 193 frames of a block of 505
cut_data "$tmp/ima1.wav" ima_adpcm_short_last_block.wav 300  # a whole block and 81 frames
cut_data "$tmp/ima2.wav" ima_adpcm_stereo_short.wav 530      # a whole block and 17 frames
cut_data "$tmp/ms1.wav" ms_adpcm_short_last_block.wav 300    # a whole block and 90 frames
cut_data "$tmp/ms1.wav" ms_adpcm_under_a_block.wav 40        # 68 frames of a block of 500
cut_data "$tmp/ms2.wav" ms_adpcm_stereo_short.wav 529        # a whole block and 3 frames
for f in ima_adpcm_mono.wav ms_adpcm_mono.wav ima_adpcm_*ch.wav ms_adpcm_*ch.wav ima_adpcm_*short*.wav ms_adpcm_*short*.wav ms_adpcm_under_a_block.wav; do
  sox "$f" -t s16 "${f%.wav}.s16"
done

# WAV files of MP3 and GSM 6.10 samples, which no decoder may see.
sox "$tmp/tone.wav" -r 8000 -e gsm-full-rate gsm_610.wav
python3 - mp3_mono.mp3 wav_of_mp3.wav <<'PY'
import struct, sys
mp3 = open(sys.argv[1], "rb").read()
# MPEGLAYER3WAVEFORMAT: tag 0x55, then its 12-byte extension.
fmt = struct.pack("<HHIIHHH", 0x55, 1, 22050, 4000, 1, 0, 12) + struct.pack("<HIHHH", 1, 2, 104, 1, 1393)
body = b"WAVEfmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(mp3)) + mp3
open(sys.argv[2], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY
