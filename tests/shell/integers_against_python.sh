#!/usr/bin/env bash
# Whole numbers past 2^53 through the builtins, checked against Python (see
# integers_against_python.py).
#   integers_against_python.sh ZVB
exec python3 "$(dirname "$0")/integers_against_python.py" "$1"
