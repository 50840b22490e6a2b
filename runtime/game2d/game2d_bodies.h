// The bodies of the game kit's builtins, one group per file, for the one table that
// registers them (game2d.cpp).
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// sprites.cpp
Value sprite_load_body(VM&, Args);
Value sprite_create_body(VM&, Args);
Value sprite_setpixel_body(VM&, Args);
Value sprite_setbuffer_body(VM&, Args);
Value sprite_save_body(VM&, Args);
Value sprite_delete_body(VM&, Args);
Value sprite_pair_body(VM&, Args);   // SPRITE.POS, MOVE, VELOCITY, SET_ORIGIN
Value sprite_get_body(VM&, Args);    // SPRITE.GET_X, GET_Y, GET_VX, GET_VY, WIDTH, HEIGHT
Value sprite_scale_body(VM&, Args);
Value sprite_flip_body(VM&, Args);
Value sprite_set_body(VM&, Args);    // SPRITE.ALPHA, VISIBLE, ROTATE, ZORDER
Value sprite_draw_body(VM&, Args);
Value sprite_draw_all_body(VM&, Args);

// sprite_world.cpp
Value sprite_update_body(VM&, Args);
Value sprite_anim_body(VM&, Args);
Value sprite_play_body(VM&, Args);
Value sprite_stop_body(VM&, Args);
Value sprite_frame_body(VM&, Args);
Value sprite_flag_body(VM&, Args);   // SPRITE.PLAYING, ON_GROUND
Value sprite_gravity_body(VM&, Args);
Value sprite_group_body(VM&, Args);
Value sprite_land_body(VM&, Args);
Value sprite_collision_body(VM&, Args);
Value sprite_collisions_body(VM&, Args);
Value sprite_collision_first_body(VM&, Args);

// tilemaps.cpp
Value tilemap_create_body(VM&, Args);
Value tilemap_draw_body(VM&, Args);
Value tilemap_set_body(VM&, Args);
Value tilemap_get_body(VM&, Args);
Value tilemap_size_body(VM&, Args);
Value tilemap_collides_body(VM&, Args);
Value tilemap_tile_at_body(VM&, Args);

// camera.cpp
Value cam_follow_body(VM&, Args);
Value cam_set_body(VM&, Args);
Value cam_bounds_body(VM&, Args);
Value cam_shake_body(VM&, Args);
Value cam_xy_body(VM&, Args);        // CAM.X, CAM.Y
Value particle_emit_body(VM&, Args);
Value particle_draw_body(VM&, Args);
Value particle_clear_body(VM&, Args);
Value particle_count_body(VM&, Args);

// tiled_manager.cpp
Value tiled_load_body(VM&, Args);
Value tiled_free_body(VM&, Args);
Value tiled_update_body(VM&, Args);
Value tiled_draw_body(VM&, Args);
Value tiled_draw_layer_body(VM&, Args);
Value tiled_layers_body(VM&, Args);
Value tiled_objects_body(VM&, Args);
Value tiled_size_body(VM&, Args);    // TILED.SIZE, TILED.TILE_SIZE
Value tiled_collides_body(VM&, Args);
Value tiled_properties_body(VM&, Args);
Value tiled_tile_at_body(VM&, Args);

}  // namespace zvb
