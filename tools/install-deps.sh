#!/usr/bin/env bash
# Installs, on a Debian 12 machine, what the build and the tests need. Packages that
# are already there are skipped, so running it twice is harmless. Needs root (or
# sudo) only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  ccache  # the builds compile through it when it is there (build.sh, test.sh)
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libffi-dev
  libeigen3-dev  # linear algebra and Fourier transforms (Eigen 3.4, header-only)
  # regular expressions (PCRE2 with its JIT)
  libpcre2-dev
  # the sample player's sound files, decoded in the media module by libsndfile (WAV, AIFF,
  # AU, VOC), libvorbisfile (Ogg Vorbis), libopus (Ogg Opus), libFLAC (FLAC) and libmpg123
  # (MP3); libogg finds an Ogg file's pages for the probe, the Opus reader and the length
  # of Ogg files
  libsndfile1-dev libvorbis-dev libopus-dev libogg-dev libflac-dev libmpg123-dev
  # SOUND.PLAYBUFFER's values resampled to the device's rate (libsoxr); sox, the reference
  # the resampled sound is measured against
  libsoxr-dev sox
  # screen capture writes TIFF and GIF too (X11, PNG and JPEG come with the media set-up
  # below), and the image loader reads GIF files through giflib (PNG and JPEG files through
  # libpng and libjpeg, below)
  libtiff-dev
  libgif-dev
  # locales, for the locale tests (a decimal-comma locale is generated below)
  locales
  # the zone database, for the tests of local dates in real zones, which compare with
  # Python's zoneinfo
  tzdata python3
  # to build the media libraries from Debian's sources (tools/build-media-deps.sh)
  dpkg-dev
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxss-dev libxfixes-dev libxtst-dev
  libasound2-dev libpulse-dev
  libfreetype-dev libharfbuzz-dev
  libpng-dev libjpeg-dev
  # the default font, copied beside executables that open windows
  fonts-dejavu-core
  # the window tests: a virtual display, synthetic input, reading saved pixels
  xvfb xauth xdotool
  # the clipboard tests: other programs that own and read the X clipboard, as scripts do
  xsel xclip
  imagemagick
  # the JPEG tests' corpus, written at test time by libjpeg's own cjpeg and jpegtran in every
  # coding they offer and decoded by djpeg, the reference the loader's pixels must equal
  libjpeg-turbo-progs
  # the image tests' second run, on the offscreen driver's default renderer: OpenGL over
  # EGL, drawn by Mesa's llvmpipe where there is no graphics hardware
  libegl1 libegl-mesa0 libgl1 libgl1-mesa-dri
)

# A locale with a decimal comma, so the tests that show numbers keep their classic
# format under such a locale run on every machine. Generated once.
generate_locale() {
  locale -a 2>/dev/null | grep -qix 'de_DE.utf8' && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Generating the de_DE.UTF-8 locale"
  $sudo sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # One apt at a time on a shared machine.
  $SUDO flock /tmp/apt.lock apt-get update -qq
  $SUDO flock /tmp/apt.lock apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
generate_locale

# SDL3 and its satellite libraries, and Dear ImGui, built into a cache outside the
# clone (seconds once built).
$SUDO bash "$(dirname "${BASH_SOURCE[0]}")/build-media-deps.sh" >/dev/null
