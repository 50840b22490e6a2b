#!/usr/bin/env bash
# Builds SDL3, SDL3_ttf, SDL3_image and SDL3_mixer and unpacks Dear ImGui from Debian's
# source packages into a cache outside the clone, keyed by the pinned versions and the
# build options, so that a second run only checks the cache.
#
#   tools/build-media-deps.sh                 build (or reuse) and print the prefix
#   tools/build-media-deps.sh --print-prefix  print the prefix without building
#
# The sources come through apt with a private state (own lists, cache and a sources file
# with deb-src lines for trixie and sid); the mirror is the one this machine's apt already
# uses, so the system itself stays on Debian 12. apt verifies every download.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=media-deps.env
. "$here/media-deps.env"

cache_root="${ZVB_DEPS_CACHE:-/var/cache/zvbasic-deps}"
jobs="${ZVB_DEPS_JOBS:-$(( $(nproc) < 3 ? $(nproc) : 3 ))}"

# The system libraries SDL uses (X11, ALSA, PulseAudio) are linked, not loaded at run
# time: SDL would unload them at SDL_Quit, and the leak checker could then no longer
# name (and so not tell apart) what they keep for the process's life.
sdl_options=(-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TESTS=OFF -DSDL_TEST_LIBRARY=OFF
  -DSDL_EXAMPLES=OFF -DSDL_X11=ON -DSDL_WAYLAND=OFF -DSDL_KMSDRM=OFF -DSDL_ALSA=ON
  -DSDL_PULSEAUDIO=ON -DSDL_PIPEWIRE=OFF -DSDL_JACK=OFF -DSDL_SNDIO=OFF -DSDL_IBUS=OFF
  -DSDL_DEPS_SHARED=OFF -DSDL_INSTALL_DOCS=OFF)
ttf_options=(-DSDLTTF_VENDORED=OFF -DSDLTTF_HARFBUZZ=ON -DSDLTTF_PLUTOSVG=OFF
  -DSDLTTF_SAMPLES=OFF -DSDLTTF_INSTALL_MAN=OFF)
image_options=(-DSDLIMAGE_VENDORED=OFF -DSDLIMAGE_DEPS_SHARED=OFF -DSDLIMAGE_BACKEND_STB=OFF
  -DSDLIMAGE_PNG=ON -DSDLIMAGE_PNG_LIBPNG=ON -DSDLIMAGE_JPG=ON -DSDLIMAGE_AVIF=OFF
  -DSDLIMAGE_JXL=OFF -DSDLIMAGE_TIF=OFF -DSDLIMAGE_WEBP=OFF -DSDLIMAGE_SAMPLES=OFF
  -DSDLIMAGE_TESTS=OFF)
mixer_options=(-DSDLMIXER_VENDORED=OFF -DSDLMIXER_DEPS_SHARED=OFF -DSDLMIXER_EXAMPLES=OFF
  -DSDLMIXER_TESTS=OFF -DSDLMIXER_FLAC=OFF -DSDLMIXER_GME=OFF -DSDLMIXER_MOD=OFF
  -DSDLMIXER_MP3=OFF -DSDLMIXER_MIDI=OFF -DSDLMIXER_OPUS=OFF -DSDLMIXER_VORBIS_STB=OFF
  -DSDLMIXER_VORBIS_VORBISFILE=OFF -DSDLMIXER_WAVPACK=OFF -DSDLMIXER_WAVE=ON
  -DSDLMIXER_AIFF=ON -DSDLMIXER_VOC=ON -DSDLMIXER_AU=ON)

