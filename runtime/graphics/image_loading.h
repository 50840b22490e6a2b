// Image files for textures, for every builtin that loads them (GFX.LOADIMAGE,
// SPRITE.LOAD, the tilesets and image layers of maps).
#pragma once

#include <SDL3/SDL.h>

#include <string>

namespace zvb {

// Null with SDL's error set when the file cannot be read or decoded, or when it
// declares more pixels on a side than the renderer's largest texture (then before any
// of them is allocated).
SDL_Surface* load_image_surface(SDL_Renderer* r, const std::string& path);
SDL_Texture* load_image_texture(SDL_Renderer* r, const std::string& path);

}  // namespace zvb
