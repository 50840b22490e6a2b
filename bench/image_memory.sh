#!/usr/bin/env bash
# Prints the peak memory of loading one picture of 8192 x 8192 pixels, the largest a
# picture may be, format by format: files of a few hundred bytes whose headers declare
# that size (the decoders fill in what the file lacks), files whose pixels are all
# there (PNG, BMP), and PNG and GIF files that declare that size and hold no pixels,
# which are refused (the PNG file's compressed data is empty). Each file is loaded by GFX.LOADIMAGE in a program of its own, and
# the figure is that process's peak resident memory less the peak of the same program
# loading a picture of 1 x 1 pixel: what the picture cost, its texture included.
#
#   bench/image_memory.sh [ZVB]
# ZVB defaults to build/host/zvb. The window is on SDL's offscreen driver with SDL's
# default renderer; SDL_RENDER_DRIVER=software in the environment measures the software
# renderer, whose textures are surfaces in the process's memory. Needs ImageMagick's
# convert and python3 to make the files (in a temporary folder, removed at the end).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
zvb="$(realpath "${1:-$root/build/host/zvb}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Small JPEG files, baseline and progressive, whose frame header is made to declare
# 8192 x 8192: libjpeg fills in the picture the file does not hold.
convert -size 16x16 xc:'#336699' -quality 90 small.jpg
convert -size 16x16 xc:'#336699' -interlace JPEG small_progressive.jpg

python3 - <<'EOF'
import struct, zlib

N = 8192

def declare_jpeg(src, dst):
    data = bytearray(open(src, 'rb').read())
    i = 2
    while True:
        marker = data[i + 1]
        if marker in (0xC0, 0xC2):
            struct.pack_into('>HH', data, i + 5, N, N)
            break
        i += 2 + struct.unpack_from('>H', data, i + 2)[0]
    open(dst, 'wb').write(data)

declare_jpeg('small.jpg', 'declared.jpg')
declare_jpeg('small_progressive.jpg', 'declared_progressive.jpg')

def png(name, width, height, idat):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    head = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    with open(name, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', head) + chunk(b'IDAT', idat) + chunk(b'IEND', b''))

png('one.png', 1, 1, zlib.compress(b'\0' + b'\x20\x40\x60\xff'))
png('no_pixels.png', N, N, zlib.compress(b''))
z = zlib.compressobj(9)
row = b'\0' + b'\x20\x40\x60\xff' * N
png('whole.png', N, N, b''.join(z.compress(row) for _ in range(N)) + z.flush())

# QOI: the header and the end marker; the decoder repeats its first pixel.
open('declared.qoi', 'wb').write(b'qoif' + struct.pack('>IIBB', N, N, 4, 0) + b'\0' * 7 + b'\1')

# BMP, 8 bits a pixel: run-length encoded, ending at once (the rest stays index 0), and
# with every row stored.
def bmp(name, compression, pixels):
    palette = b''.join(struct.pack('<BBBB', i, 255 - i, i // 2, 0) for i in range(256))
    offset = 14 + 40 + len(palette)
    head = struct.pack('<IiiHHIIiiII', 40, N, N, 1, 8, compression, len(pixels), 2835, 2835, 256, 0)
    with open(name, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset) + head + palette + pixels)

bmp('declared_rle.bmp', 1, b'\0\1')
bmp('whole.bmp', 0, b'\x07' * (N * N))

# SVG: one shape over the whole picture.
open('declared.svg', 'w').write(
    '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d"><rect width="%d" height="%d" fill="#369"/></svg>'
    % (N, N, N, N))

# GIF: a screen and an image descriptor of 8192 x 8192, then the trailer (no pixels).
open('no_pixels.gif', 'wb').write(
    b'GIF89a' + struct.pack('<HHBBB', N, N, 0x80, 0, 0) + b'\0\0\0\xff\xff\xff' +
    b',' + struct.pack('<HHHHB', 0, 0, N, N, 0) + b'\x08;')
EOF

cat >load.zvb <<'EOF'
SCREEN 64, 64, "memory"
TRY
  ID = GFX.LOADIMAGE(TXTREADER$("name.txt"))
  PRINT "loaded"
CATCH
  PRINT ERRMSG$
ENDTRY
GFX.CLOSE
EOF

# Peak resident memory in KiB of loading the file, and what the program printed.
peak() {
  printf '%s' "$1" >name.txt
  SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy /usr/bin/time -f '%M' -o rss.txt "$zvb" load.zvb >said.txt 2>/dev/null || true
  cat rss.txt
}

base="$(peak one.png)"
printf 'renderer: %s; a program loading a 1 x 1 picture peaks at %d MiB\n\n' \
  "${SDL_RENDER_DRIVER:-SDL default}" "$((base / 1024))"
printf '%-34s %6s  %s\n' "file (8192 x 8192)" "MiB" "result"
for f in declared.jpg declared_progressive.jpg declared.qoi declared_rle.bmp declared.svg whole.png whole.bmp \
  no_pixels.png no_pixels.gif; do
  kib="$(peak "$f")"
  printf '%-34s %6d  %s\n' "$f ($(stat -c %s "$f") B)" "$(((kib - base) / 1024))" "$(head -c 150 said.txt | tr -d '\n')"
done
