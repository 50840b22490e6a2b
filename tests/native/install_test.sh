#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and builds the C host there exactly
# as the README's recipe says (a stripped install, then cc with pkg-config); the host
# must start from anywhere without LD_LIBRARY_PATH. Then checks that the installed
# library is stripped and exports the C interfaces and nothing else.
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
lib=$(pkg-config --variable=libdir zvbrt)
# shellcheck disable=SC2046
"$cc" "$src/tests/native/native_host_test.c" $(pkg-config --cflags --libs zvbrt) "$@" -o "$prefix/host"
# The public headers also compile cleanly under strict C11 warnings.
# shellcheck disable=SC2046
"$cc" -std=c11 -Wall -Wextra -Werror -fsyntax-only "$src/tests/native/native_host_test.c" \
  $(pkg-config --cflags zvbrt)
(cd / && env -u LD_LIBRARY_PATH "$prefix/host")

if readelf -S "$lib/libzvbrt.so" | grep -q '\.symtab'; then
  echo "the installed libzvbrt.so is not stripped"
  exit 1
fi
stray=$(nm -D --defined-only "$lib/libzvbrt.so" | awk '{print $3}' | grep -v -E '^(zvrt_|zvb_embed_)' || true)
if [ -n "$stray" ]; then
  echo "libzvbrt.so exports more than the C interfaces:"
  echo "$stray" | head -20
  exit 1
fi
echo "installed stripped, built with pkg-config, ran without LD_LIBRARY_PATH;" \
  "exports: $(nm -D --defined-only "$lib/libzvbrt.so" | wc -l)"
