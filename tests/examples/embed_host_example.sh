#!/usr/bin/env bash
# Builds examples/embed_host the way its CMakeLists.txt tells a user to: the tree is
# installed (stripped) into a scratch prefix, the example's own CMake project finds the
# runtime there with pkg-config, and the host runs from the example's folder.
#   embed_host_example.sh BUILD_DIR SOURCE_DIR C_COMPILER [EXTRA_FLAGS...]
set -euo pipefail
build=$1 src=$2 cc=$3
shift 3
flags="$*"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" --strip >/dev/null
pc=$(find "$scratch/prefix" -name zvbrt.pc)
[ -n "$pc" ] || { echo "no zvbrt.pc installed"; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$pc")
cmake -S "$src/examples/embed_host" -B "$scratch/build" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$flags -Wall -Wextra -Werror" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$scratch/build" >/dev/null

cp -R "$src/examples/embed_host" "$scratch/run"
actual=$(cd "$scratch/run" && "$scratch/build/embed_host" 2>&1)
expected="pricing rules loaded
total for DE: 50.58
with 10% off: 45.52
refused: no tax rate for XX
Ada buys 2 items: pen, ink
expression: 23
discount now 10%
bye from Bo buys 0 items: "
if [ "$actual" != "$expected" ]; then
  echo "embed_host printed:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "embed_host built against the installed runtime and ran"
