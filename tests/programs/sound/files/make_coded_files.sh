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

# Files compared with what a reference decoder gives for them (reference.txt, written
# here): for each, the seconds it plays, how far off they may be, and each channel's
# level (root mean square of full scale) in SDL's channel order, which is WAV's, or "-"
# where the levels are not compared. The reference is sox, or opusdec for Opus.
reference=reference.txt
echo "# FILE SECONDS TOLERANCE LEVEL... (made by make_coded_files.sh)" >"$reference"
levels() { # levels FILE CHANNELS: each channel's level as sox measures it
  local c
  for c in $(seq 1 "$2"); do
    sox "$1" -n remix "$c" stat 2>&1 | awk '/^RMS +amplitude/ { printf " %.4f", $3 }'
  done
}
seconds() { sox "$1" -n stat 2>&1 | awk '/^Length/ { printf "%.4f", $3 }'; }

# Surround sound, 3 to 8 channels: each channel its own tone and level (0.1 for the
# first, 0.2 for the second, ...), the low-frequency channel of 5.1, 6.1 and 7.1 silent
# (encoders cut its tones). Vorbis and Opus store the channels in Vorbis's order (the
# encoders reorder WAV's); played, each channel comes from the speaker the WAV gives it.
for n in 3 4 5 6 7 8; do
  synth="" remix=""
  for i in $(seq 1 "$n"); do
    level="0.$i"
    if [ "$n" -ge 6 ] && [ "$i" -eq 4 ]; then level=0; fi
    synth="$synth sine $((200 + 100 * i))"
    remix="$remix ${i}v$level"
  done
  # shellcheck disable=SC2086 # the effects are words
  sox -n -r 48000 -c "$n" -b 16 "$tmp/surround$n.wav" synth 0.2 $synth remix $remix
  oggenc -Q -q 0 -o "vorbis_${n}ch.ogg" "$tmp/surround$n.wav"
  opusenc --quiet --bitrate $((16 * n)) "$tmp/surround$n.wav" "opus_${n}ch.opus"
  opusdec --quiet "opus_${n}ch.opus" "$tmp/opus$n.wav"
  echo "vorbis_${n}ch.ogg $(seconds "$tmp/surround$n.wav") 0.01$(levels "$tmp/surround$n.wav" "$n")" >>"$reference"
  echo "opus_${n}ch.opus $(seconds "$tmp/opus$n.wav") 0.01$(levels "$tmp/opus$n.wav" "$n")" >>"$reference"
done

# Chained Ogg Vorbis: two streams of their own serial numbers one after the other, the
# second mono, stereo or at twice the rate; each plays whole, the second in the first's
# shape.
sox -n -r 22050 -c 1 -b 16 "$tmp/first.wav" synth 0.5 sine 440 vol 0.5
sox -n -r 22050 -c 1 -b 16 "$tmp/mono.wav" synth 0.5 sine 660 vol 0.3
sox -n -r 22050 -c 2 -b 16 "$tmp/stereo.wav" synth 0.5 sine 550 vol 0.4
sox -n -r 44100 -c 1 -b 16 "$tmp/fast.wav" synth 0.5 sine 550 vol 0.4
for f in first mono stereo fast; do oggenc -Q -q 0 -o "$tmp/$f.ogg" "$tmp/$f.wav"; done
cat "$tmp/first.ogg" "$tmp/mono.ogg" >vorbis_chain_mono.ogg
cat "$tmp/first.ogg" "$tmp/stereo.ogg" >vorbis_chain_stereo.ogg
cat "$tmp/first.ogg" "$tmp/fast.ogg" >vorbis_chain_rate.ogg
# sox reads a chain as far as its first link: each link is measured alone.
for f in mono stereo rate; do
  second=$f
  [ "$f" = rate ] && second=fast
  echo "vorbis_chain_$f.ogg $(python3 -c "print('%.4f' % ($(seconds "$tmp/first.ogg") + $(seconds "$tmp/$second.ogg")))") 0.01 -" >>"$reference"
done

