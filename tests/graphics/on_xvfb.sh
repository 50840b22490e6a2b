#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (xvfb-run), with SDL's x11 video
# driver and the renderer SDL picks there (OpenGL through GLX, drawn by Mesa's llvmpipe
# where there is no graphics hardware), as on a desktop.
#   on_xvfb.sh COMMAND [ARGS...]
# Exits 77 (skipped) where xvfb-run is missing.
set -u
command -v xvfb-run >/dev/null || exit 77
exec xvfb-run -a -s "-screen 0 1280x1024x24" env SDL_VIDEO_DRIVER=x11 "$@"
