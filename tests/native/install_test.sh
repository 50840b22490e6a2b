#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and builds the C host there exactly
# as the README's recipe says (a stripped install, then cc with pkg-config); the host
# must start from anywhere without LD_LIBRARY_PATH, its window loads the installed
# media module, and its TEXT draws with the installed default font, put beside the
# host as docs/hosts.md says. Then checks that the installed library is stripped, what it exports
# (its interfaces and nothing else), what it needs and where it searches.
#   install_test.sh BUILD_DIR SOURCE_DIR C_COMPILER [SANITIZER_FLAGS...]
# A sanitizer tree passes its sanitizer flags: its library needs their runtime first.
set -euo pipefail
build=$1 src=$2 cc=$3
shift 3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" --strip >/dev/null
pc=$(find "$prefix" -name zvbrt.pc)
[ -n "$pc" ] || { echo "no zvbrt.pc installed"; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$pc")
# Only the installed zvbrt.pc is found: a host needs no other package's development
# files (the runtime opens libffi and PCRE2 itself, on their first use).
export PKG_CONFIG_LIBDIR=
lib=$(pkg-config --variable=libdir zvbrt)
# shellcheck disable=SC2046
"$cc" "$src/tests/native/native_host_test.c" $(pkg-config --cflags --libs zvbrt) "$@" -o "$prefix/host"
# The public headers also compile cleanly under strict C11 warnings.
# shellcheck disable=SC2046
"$cc" -std=c11 -Wall -Wextra -Werror -fsyntax-only "$src/tests/native/native_host_test.c" \
  $(pkg-config --cflags zvbrt)
font=$prefix/share/zvbasic/zvbasic_default.ttf
[ -f "$font" ] || { echo "no share/zvbasic/zvbasic_default.ttf installed"; exit 1; }
cp "$font" "$prefix/"
(cd / && env -u LD_LIBRARY_PATH SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy "$prefix/host")

if readelf -S "$lib/libzvbrt.so" | grep -q '\.symtab'; then
  echo "the installed libzvbrt.so is not stripped"
  exit 1
fi
# Exported: the C interfaces, and the engine interface of the runtime's own companions
# in a version node of its own; nothing else.
stray=$(nm -D --defined-only "$lib/libzvbrt.so" | awk '{print $3}' \
  | grep -v -E '^(zvrt_|zvb_embed_)|^ZVBRT_(1|INTERNAL)$|@@?ZVBRT_(1|INTERNAL)$' || true)
if [ -n "$stray" ]; then
  echo "libzvbrt.so exports more than its interfaces:"
  echo "$stray" | head -20
  exit 1
fi
# The runtime needs no media or desktop library, and finds what it needs only beside
# itself, never through a folder of the build machine.
dynamic=$(readelf -d "$lib/libzvbrt.so")
if grep -E 'NEEDED.*(SDL|X11|tiff|gif|zvbmedia|asound|pulse)' <<< "$dynamic"; then
  echo "libzvbrt.so needs a media library"
  exit 1
fi
runpath=$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p' <<< "$dynamic")
if [ "$runpath" != '$ORIGIN' ]; then
  echo "libzvbrt.so's run path is '$runpath', not \$ORIGIN"
  exit 1
fi
[ -f "$lib/libzvbmedia.so" ] || { echo "no libzvbmedia.so beside libzvbrt.so"; exit 1; }
echo "installed stripped, built with pkg-config, ran without LD_LIBRARY_PATH;" \
  "exports: $(nm -D --defined-only "$lib/libzvbrt.so" | wc -l)"
