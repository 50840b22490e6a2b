#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs the front-end target for
# 60 seconds, starting from the committed corpus. Fails (non-zero exit) on a crash, a
# hang (one input running longer than 10 seconds), a leak or any sanitizer report;
# the offending input is left in build-fuzz/ as crash-*, timeout-* or leak-*.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-fuzz"

cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"

# New inputs go to a scratch corpus; the committed one is only read.
scratch="$build/corpus-frontend"
mkdir -p "$scratch"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/fuzz_frontend" -max_total_time=60 -timeout=10 -max_len=4096 -rss_limit_mb=2048 \
  -dict="$root/tests/fuzz/frontend.dict" -artifact_prefix="$build/" -print_final_stats=1 \
  "$scratch" "$root/tests/fuzz/corpus/frontend"
