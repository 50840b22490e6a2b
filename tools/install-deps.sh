#!/usr/bin/env bash
# Installs, on a Debian 12 machine, what the build and the tests need. Packages that
# are already there are skipped, so running it twice is harmless. Needs root (or
# sudo) only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libffi-dev
  libeigen3-dev  # linear algebra and Fourier transforms (Eigen 3.4, header-only)
  # regular expressions (PCRE2 with its JIT)
  libpcre2-dev
  # screen capture: the X11 client library
  libx11-dev
  # screen capture test: a virtual X server
  xvfb
  # image files: PNG and JPEG until graphics takes them over, TIFF, GIF
  libpng-dev
  libjpeg-dev
  libtiff-dev
  libgif-dev
  # locales, for the locale tests (a decimal-comma locale is generated below)
  locales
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

if [ ${#missing[@]} -eq 0 ]; then
  generate_locale
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
generate_locale
