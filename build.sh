#!/usr/bin/env bash
# Sets up the machine (installs what is missing), builds what a user runs in build/ (the
# runtime libzvbrt.so, its media module libzvbmedia.so, the host zvb and the game veer;
# the tests and benchmarks are test.sh's), runs examples/hello.zvb, then shows veer: in
# its window when there is a display and a terminal, else its default scene rendered on
# a virtual display.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target zvbrt zvbmedia zvb veer
echo "Built: build/runtime/libzvbrt.so, build/runtime/libzvbmedia.so, build/host/zvb and build/game/veer"
echo "Running examples/hello.zvb:"
build/host/zvb examples/hello.zvb

# veer runs from build/run/ (where it keeps tmp/ with its highscores and screenshots);
# its font lies beside the executable in build/game/. The game cannot start without a
# sound device, so without one SDL's dummy audio driver stands in.
mkdir -p build/run
if [ ! -d /dev/snd ] && ! { [ -n "${PULSE_SERVER:-}" ] || [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ]; }; then
  export SDL_AUDIO_DRIVER=dummy
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -t 1 ]; then
  echo "Starting veer (arrows or WASD move and turn, Space drops, P pauses, Escape on the title ends it)"
  (cd build/run && ../game/veer) || echo "veer ended with an error"
else
  echo "No display or no terminal: rendering veer's default scene on a virtual display"
  (cd build/run && SDL_AUDIO_DRIVER=dummy \
    xvfb-run -a -s "-screen 0 1280x1024x24" env -u SDL_VIDEO_DRIVER ../game/veer shot)
  echo "veer's default scene: $PWD/build/run/tmp/veer.png"
fi
