#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and builds the C host there the way
# a user would, with pkg-config; then checks that the library exports the C
# interfaces and nothing else.
#   install_test.sh BUILD_DIR SOURCE_DIR C_COMPILER [EXTRA_FLAGS...]
set -euo pipefail
build=$1 src=$2 cc=$3
shift 3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
pc=$(find "$prefix" -name zvbrt.pc)
[ -n "$pc" ] || { echo "no zvbrt.pc installed"; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$pc")
lib=$(pkg-config --variable=libdir zvbrt)
# shellcheck disable=SC2046
"$cc" -std=c11 -Wall -Wextra -Werror "$@" "$src/tests/native/native_host_test.c" \
  $(pkg-config --cflags --libs zvbrt) -o "$prefix/host"
LD_LIBRARY_PATH=$lib "$prefix/host"

stray=$(nm -D --defined-only "$lib/libzvbrt.so" | awk '{print $3}' | grep -v -E '^(zvrt_|zvb_embed_)' || true)
if [ -n "$stray" ]; then
  echo "libzvbrt.so exports more than the C interfaces:"
  echo "$stray" | head -20
  exit 1
fi
echo "installed, built with pkg-config, ran; exports: $(nm -D --defined-only "$lib/libzvbrt.so" | wc -l)"
