#!/usr/bin/env bash
# The contributor's test loop: builds everything, the tests included, in the release
# tree build/ (the one build.sh makes; benchmarks left out) and runs the whole suite
# there with CTest, without sanitizers and without the fuzz targets. Installs nothing:
# run ./build.sh once first. Arguments go to ctest, e.g. -R 'docs/' or -L, so
#   tools/quick-test.sh -R '^programs/files/'
# runs one part of the suite after the build.
set -euo pipefail
cd "$(dirname "$0")/.."
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
jobs=${ZVB_JOBS:-$(nproc)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZVB_TESTS=ON -DZVB_BENCH=OFF >/dev/null
cmake --build build -j "$jobs"
cd build
ctest --output-on-failure -j "$jobs" "$@"
