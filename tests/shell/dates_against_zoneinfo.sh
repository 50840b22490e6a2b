#!/usr/bin/env bash
# Local dates checked against Python's zoneinfo (see dates_against_zoneinfo.py).
#   dates_against_zoneinfo.sh ZVB
exec python3 "$(dirname "$0")/dates_against_zoneinfo.py" "$1"
