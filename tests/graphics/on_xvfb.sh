#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb), with SDL's x11 video driver
# and the renderer SDL picks there (OpenGL through GLX, drawn by Mesa's llvmpipe where
# there is no graphics hardware), as on a desktop; exits with the command's status.
#   on_xvfb.sh [--screen WxHxD] COMMAND [ARGS...]     (default screen 1280x1024x24)
# The server picks a free display number itself (-displayfd), so any number of these
# can start at once: xvfb-run -a picks one by looking for lock files, and two started
# together pick the same. The server takes only clients that hold the cookie it was
# given; the command finds its process id in XVFB_PID. Exits 77 (skipped) where Xvfb
# or xauth is missing.
set -u
screen=1280x1024x24
if [ "${1:-}" = --screen ]; then screen=$2; shift 2; fi
command -v Xvfb >/dev/null && command -v xauth >/dev/null || exit 77
dir=$(mktemp -d) || exit 2
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server"; rm -rf "$dir"' EXIT
export XAUTHORITY="$dir/Xauthority"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server reads every cookie of its file, whatever display it names; a client looks
# for its display's, added once the number is known.
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
# Without the server's auto-repeat (-r): the tests count the keys they send, and on a loaded
# machine a tool that is not run between a press and its release for half a second got
# repeats of the key from the server ("rrrrrrrrrr1a-" for "r1a-").
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -r -auth "$XAUTHORITY" 3>"$dir/display" 2>"$dir/server.log" &
server=$!
# A server that cannot start dies, which is seen at once; one that lives is waited for.
# Servers started together on a loaded machine have taken over a minute to open their
# display, so only a server that hangs meets this bound.
started=$SECONDS
deadline=$((started + 600))
while [ ! -s "$dir/display" ] && [ $SECONDS -lt $deadline ]; do
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  if kill -0 "$server" 2>/dev/null; then
    echo "Xvfb did not start in $((SECONDS - started)) s:"
  else
    echo "Xvfb did not start (it ended):"
  fi
  cat "$dir/server.log"
  exit 1
fi
display=":$(head -1 "$dir/display")"
xauth -q -f "$XAUTHORITY" add "$display" . "$cookie"
XVFB_PID=$server DISPLAY=$display SDL_VIDEO_DRIVER=x11 "$@"
