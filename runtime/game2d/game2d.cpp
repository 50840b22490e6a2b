// The game kit as a client of the window: its part of the media teardown and the
// renderer's coming and going. Its builtins' rows are in media_rows/game2d.def.
#include "game2d/game2d.h"

#include "game2d/camera.h"
#include "game2d/sprites.h"
#include "game2d/tilemaps.h"
#include "game2d/tiled_manager.h"

namespace zvb {

void game2d_shutdown() {
    sprites_reset();
    tilemaps_clear();
    tiled_clear();
    camera_reset();
    particles_clear();
}

void game2d_renderer_created(SDL_Renderer* renderer) { tiled_set_renderer(renderer); }

void game2d_renderer_destroying() { tiled_forget_textures(); }

const WindowClient& game2d_window_client() {
    static const WindowClient client = [] {
        WindowClient c;
        c.renderer_created = [](SDL_Window*, SDL_Renderer* renderer, float) { game2d_renderer_created(renderer); };
        c.renderer_destroying = game2d_renderer_destroying;
        c.teardown = game2d_shutdown;
        return c;
    }();
    return client;
}

}  // namespace zvb
