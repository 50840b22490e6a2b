#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs each of them for its fixed
# time, at most two per core at once (each target is one process; more at once would
# slow inputs past the hang limit on a machine of few cores), starting from its
# committed corpus
# (tests/fuzz/corpus/NAME) and, where present, its dictionary (tests/fuzz/NAME.dict).
# Fails (non-zero exit) on a crash, a hang (one input running longer than its limit),
# a leak or any sanitizer report in any target; the offending input is left in
# build-fuzz/ as NAME-crash-*, NAME-timeout-* or NAME-leak-*, and the target's log as
# build-fuzz/NAME.log.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-fuzz"

# Target name (fuzz_NAME is its executable), seconds to run, and extra libFuzzer flags.
# The runtime target runs programs, which may build reference cycles (PUSH A, A):
# counted references never free those, so its leak check is off.
# An input that runs longer than its target's hang limit counts as a hang: 10 seconds,
# or -timeout=N. Each limit keeps a margin of three or more over the slowest seed of the
# target's corpus, measured with the sanitizers on two cores that four busy processes
# share besides four targets. Two targets need more: the regex target's seed
# "backtrack" ((a+)+$ over 24 a's and a "!") backtracks until the engine's match limit
# ends it, in each of the four ways the target compiles a pattern (searching and
# whole-text, with and without the JIT): 1.6 s alone, 8 to 9 s so loaded. The runtime
# target's programs run twice (fast paths on and off), and a walk of a value that
# contains itself goes 10,000 levels deep in each builtin before its error: 2.4 s
# alone, 14 to 17 s so loaded. A program's own loops stop at the instruction budget and
# a match at the engine's limit, so those limits still tell a hang.
targets=(
  "frontend 60"
  "json 60"
  "format 60"
  "regex 60 -timeout=30"
  "date_text 20"
  "csv 60"
  "runtime 60 -detect_leaks=0 -timeout=60"
  "xml 30"
  "tiled 30"
  "tiled_files 30"
  "wav 30"
  "sound 30"
  "image_size 30"
  "pattern 30"
  "gui 30"
)

cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"

# intercept_tls_get_addr=0: the sanitizer runtime of this compiler (as GCC's up to 13)
# takes a thread's dynamic TLS block that happens to start 16 bytes past a page for one
# of glibc 2.19's, reads the two words before it as the block's place and size, and the
# leak check's tracer then dies reading that range ("Tracer caught signal 11"), about
# one run in a few hundred. Without the interception, dynamic TLS is not searched for
# pointers: a block held only there is reported, never hidden.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_target() {
  local name="$1" seconds="$2"
  shift 2
  # New inputs go to a scratch corpus; the committed one is only read.
  local scratch="$build/corpus-$name"
  mkdir -p "$scratch"
  local dict=()
  if [ -f "$root/tests/fuzz/$name.dict" ]; then dict=(-dict="$root/tests/fuzz/$name.dict"); fi
  local corpus=()
  if [ -d "$root/tests/fuzz/corpus/$name" ]; then corpus=("$root/tests/fuzz/corpus/$name"); fi
  # A target run without leak check skips the one at exit too.
  local asan="$ASAN_OPTIONS"
  case " $* " in *" -detect_leaks=0 "*) asan="${asan/detect_leaks=1/detect_leaks=0}" ;; esac
  local timeout=(-timeout=10)
  case " $* " in *" -timeout="*) timeout=() ;; esac
  ASAN_OPTIONS="$asan" "$build/fuzz_$name" -max_total_time="$seconds" "${timeout[@]}" -max_len=4096 -rss_limit_mb=2048 \
    "${dict[@]}" -artifact_prefix="$build/$name-" -print_final_stats=1 "$@" \
    "$scratch" "${corpus[@]}" >"$build/$name.log" 2>&1
}

pids=()
names=()
slots="$(( 2 * $(nproc) ))"
for t in "${targets[@]}"; do
  read -r name seconds flags <<<"$t"
  # A free slot first; the statuses are read below, per target.
  while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do wait -n || true; done
  # shellcheck disable=SC2086 # the flags are words
  run_target "$name" "$seconds" $flags &
  pids+=("$!")
  names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/${names[$i]}.log" || true)"
  else
    echo "fuzz ${names[$i]}: FAILED, log follows"
    tail -n 60 "$build/${names[$i]}.log"
    failed=1
  fi
done
exit "$failed"
