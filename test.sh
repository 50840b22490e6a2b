#!/usr/bin/env bash
# Runs the whole test suite in a separate tree built with AddressSanitizer and
# UndefinedBehaviorSanitizer, so memory faults fail the run; then the tests of channels,
# tasks and ASYNC in a tree built with ThreadSanitizer, so data races fail it too.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
# The files outside version control and its ignore lists, before and after the tests.
untracked_files() { git ls-files --others --exclude-standard 2>/dev/null | sort || true; }
untracked_before=$(untracked_files)
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZVB_SANITIZE=ON -DZVB_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build build-asan
# The readers of outside text run under libFuzzer for a fixed time first.
bash tests/fuzz/run.sh
# intercept_tls_get_addr=0 for the reason tests/fuzz/run.sh gives.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
cd build-asan
ctest --output-on-failure -j "$(nproc)"
# The tests of channels (also fed by the file-stream readers), of the environment
# changed beside tasks that read it, of the readers of standard input that stop (a closed line
# file, a stream whose channel closes), of tasks and ASYNC (both ways of the fast-path
# switch; source text run in tasks, lines printed by tasks at once), of counts and
# builtin names shared between threads, of machines made on one thread and destroyed on
# another, and of the media used from several threads (sound from eight machines at
# once, a window another thread reaches for, a task beside a window) once more under
# ThreadSanitizer, in a tree of their own that builds only what those tests need.
cd ..
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZVB_SANITIZE_THREAD=ON -DZVB_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build build-tsan --target zvb unit_calls unit_vm unit_engine unit_files unit_console media_threads_test
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
cd build-tsan
# Deep recursion in tasks stays out: ThreadSanitizer's own memory for nested runs down to the
# native stack's end passes 18 GB (35 MB in the release tree), more than a test machine has.
ctest --output-on-failure -j "$(nproc)" -E 'soundness/tasks_recurse_deep' -R '^(Async\.|Channels\.|LineFiles\.|StdinReaders\.|SharedCounts\.|StringRules\.|NativeIndex\.|Machine\.|threads/media_|(fast_paths_off/)?programs/(soundness/(async|tasks)|execute/async_|os/environment_beside_tasks|graphics/task_has_no_window|files/(stream_rendezvous_close|stdin_(stream|follow)_close|stdin_given_back_behind_a_key|stdin_rest_given_back_first)))'
# A test leaves nothing behind in the checkout: a program that writes its files beside
# its source also races the twin run of itself with the fast paths off.
cd ..
left=$(comm -13 <(echo "$untracked_before") <(untracked_files))
if [ -n "$left" ]; then
  echo "The tests left these in the checkout:"; echo "$left"
  exit 1
fi