# Chained Ogg Opus, as above: the second link at a third of the rate (libopus decodes it at
# its input rate), or in stereo; and a file glued to itself (one serial number), which
# opusdec plays once.
sox -n -r 48000 -c 1 -b 16 "$tmp/opus_first.wav" synth 0.5 sine 440 vol 0.5
sox -n -r 16000 -c 1 -b 16 "$tmp/opus_slow.wav" synth 0.5 sine 330 vol 0.4
sox -n -r 48000 -c 2 -b 16 "$tmp/opus_stereo.wav" synth 0.5 sine 550 sine 660 vol 0.4
opusenc --quiet --bitrate 16 --serial 1 "$tmp/opus_first.wav" "$tmp/opus_first.opus"
opusenc --quiet --bitrate 16 --serial 2 "$tmp/opus_slow.wav" "$tmp/opus_slow.opus"
opusenc --quiet --bitrate 16 --serial 3 "$tmp/opus_stereo.wav" "$tmp/opus_stereo.opus"
cat "$tmp/opus_first.opus" "$tmp/opus_slow.opus" >opus_chain_rate.opus
cat "$tmp/opus_first.opus" "$tmp/opus_stereo.opus" >opus_chain_stereo.opus
cat "$tmp/opus_first.opus" "$tmp/opus_first.opus" >opus_glued_to_itself.opus
for f in opus_chain_rate opus_chain_stereo opus_glued_to_itself; do
  opusdec --quiet "$f.opus" "$tmp/$f.wav"
  echo "$f.opus $(seconds "$tmp/$f.wav") 0.01 -" >>"$reference"
done

# MP3s damaged a little past their middle: the sync byte of a frame zeroed, a frame
# header with the forbidden bit rate, 16 zero bytes, and 1500 bytes of noise (more than
# libmpg123 searches by default). Each plays on past the damage, as sox plays it.
sox -D -n -r 44100 -c 1 -b 16 "$tmp/second.wav" synth 1 sine 440 vol 0.5
lame --silent -b 40 "$tmp/second.wav" "$tmp/second.mp3"
python3 - "$tmp/second.mp3" <<'PY'
import random, sys
b = open(sys.argv[1], "rb").read()
frames, at = [], 0
while at + 4 <= len(b):
    if b[at] == 0xFF and b[at + 1] & 0xE0 == 0xE0:
        frames.append(at)
        mpeg1 = (b[at + 1] >> 3) & 1
        rate = ([44100, 48000, 32000] if mpeg1 else [22050, 24000, 16000])[(b[at + 2] >> 2) & 3]
        kbits = ([0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320] if mpeg1 else
                 [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160])[b[at + 2] >> 4]
        at += (144 if mpeg1 else 72) * kbits * 1000 // rate + ((b[at + 2] >> 1) & 1)
    else:
        at += 1
