#!/usr/bin/env bash
# Closes and re-opens a real window 40 times on a virtual X display (on_xvfb.sh), where
# nothing else is connected to the X server; every opening must succeed. Skipped
# (exit 77) where Xvfb is missing.
set -euo pipefail
zvb="$1"
here="$(cd "$(dirname "$0")" && pwd)"
command -v Xvfb >/dev/null || exit 77
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

export SDL_VIDEO_DRIVER=x11
if ! "$here/on_xvfb.sh" "$zvb" "$here/window_reopen.zvb" >"$work/out.txt" 2>&1; then
  echo "the program failed:"; cat "$work/out.txt"; exit 1
fi
actual="$(cat "$work/out.txt")"
if [ "$actual" != "failed openings: 0" ]; then
  echo "unexpected output:"; echo "$actual"; exit 1
fi
echo "reopen test passed"
