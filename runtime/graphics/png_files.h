// PNG files that the media write: saved frames, images and sprite sheets.
#pragma once

#include <SDL3/SDL.h>

#include <string>

namespace zvb {

// Writes the surface as a PNG file, whatever the name's extension; false with SDL's
// error text set. A name holding a NUL byte names no file.
bool save_png_file(SDL_Surface* surface, const std::string& path);

}  // namespace zvb
