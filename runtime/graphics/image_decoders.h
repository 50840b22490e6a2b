// The loader's own decoders of GIF, JPEG and PNG files, over libraries made and fuzzed
// for those formats (giflib, libjpeg, libpng) in place of the image library's: each
// reads through the stream, checks the size it reads against the limits before it
// allocates any pixel, and gives a surface the rest of the code takes as it took the
// image library's. A GIF, PNG or JPEG file that ends before its picture does fails. BMP
// files go to the image library's decoder, with what it leaves out done around it.
#pragma once

#include <SDL3/SDL.h>

#include "graphics/image_loading.h"

namespace zvb {

// Null with SDL's error set when the stream holds no image that decodes within the
// limits.
SDL_Surface* decode_gif(SDL_IOStream* io, const TextureLimits& limits);
// BMP through the image library's decoder (bmp_decoding.cpp says what it adds).
SDL_Surface* decode_bmp(SDL_IOStream* io, const TextureLimits& limits);
SDL_Surface* decode_jpeg(SDL_IOStream* io, const TextureLimits& limits);
SDL_Surface* decode_png(SDL_IOStream* io, const TextureLimits& limits);

// A surface for a decoder to write its rows into, its pixels zero. The memory is asked
// of the system untouched (calloc), so a large picture takes pages only as its rows are
// written: a file that declares a large picture and ends before its pixels costs what
// it wrote, not the whole picture, before it fails. Null with SDL's error set.
SDL_Surface* create_decoded_surface(int width, int height, SDL_PixelFormat format);

}  // namespace zvb