middle = next(f for f in frames if f > len(b) // 2)
def damaged(name, at, data):
    out = bytearray(b)
    out[at:at + len(data)] = data
    open("mp3_damaged_%s.mp3" % name, "wb").write(bytes(out))
damaged("sync", middle, b"\0")
damaged("bitrate", middle + 2, bytes([b[middle + 2] | 0xF0]))
damaged("zeros", middle, bytes(16))
noise = random.Random(1)
damaged("noise", middle, bytes(noise.randrange(256) for _ in range(1500)))
PY
for f in sync bitrate zeros noise; do
  echo "mp3_damaged_$f.mp3 $(seconds "mp3_damaged_$f.mp3") 0.1 -" >>"$reference"
done

# The same MP3 damaged at its front: the sync byte of its first frame zeroed, 300 bytes of
# junk before it, and an ID3v2 tag in front that states too small a size. Each plays from
# its first whole frame on, as sox plays it.
python3 - "$tmp/second.mp3" <<'PY'
import random, struct, sys
b = open(sys.argv[1], "rb").read()
def id3(stated, body):
    size = bytes((stated >> s) & 0x7F for s in (21, 14, 7, 0))
    return b"ID3\x03\x00\x00" + size + body
title = b"TIT2" + struct.pack(">I", 6) + b"\x00\x00\x00Tone\x00" + bytes(40)
open("mp3_front_sync.mp3", "wb").write(b"\x00" + b[1:])
open("mp3_front_junk.mp3", "wb").write(bytes(random.Random(2).randrange(256) for _ in range(300)) + b)
open("mp3_front_tag_short.mp3", "wb").write(id3(20, title) + b)
PY
for f in sync junk tag_short; do
  echo "mp3_front_$f.mp3 $(seconds "mp3_front_$f.mp3") 0.1 -" >>"$reference"
done

# Ogg files with other bytes before their first page: an ID3v2 tag in front that states
# too small a size, and 200 bytes of junk. Each plays whole, as sox and opusdec play it.
python3 - <<'PY'
import struct
def id3(stated, body):
    size = bytes((stated >> s) & 0x7F for s in (21, 14, 7, 0))
    return b"ID3\x03\x00\x00" + size + body
title = b"TIT2" + struct.pack(">I", 6) + b"\x00\x00\x00Tone\x00" + bytes(40)
open("vorbis_front_tag_short.ogg", "wb").write(id3(20, title) + open("vorbis_mono.ogg", "rb").read())
open("opus_front_junk.opus", "wb").write(bytes(range(200)) + open("opus_mono.opus", "rb").read())
PY
echo "vorbis_front_tag_short.ogg $(seconds vorbis_front_tag_short.ogg) 0.01 -" >>"$reference"
opusdec --quiet opus_front_junk.opus "$tmp/opus_front_junk.wav"
echo "opus_front_junk.opus $(seconds "$tmp/opus_front_junk.wav") 0.01 -" >>"$reference"

# A tenth of a second with the encoder's LAME header, which states its delay and padding:
# looped, it plays without a gap.
sox -n -r 44100 -c 2 -b 16 "$tmp/tenth.wav" synth 0.1 sine 440 vol 0.5
lame --silent -b 128 "$tmp/tenth.wav" mp3_gapless.mp3

# Damage the tests above leave out: the first header of mp3_damaged_sync.mp3 given
# another rate (22,050 Hz for 24,000), which plays from its first frame that the next
# confirms, as long as sox plays it; and 4 bytes that look like a header (MPEG-1 at
# 128 kbit/s and 44.1 kHz) put in front of it, which nothing confirms: the tests play it
# as the file without them (sox loses the frames the false header's size spans and
# more). A second of Opus whose last page's granule position is halved, which opusdec
# plays but for that page.
python3 - <<'PY'
b = open("mp3_damaged_sync.mp3", "rb").read()
open("mp3_first_header_rate.mp3", "wb").write(b[:2] + bytes([b[2] & ~0x0C]) + b[3:])
open("mp3_false_header_front.mp3", "wb").write(b"\xFF\xFB\x90\x64" + b)
PY
echo "mp3_first_header_rate.mp3 $(seconds mp3_first_header_rate.mp3) 0.1 -" >>"$reference"
sox -D -n -r 48000 -c 1 -b 16 "$tmp/opus_second.wav" synth 1 sine 440 vol 0.5
opusenc --quiet --bitrate 16 --serial 4 "$tmp/opus_second.wav" "$tmp/opus_second.opus"
python3 - "$tmp/opus_second.opus" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], "rb").read())
at = b.rfind(b"OggS")
granule = struct.unpack_from("<q", b, at + 6)[0]
struct.pack_into("<q", b, at + 6, granule // 2)
# The page's checksum made again: CRC-32 of polynomial 0x04C11DB7 over the page with
# its checksum field zeroed.
struct.pack_into("<I", b, at + 22, 0)
crc = 0
for byte in b[at:]:
    crc ^= byte << 24
    for _ in range(8):
        crc = (crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1
    crc &= 0xFFFFFFFF
struct.pack_into("<I", b, at + 22, crc)
open("opus_last_granule_halved.opus", "wb").write(bytes(b))
PY
opusdec --quiet opus_last_granule_halved.opus "$tmp/halved.wav"
echo "opus_last_granule_halved.opus $(seconds "$tmp/halved.wav") 0.01 -" >>"$reference"

# A tenth of a second of 400 Hz at half scale at 8, 22.05, 32, 44.1, 48 and 96 kHz, in
# FLAC and Opus (the tests make the WAV file of the FLAC file's samples), and sox's
# resampling of it to the mixer's 44.1 kHz (tone400_RATE.s16, raw 16-bit little-endian):
# each plays as sox resamples it, without a gap.
for r in 8000 22050 32000 44100 48000 96000; do
  sox -D -n -r "$r" -c 1 -b 16 "$tmp/tone$r.wav" synth 0.1 sine 400 vol 0.5
  flac -s -f --no-padding -o "tone400_$r.flac" "$tmp/tone$r.wav"
  opusenc --quiet "$tmp/tone$r.wav" "tone400_$r.opus"
  sox -D "$tmp/tone$r.wav" -r 44100 -t s16 "tone400_$r.s16"
done
