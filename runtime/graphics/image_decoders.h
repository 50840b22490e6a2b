// The loader's own decoders of GIF and PNG files, over libraries made and fuzzed for
// those formats (giflib, libpng) in place of the image library's: each reads through the
// stream, fails at its end, checks the size it reads against the limits before it
// allocates any pixel, and gives a surface the rest of the code takes as it took the
// image library's.
#pragma once

#include <SDL3/SDL.h>

#include "graphics/image_loading.h"

namespace zvb {

// Null with SDL's error set when the stream holds no image that decodes within the
// limits.
SDL_Surface* decode_gif(SDL_IOStream* io, const TextureLimits& limits);
SDL_Surface* decode_png(SDL_IOStream* io, const TextureLimits& limits);

}  // namespace zvb