# Fixes of the pinned sources: media-deps/PACKAGE_WHAT.patch, applied with patch -p1 in
# the order of their names to the source of the Debian package PACKAGE, each opening
# with a note of the fault it mends.
patches=("$here"/media-deps/*.patch)

key_text="$SDL3_VERSION $SDL3_TTF_VERSION $SDL3_IMAGE_VERSION $SDL3_MIXER_VERSION $IMGUI_VERSION
${sdl_options[*]} ${ttf_options[*]} ${image_options[*]} ${mixer_options[*]}
$(cat "$here/media-deps/sdl3_compat_below_3_4.h" "${patches[@]}")"
key="$(printf '%s' "$key_text" | sha256sum | cut -c1-16)"
prefix="$cache_root/$key"

if [ "${1:-}" = "--print-prefix" ]; then
  echo "$prefix"
  exit 0
fi
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi

# The mirror this machine's apt uses for Debian itself.
mirror=""
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  mirror="$(awk '/^URIs:/ {u=$2} /^Suites:/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+$/) { print u; exit } }' "$f")"
  [ -n "$mirror" ] && break
done
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror="$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)"
fi
if [ -z "$mirror" ]; then
  echo "build-media-deps: no Debian mirror found in this machine's apt configuration" >&2
  exit 1
fi

state="$cache_root/apt-state"
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/parts" "$state/prefs"
cat >"$state/sources.list" <<SOURCES
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror sid main
SOURCES
apt_private=(-o "Dir::State=$state" -o "Dir::State::Lists=$state/lists"
  -o "Dir::Cache=$state/cache" -o "Dir::Etc::SourceList=$state/sources.list"
  -o "Dir::Etc::SourceParts=$state/parts" -o "Dir::Etc::PreferencesParts=$state/prefs"
  -o "Dir::State::status=/var/lib/dpkg/status" -o "APT::Sandbox::User=root")
apt-get "${apt_private[@]}" -qq update

work="$cache_root/work-$key"
rm -rf "$work"
mkdir -p "$work"
fetch() { # fetch PACKAGE VERSION: unpacks the source into $work, patches it and prints its folder
  local pkg="$1" ver="$2"
  local upstream="${ver#*:}"
  upstream="${upstream%-*}"
  if ! (cd "$work" && apt-get "${apt_private[@]}" -qq source --only-source "$pkg=$ver" >/dev/null 2>"$work/$pkg.log"); then
    echo "build-media-deps: the mirror has no source package $pkg $ver" >&2
    cat "$work/$pkg.log" >&2
    exit 1
  fi
  if [ ! -d "$work/$pkg-$upstream" ]; then
    echo "build-media-deps: $pkg $ver did not unpack into $pkg-$upstream" >&2
    exit 1
  fi
  local p
  for p in "${patches[@]}"; do
    case "$(basename "$p")" in
      "$pkg"_*) patch -d "$work/$pkg-$upstream" -p1 --quiet <"$p" >&2 \
        || { echo "build-media-deps: $(basename "$p") does not apply to $pkg $ver" >&2; exit 1; } ;;
    esac
  done
  echo "$work/$pkg-$upstream"
}

mkdir -p "$prefix"
build() { # build SOURCE_DIR CMAKE_OPTIONS...
  local src="$1"; shift
  echo "build-media-deps: building $(basename "$src") into $prefix" >&2
  cmake -S "$src" -B "$src/build-zvb" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_INSTALL_RPATH="$prefix/lib" \
    -DBUILD_SHARED_LIBS=ON "$@" >"$src/configure.log" 2>&1 \
    || { cat "$src/configure.log" >&2; exit 1; }
  cmake --build "$src/build-zvb" -j "$jobs" >"$src/build.log" 2>&1 \
    || { tail -50 "$src/build.log" >&2; exit 1; }
  cmake --install "$src/build-zvb" >/dev/null
}

sdl_src="$(fetch libsdl3 "$SDL3_VERSION")"
build "$sdl_src" "${sdl_options[@]}"
ttf_src="$(fetch libsdl3-ttf "$SDL3_TTF_VERSION")"
build "$ttf_src" "${ttf_options[@]}"
image_src="$(fetch libsdl3-image "$SDL3_IMAGE_VERSION")"
build "$image_src" "${image_options[@]}"

# SDL3_mixer asks for SDL 3.4.0; it builds on 3.2.10 with our header supplying the few
# newer names it uses.
mixer_src="$(fetch libsdl3-mixer "$SDL3_MIXER_VERSION")"
sed -i 's/set(SDL_REQUIRED_VERSION 3\.4\.0)/set(SDL_REQUIRED_VERSION 3.2.10)/' "$mixer_src/CMakeLists.txt"
compat="$prefix/include/zvb_sdl3_compat.h"
mkdir -p "$prefix/include"
cp "$here/media-deps/sdl3_compat_below_3_4.h" "$compat"
build "$mixer_src" "${mixer_options[@]}" -DCMAKE_C_FLAGS="-I$prefix/include -include $compat"

imgui_src="$(fetch imgui "$IMGUI_VERSION")"
rm -rf "$prefix/imgui"
mkdir -p "$prefix/imgui/backends"
cp "$imgui_src"/*.h "$imgui_src"/*.cpp "$prefix/imgui/"
cp "$imgui_src"/backends/imgui_impl_sdl3.* "$imgui_src"/backends/imgui_impl_sdlrenderer3.* "$prefix/imgui/backends/"
if [ -d "$imgui_src/misc/cpp" ]; then
  mkdir -p "$prefix/imgui/misc/cpp" && cp "$imgui_src"/misc/cpp/* "$prefix/imgui/misc/cpp/"
fi

rm -rf "$work"
touch "$prefix/.complete"
echo "$prefix"
