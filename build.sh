#!/usr/bin/env bash
# Sets up the machine (installs what is missing), builds the runtime in build/.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
echo "Built: build/runtime/libzvbrt.so and build/host/zvb"
echo "Running examples/hello.zvb:"
build/host/zvb examples/hello.zvb
