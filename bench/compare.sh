#!/usr/bin/env bash
# Runs each benchmark program of bench/programs in zvBasic, Lua 5.4, LuaJIT with its
# compiler off (`luajit -joff`, the Lua program run as it is) and Python 3, checks that
# all four print the same result, and prints the best wall-clock time of each and the
# ratios of zvBasic's time to the others' (below 1: zvBasic is faster). The startup row
# is the time of 100 starts.
#
#   bench/compare.sh [ZVB] [RUNS]
# ZVB defaults to build/host/zvb (build it with ./build.sh, a release-type build);
# RUNS (default 3) is how often each program runs, the best time counting.
# ONLY=NAME runs only bench/programs/NAME.* (a shell pattern).
#
# Python is Debian's /usr/bin/python3 (it has NumPy, which the array kernel program
# uses) when present, else the first python3 on the path; PYTHON overrides it. It
# runs isolated (-I), so that bench/programs/collections.py hides no module.
# Lua 5.4, LuaJIT and NumPy are installed with apt-get when missing (Debian's lua5.4,
# luajit and python3-numpy).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
zvb="${1:-$root/build/host/zvb}"
runs="${2:-3}"
programs="$root/bench/programs"

missing=()
command -v lua5.4 >/dev/null || missing+=(lua5.4)
command -v luajit >/dev/null || missing+=(luajit)
[ -n "${PYTHON:-}" ] || [ ! -x /usr/bin/python3 ] || /usr/bin/python3 -c 'import numpy' 2>/dev/null ||
  missing+=(python3-numpy)
if [ "${#missing[@]}" -gt 0 ]; then
  echo "${missing[*]} missing; installing with apt-get" >&2
  apt-get install -y "${missing[@]}" >/dev/null ||
    { apt-get update >/dev/null && apt-get install -y "${missing[@]}" >/dev/null; }
fi
python="${PYTHON:-$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || command -v python3 || true)}"
[ -n "$python" ] || { echo "python3 is missing" >&2; exit 1; }
[ -x "$zvb" ] || { echo "no zvb at $zvb; build it first (./build.sh)" >&2; exit 1; }

# best_time CMD...: sets $best to the best wall-clock seconds over $runs runs and
# $output to what the program printed. Each run is $reps runs of the program in a row.
best_time() {
  local t start end
  best=""
  for ((r = 0; r < runs; r++)); do
    start=$(date +%s.%N)
    output=$("$@")
    for ((k = 1; k < reps; k++)); do "$@" >/dev/null; done
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
}

printf '%-12s %8s %8s %8s %8s %8s %8s %8s\n' benchmark zvb lua luajit python zvb/lua zvb/jit zvb/py
status=0
for source in "$programs"/${ONLY:-*}.zvb; do
  name=$(basename "$source" .zvb)
  # Start-up takes a few milliseconds: its row times 100 starts in a row, so that the
  # clock's resolution and the shell's own work weigh little.
  reps=1
  [ "$name" = startup ] && reps=100
  best_time "$zvb" "$source"; tz=$best; oz=$output
  best_time lua5.4 "$programs/$name.lua"; tl=$best; ol=$output
  best_time luajit -joff "$programs/$name.lua"; tj=$best; oj=$output
  best_time "$python" -I "$programs/$name.py"; tp=$best; op=$output
  if [ "$oz" != "$ol" ] || [ "$oz" != "$oj" ] || [ "$oz" != "$op" ]; then
    echo "$name: results differ: zvb '$oz', lua '$ol', luajit '$oj', python '$op'" >&2
    status=1
  fi
  awk -v n="$name" -v z="$tz" -v l="$tl" -v j="$tj" -v p="$tp" \
    'BEGIN { printf "%-12s %8s %8s %8s %8s %8.2f %8.2f %8.2f\n", n, z, l, j, p, z / l, z / j, z / p }'
done
exit $status
