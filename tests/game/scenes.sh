#!/bin/bash
# The screenshot scenes of "veer shot <scene>": every scene ends with exit code 0,
# prints exactly its one message line and writes its PNG files at 660x800; a few
# pixels of the default scene and of the board after the turn are checked. Runs on a
# 1280x1024 virtual display (a smaller one would letterbox the 800-pixel window) with
# the renderer SDL picks there (OpenGL through GLX), as on a desktop.
# Usage: scenes.sh path/to/veer (the default font beside it). Exit 77: no display tools.
set -u
veer=$(realpath "$1")

if [ -z "${VEER_SCENES_DISPLAY:-}" ]; then
    command -v Xvfb >/dev/null && command -v convert >/dev/null && command -v identify >/dev/null || exit 77
    VEER_SCENES_DISPLAY=1 exec "$(dirname "$0")/../graphics/on_xvfb.sh" bash "$0" "$@"
fi

export SDL_AUDIO_DRIVER=dummy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# pixel FILE X Y -> "R,G,B"
pixel() {
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]" info:
}

expect_pixel() {
    local got
    got=$(pixel "$1" "$2" "$3")
    [ "$got" = "$4" ] || fail "$1 at ($2,$3): $got, expected $4"
}

# run_scene ARGS MESSAGE FILE... : runs "veer shot ARGS" in a clean folder.
run_scene() {
    local args=$1 message=$2 out rc f
    shift 2
    rm -rf tmp
    out=$("$veer" shot $args 2>"$work/stderr")
    rc=$?
    [ $rc -eq 0 ] || fail "shot $args: exit code $rc: $(cat "$work/stderr")"
    [ "$out" = "$message" ] || fail "shot $args: printed '$out', expected '$message'"
    for f in "$@"; do
        if [ ! -f "$f" ]; then
            fail "shot $args: $f not written"
        elif [ "$(identify -format '%wx%h' "$f")" != 660x800 ]; then
            fail "shot $args: $f is $(identify -format '%wx%h' "$f")"
        fi
    done
}

run_scene veer "veer shots saved" tmp/veer_before.png tmp/veer_after.png
# After the clockwise turn the board is 10 rows by 15 columns at (60,170); the second
# frame's shake moves it by (-2,-7), and cell (9,0) holds an S block.
expect_pixel tmp/veer_after.png 76 505 110,200,95
run_scene pop "pop shot saved" tmp/veer_pop.png
run_scene pu "pu shots saved" tmp/pu_before.png tmp/pu_after.png
run_scene storm "storm shot saved" tmp/veer_storm.png
run_scene qbomb "qbomb done" tmp/q_before.png tmp/q_after.png
# The wide board, 10 rows by 15 columns, is centred at (60,170): its frame, an empty
# cell (0,0) and an L block in cell (9,4).
expect_pixel tmp/q_before.png 56 300 70,52,34
expect_pixel tmp/q_before.png 78 188 28,40,56
expect_pixel tmp/q_before.png 222 512 235,150,60
run_scene title "title shot" tmp/veer_title.png
# The night sky and the moon, a disc of radius 26 about (568,66), one line per row.
expect_pixel tmp/veer_title.png 330 700 12,26,44
expect_pixel tmp/veer_title.png 568 66 232,230,200
expect_pixel tmp/veer_title.png 542 66 232,230,200
expect_pixel tmp/veer_title.png 594 66 232,230,200
expect_pixel tmp/veer_title.png 595 66 12,26,44
expect_pixel tmp/veer_title.png 568 92 232,230,200
expect_pixel tmp/veer_title.png 568 93 12,26,44
run_scene opts "opts shot" tmp/veer_opts.png
run_scene enter "enter shot" tmp/veer_enter.png
run_scene "" "shot saved" tmp/veer.png
# The board at (150,80): an L block in cell (14,0), an empty cell (0,0), the frame, the
# T piece in cell (2,5), and the sky that one fifth of stacked rows darkens.
expect_pixel tmp/veer.png 168 602 235,150,60
expect_pixel tmp/veer.png 168 98 28,40,56
expect_pixel tmp/veer.png 146 300 70,52,34
expect_pixel tmp/veer.png 348 170 200,110,210
expect_pixel tmp/veer.png 20 760 24,23,39
# Unknown names, and names in another case, run the default scene.
run_scene xyz "shot saved" tmp/veer.png
run_scene Title "shot saved" tmp/veer.png
[ ! -e tmp/veer_title.png ] || fail "shot Title wrote the title scene"

[ $failures -eq 0 ] || exit 1
echo "all scenes passed"
