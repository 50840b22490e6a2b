#!/usr/bin/env bash
# The layers' include check (cmake/check_includes.cmake) on a small tree of two parts,
# where `low` may include only itself and `high` may include both: an include of a part
# above, quoted or in angle brackets, fails with its file and line; one that is
# allowed, a library's header in angle brackets, and an angle include of a name that
# no header of the tree has, pass. Then the real tree's rules, as the build wrote
# them, pass.
#   include_check_test.sh SOURCE_DIR [RULES_FILE RUNTIME_DIR]
set -u
src=$1 rules=${2:-} runtime=${3:-}
check=$src/cmake/check_includes.cmake
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root/low" "$work/root/high"
touch "$work/root/low/base.h" "$work/root/high/top.h"

fail=0
# run NAME EXPECTED_STATUS TEXT_OF_low/user.cpp [TEXT_EXPECTED_IN_THE_REPORT]
run() {
  printf '%s\n' "$3" >"$work/root/low/user.cpp"
  printf 'low|low|%s\nhigh|high,low|%s\n' "$work/root/low/user.cpp,$work/root/low/base.h" \
    "$work/root/high/top.h" >"$work/rules.txt"
  out=$(cmake -DRULES="$work/rules.txt" -DROOT="$work/root" -P "$check" 2>&1)
  status=$?
  out=$(tr -s ' \n' '  ' <<<"$out")  # CMake wraps its messages
  if { [ "$2" = 0 ] && [ $status != 0 ]; } || { [ "$2" != 0 ] && [ $status = 0 ]; }; then
    echo "$1: the check ended with status $status:"; printf '%s\n' "$out" | head -10; fail=1
  elif [ -n "${4:-}" ] && ! grep -qF -- "$4" <<<"$out"; then
    echo "$1: the report does not say '$4':"; printf '%s\n' "$out" | head -10; fail=1
  fi
}

run "allowed includes" 0 $'#include "low/base.h"\n#include <low/base.h>\n#include <vector>'
run "a quoted include of the part above" 1 $'#include <vector>\n#include "high/top.h"' \
  "low/user.cpp:2: the low layer may not include \"high/top.h\""
run "an angle include of the part above" 1 $'#include "low/base.h"\n\n#include <high/top.h>' \
  "low/user.cpp:3: the low layer may not include <high/top.h>"
run "an angle include of no header of the tree" 0 '#include <high/not_in_the_tree.h>'

if [ -n "$rules" ]; then
  out=$(cmake -DRULES="$rules" -DROOT="$runtime" -P "$check" 2>&1) ||
    { echo "the tree's own includes fail the check:"; printf '%s\n' "$out" | head -20; fail=1; }
fi
[ $fail = 0 ] && echo "the include check refuses includes against the layers, quoted or in angle brackets"
exit $fail
