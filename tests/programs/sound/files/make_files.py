#!/usr/bin/env python3
"""Writes the sound files of the sample player's tests into this folder: well-formed
files of every format and encoding the reference lists, and crafted ones that broke
the decoders this project no longer reaches. The files are committed; this script says
how each was made. The ADPCM WAV files come from the WAV fuzz corpus."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def chunk(tag, body, endian="<"):
    pad = b"\0" if len(body) % 2 else b""
    return tag + struct.pack(endian + "I", len(body)) + body + pad


def wav(tag, channels, rate, bits, frames, extra=b""):
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    body = b"WAVE" + chunk(b"fmt ", fmt) + extra + chunk(b"data", frames)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def extended80(rate):
    """An AIFF rate: an 80-bit IEEE extended float (0 for 0)."""
    if rate == 0:
        return b"\0" * 10
    e = rate.bit_length() - 1
    return struct.pack(">HQ", 16383 + e, rate << (63 - e))


def aiff(channels, rate, bits, frames, count, compression=None):
    comm = struct.pack(">hIh", channels, count, bits) + extended80(rate)
    form = b"AIFF"
    extra = b""
    if compression:
        form = b"AIFC"
        name = b"\x00\x00"  # an empty pascal string, padded
        comm += compression + name
        extra = chunk(b"FVER", struct.pack(">I", 0xA2805140), ">")
    body = form + extra + chunk(b"COMM", comm, ">") + chunk(b"SSND", struct.pack(">II", 0, 0) + frames, ">")
    return b"FORM" + struct.pack(">I", len(body)) + body


def au(encoding, rate, channels, frames):
    return b".snd" + struct.pack(">IIIII", 24, len(frames), encoding, rate, channels) + frames


VOC_HEADER = b"Creative Voice File\x1a" + struct.pack("<HHH", 26, 0x010A, 0x1129)


def voc_block(kind, body):
    return bytes([kind]) + struct.pack("<I", len(body))[:3] + body


def voc8(rate_byte, frames):
    return VOC_HEADER + voc_block(1, bytes([rate_byte, 0]) + frames) + b"\0"


def voc9(rate, bits, channels, codec, frames):
    return VOC_HEADER + voc_block(9, struct.pack("<IBBH4x", rate, bits, channels, codec) + frames) + b"\0"


def s16(values, endian="<"):
    return struct.pack(endian + "%dh" % len(values), *values)


ramp = [(i * 97) % 20000 - 10000 for i in range(300)]
stereo = [v for r in ramp for v in (r, -r)]
codes = bytes(i % 256 for i in range(1000))  # every A-law or mu-law code, four times

# Well-formed files of each format and encoding.
write("pcm16_stereo.wav", wav(1, 2, 44100, 16, s16(stereo)))
write("pcm8_mono.wav", wav(1, 1, 8000, 8, bytes(i % 256 for i in range(200))))
write("pcm24_mono.wav", wav(1, 1, 22050, 24, b"".join(struct.pack("<i", r * 256)[:3] for r in ramp)))
write("float32_stereo.wav", wav(3, 2, 48000, 32, struct.pack("<600f", *[v / 32768 for v in stereo])))
write("alaw_mono.wav", wav(6, 1, 8000, 8, codes))
write("mulaw_mono.wav", wav(7, 1, 8000, 8, codes))
write("pcm16_mono.aiff", aiff(1, 22050, 16, s16(ramp, ">"), len(ramp)))
write("alaw_mono.aifc", aiff(1, 8000, 8, codes, len(codes), b"alaw"))
write("mulaw_mono.aifc", aiff(1, 8000, 8, codes, len(codes), b"ulaw"))
write("pcm16_stereo.au", au(3, 8000, 2, s16(stereo, ">")))
write("mulaw_mono.au", au(1, 8000, 1, codes))
write("headerless.au", codes)
write("pcm8_mono.voc", voc8(131, bytes(i % 256 for i in range(1000))))  # 1000000 / (256 - 131) = 8000 Hz
write("pcm16_mono.voc", voc9(11025, 16, 1, 4, s16(ramp)))

# Crafted files: each ended, hung or corrupted a program through SDL3_mixer's decoders.
silence = s16([0] * 100)
write("no_channels.au", au(3, 8000, 0, silence))
write("no_channels.voc", voc9(8000, 16, 0, 4, silence))
# A sampler chunk that claims 65535 loops and holds none.
smpl = struct.pack("<9I", 0, 0, 0, 60, 0, 0, 0, 65535, 0)
write("smpl_65535_loops.wav", wav(1, 1, 8000, 16, silence, chunk(b"smpl", smpl)))
# A loop without end around no samples at all.
write("repeat_nothing.voc", VOC_HEADER + voc_block(6, struct.pack("<H", 0xFFFF)) + b"\x07" + voc_block(3, struct.pack("<HB", 0, 131)) + b"\0")
for rate in (0, 1):
    write("rate_%d.au" % rate, au(3, rate, 1, silence))
    write("rate_%d.aiff" % rate, aiff(1, rate, 16, s16([0] * 100, ">"), 100))
write("rate_1.voc", voc9(1, 16, 1, 4, silence))
