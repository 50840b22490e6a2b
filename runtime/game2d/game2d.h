// The 2D game kit's entry points for the window and the media set-up: the kit's part
// of the media teardown, and the renderer's coming and going.
#pragma once

#include <SDL3/SDL.h>

#include "graphics/window_clients.h"

namespace zvb {

// The kit's steps of the media teardown, in order: sprites (ids start again at 1),
// tilemaps, Tiled maps (their textures destroyed), the camera, the particles.
void game2d_shutdown();

// A new renderer is up (SCREEN): Tiled maps load and draw on it from now on.
void game2d_renderer_created(SDL_Renderer* renderer);
// The renderer is about to be destroyed: every Tiled texture made on it is forgotten
// without reaching SDL again (the renderer takes them along).
void game2d_renderer_destroying();

// The kit as a client of the window: the three above.
const WindowClient& game2d_window_client();

}  // namespace zvb
