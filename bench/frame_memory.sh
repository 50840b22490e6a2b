#!/usr/bin/env bash
# Prints what one frame of much drawing costs: the peak memory the drawing added and the
# time from the first drawing call to the end of the frame's SCREENFLIP, case by case, on
# a 1280 x 720 screen:
#   lines_10k, lines_40k, lines_100k  batches of full-screen diagonals (both, in turn)
#   frame       1e6 points (GFX.PLOT_POINTS), a 1e6-row PSET batch twice, 1e5 filled
#               circles of radius 20: all in one frame
#   singles     20,000 single LINE calls from corner to corner
#   sectors     10,000 filled CIRCLE_SECTOR calls of radius 300
#   images      GFX.DRAWIMAGE ID, 0, 0, 1E9, 5 and 1E8 wide, its region and turned forms,
#               and a picture 1E300 pixels wide
# The drawing's memory must stay under 256 MB in every case: a frame's drawing costs what
# the screen can show, not what its shapes cover one over another. The batches, the frame
# and the pictures must also take under 2 s; a frame of single calls takes what the
# renderer takes for the rectangles each call hands it, whose pixels no call shares with
# another (OpenGL on llvmpipe: about a third of a microsecond a rectangle, a full-screen
# diagonal being 1,280 of them, and its time to fill the pixels). Each case runs in a
# program of its own; its figure is that process's peak resident memory less the peak of
# the same program making the same data and drawing nothing.
#
#   bench/frame_memory.sh [ZVB]
# ZVB defaults to build/host/zvb. The window is on SDL's offscreen driver with SDL's
# default renderer; SDL_RENDER_DRIVER=software in the environment measures the software
# renderer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
zvb="$(realpath "${1:-$root/build/host/zvb}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

cat >frame.zvb <<'EOF'
CASE$ = GETENV$("CASE")
DRAW = GETENV$("DRAW") = "1"
SCREEN 1280, 720, "frame"
W = 1280: H = 720
DIM ROWS AS ARRAY
DIM XS AS ARRAY
DIM YS AS ARRAY
DIM DISCS AS ARRAY
IF LEFT$(CASE$, 6) = "lines_" THEN
  N = VAL(MID$(CASE$, 6)) * 1000
  FOR I = 1 TO N
    IF I MOD 2 THEN PUSH ROWS, [0, 0, W - 1, H - 1] ELSE PUSH ROWS, [0, H - 1, W - 1, 0]
  NEXT
ELSEIF CASE$ = "frame" THEN
  RANDOMSEED 1
  FOR I = 1 TO 1000000
    X = RANDOM(W): Y = RANDOM(H)
    PUSH XS, X: PUSH YS, Y: PUSH ROWS, [X, Y]
    IF I <= 100000 THEN PUSH DISCS, [X, Y, 20]
  NEXT
ELSEIF CASE$ = "images" THEN
  CLS 255, 0, 255
  RECT 0, 0, 16, 16, 255, 220, 0, TRUE
  GFX.SAVE_SCREENSHOT "picture.png", 0, 0, 32, 32
  IMG = GFX.LOADIMAGE("picture.png")
ENDIF
T = GFX.TICKS()
IF DRAW THEN
  SWITCH CASE$
  CASE "frame"
    GFX.PLOT_POINTS XS, YS
    PSET ROWS
    PSET ROWS
    CIRCLE DISCS, TRUE
  CASE "singles"
    FOR I = 1 TO 20000
      LINE 0, 0, W - 1, H - 1
    NEXT
  CASE "sectors"
    FOR I = 1 TO 10000
      CIRCLE_SECTOR 640, 360, 300, I, I + 200, TRUE
    NEXT
  CASE "images"
    GFX.DRAWIMAGE IMG, 0, 0, 1E9, 5
    GFX.DRAWIMAGE IMG, 0, 10, 1E8, 5
    GFX.DRAWIMAGE_REGION IMG, 0, 0, 32, 32, 0, 20, 1E8, 5
    GFX.DRAWIMAGE_EX IMG, 0, 30, 1E8, 5, 0, TRUE
    GFX.DRAWIMAGE_EX IMG, 0, 40, 1E8, 1E8, 30
    GFX.DRAWIMAGE IMG, -1E300, 0, 2E300, 720
  DEFAULT
    LINE ROWS
  ENDSWITCH
ENDIF
SCREENFLIP
PRINT GFX.TICKS() - T
GFX.CLOSE
EOF

# Peak resident memory in KiB of one run, and what it printed (the drawing's time in ms, or
# why it ended). A run is held to 6 GB of address space and 120 s.
run() { # run CASE DRAW
  (ulimit -v 6000000
   CASE="$1" DRAW="$2" SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy \
     /usr/bin/time -f '%M' -o rss.txt timeout 120 "$zvb" frame.zvb >said.txt 2>&1) || true
  tail -n 1 rss.txt
}

printf 'renderer: %s; screen 1280 x 720\n\n' "${SDL_RENDER_DRIVER:-SDL default}"
printf '%-12s %10s %10s  %s\n' "case" "MiB" "ms" "(a figure past 256 MiB or 2,000 ms fails the bound)"
for c in lines_10k lines_40k lines_100k frame singles sectors images; do
  base="$(run "$c" 0)"
  kib="$(run "$c" 1)"
  ms="$(tail -n 1 said.txt | tr -d '\n')"
  printf '%-12s %10d %10s\n' "$c" "$(((kib - base) / 1024))" "$(printf '%s' "$ms" | cut -c1-60)"
done
