// The loaded Tiled maps: the renderer they load and draw on, the maps by name, and
// what the window and the teardown need of them.
#pragma once

#include <SDL3/SDL.h>

#include <string>

#include "game2d/tiled_model.h"

namespace zvb {

void tiled_set_renderer(SDL_Renderer* renderer);
// The renderer is going: every texture is forgotten without reaching SDL.
void tiled_forget_textures();
// Destroys every map's textures and forgets the maps.
void tiled_clear();
TiledMap* find_tiled_map(const std::string& name);
// Advances every tile animation of every map by the seconds.
void tiled_update(float seconds);

}  // namespace zvb
