// The game kit's one registration table (sprites, tilemaps, camera and particles,
// Tiled maps, each family in its own order), its part of the media teardown and the
// renderer hooks the window calls.
#include "game2d/game2d.h"

#include "engine/builtin_registration.h"
#include "game2d/camera.h"
#include "game2d/game2d_bodies.h"
#include "game2d/sprites.h"
#include "game2d/tilemaps.h"
#include "game2d/tiled_manager.h"

namespace zvb {

namespace {

const BuiltinRow kGame2dRows[] = {
    {"SPRITE.LOAD", 1, 3, sprite_load_body},
    {"SPRITE.CREATE", 2, 2, sprite_create_body},
    {"SPRITE.SETPIXEL", 7, 7, sprite_setpixel_body},
    {"SPRITE.SETBUFFER", 2, 2, sprite_setbuffer_body},
    {"SPRITE.SAVE", 2, 2, sprite_save_body},
    {"SPRITE.POS", 3, 3, sprite_pair_body},
    {"SPRITE.MOVE", 3, 3, sprite_pair_body},
    {"SPRITE.DRAW", 1, 1, sprite_draw_body},
    {"SPRITE.DRAW_ALL", 0, 2, sprite_draw_all_body},
    {"SPRITE.DELETE", 1, 1, sprite_delete_body},
    {"SPRITE.GET_X", 1, 1, sprite_get_body},
    {"SPRITE.GET_Y", 1, 1, sprite_get_body},
    {"SPRITE.SCALE", 2, 3, sprite_scale_body},
    {"SPRITE.FLIP", 2, 3, sprite_flip_body},
    {"SPRITE.ALPHA", 2, 2, sprite_set_body},
    {"SPRITE.VISIBLE", 2, 2, sprite_set_body},
    {"SPRITE.ROTATE", 2, 2, sprite_set_body},
    {"SPRITE.SET_ORIGIN", 3, 3, sprite_pair_body},
    {"SPRITE.COLLISION", 2, 2, sprite_collision_body},
    {"SPRITE.WIDTH", 1, 1, sprite_get_body},
    {"SPRITE.HEIGHT", 1, 1, sprite_get_body},
    {"SPRITE.ANIM", 4, 5, sprite_anim_body},
    {"SPRITE.PLAY", 2, 2, sprite_play_body},
    {"SPRITE.STOP", 1, 1, sprite_stop_body},
    {"SPRITE.FRAME", 2, 2, sprite_frame_body},
    {"SPRITE.UPDATE", 0, 0, sprite_update_body},
    {"SPRITE.PLAYING", 1, 1, sprite_flag_body},
    {"SPRITE.VELOCITY", 3, 3, sprite_pair_body},
    {"SPRITE.GET_VX", 1, 1, sprite_get_body},
    {"SPRITE.GET_VY", 1, 1, sprite_get_body},
    {"SPRITE.GROUP", 2, 2, sprite_group_body},
    {"SPRITE.COLLISIONS", 2, 2, sprite_collisions_body},
    {"SPRITE.COLLISION_FIRST", 2, 2, sprite_collision_first_body},
    {"SPRITE.ZORDER", 2, 2, sprite_set_body},
    {"SPRITE.GRAVITY", 2, 2, sprite_gravity_body},
    {"SPRITE.ON_GROUND", 1, 1, sprite_flag_body},
    {"SPRITE.LAND", 2, 2, sprite_land_body},
    {"TILEMAP.CREATE", 5, 5, tilemap_create_body},
    {"TILEMAP.DRAW", 1, 3, tilemap_draw_body},
    {"TILEMAP.SET", 4, 4, tilemap_set_body},
    {"TILEMAP.GET", 3, 3, tilemap_get_body},
    {"TILEMAP.SIZE", 1, 1, tilemap_size_body},
    {"TILEMAP.COLLIDES", 2, 2, tilemap_collides_body},
    {"TILEMAP.TILE_AT", 3, 3, tilemap_tile_at_body},
    {"CAM.FOLLOW", 1, 2, cam_follow_body},
    {"CAM.SET", 2, 2, cam_set_body},
    {"CAM.BOUNDS", 4, 4, cam_bounds_body},
    {"CAM.SHAKE", 2, 2, cam_shake_body},
    {"CAM.X", 0, 0, cam_xy_body},
    {"CAM.Y", 0, 0, cam_xy_body},
    {"PARTICLE.EMIT", 6, 10, particle_emit_body},
    {"PARTICLE.DRAW", 0, 2, particle_draw_body},
    {"PARTICLE.CLEAR", 0, 0, particle_clear_body},
    {"PARTICLE.COUNT", 0, 0, particle_count_body},
    {"TILED.LOAD", 2, 2, tiled_load_body},
    {"TILED.FREE", 1, 1, tiled_free_body},
    {"TILED.UPDATE", 1, 1, tiled_update_body},
    {"TILED.DRAW", 1, 3, tiled_draw_body},
    {"TILED.DRAW_LAYER", 2, 4, tiled_draw_layer_body},
    {"TILED.LAYERS$", 1, 1, tiled_layers_body},
    {"TILED.OBJECTS", 2, 2, tiled_objects_body},
    {"TILED.SIZE", 1, 1, tiled_size_body},
    {"TILED.TILE_SIZE", 1, 1, tiled_size_body},
    {"TILED.COLLIDES", 3, 3, tiled_collides_body},
    {"TILED.PROPERTIES", 1, 1, tiled_properties_body},
    {"TILED.TILE_AT", 4, 4, tiled_tile_at_body},
};

}  // namespace

void register_game2d_builtins(VM& vm) {
    for (const BuiltinRow& row : kGame2dRows) register_row(vm, row);
}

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
