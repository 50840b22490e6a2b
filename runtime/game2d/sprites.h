// The sprite table: sprite records by id in ascending order, the pixel buffers of
// created sprites, the lookup every sprite builtin uses, drawing, the world step of
// the sprites and its clock, and a sprite's texture for the GUI.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zvb {

struct SpriteAnimation {
    std::string name;
    std::vector<int32_t> frames;
    float fps = 0;
    bool loop = true;
};

struct Sprite {
    int32_t image_id = 0;  // its own texture in the image table, freed with the sprite
    float x = 0, y = 0;
    float vx = 0, vy = 0;
    float scale_x = 1, scale_y = 1;
    float origin_x = 0, origin_y = 0;
    float rotation = 0;
    int32_t alpha = 255;
    bool visible = true;
    bool flip_h = false, flip_v = false;
    float image_w = 0, image_h = 0;
    float frame_w = 0, frame_h = 0;
    std::string group;
    int32_t grid_w = 0, grid_h = 0;
    int32_t frames_per_row = 1;
    int32_t current_frame = 0;
    int32_t z = 0;
    std::vector<SpriteAnimation> animations;
    int32_t current_animation = -1;
    float frame_timer = 0;
    bool playing = false;
    float gravity = 0;
    bool on_ground = false;

    float box_w() const { return frame_w * scale_x; }
    float box_h() const { return frame_h * scale_y; }
};

using SpriteTable = std::map<int32_t, Sprite>;
SpriteTable& sprite_table();

// The sprite under the id, or a code 99 error "NAME: invalid sprite id ID".
Sprite& find_sprite(const char* name, int64_t id);

// The texture of the sprite's image, or nullptr when the sprite or its image is gone.
SDL_Texture* sprite_texture(int64_t id);
SDL_Texture* sprite_texture(int64_t id, int* width, int* height);

// Draws one sprite with its box moved by (-dx, -dy); visibility is the caller's test.
void draw_sprite(const Sprite& s, float dx = 0, float dy = 0);

// Empties the sprite and pixel tables, freeing the sprites' textures; the next sprite
// id is 1 again.
void sprites_reset();

// The sprite part of the world step: gravity, velocity and animation of every sprite.
void sprites_step(float dt);

// The longest world step, and the most animation frames one sprite advances in one
// step: what 100,000 frames per second need at the longest step.
constexpr float kMaxWorldStep = 0.1f;
constexpr int kMaxFrameAdvances = 10000;

// The clock SPRITE.UPDATE reads its milliseconds from (SDL's tick counter unless a
// test replaces it), and the world step that SPRITE.UPDATE runs for a given dt:
// sprites, camera, particles.
using TickSource = uint64_t (*)();
void set_world_clock(TickSource source);  // nullptr: SDL_GetTicks again
void world_step(float dt);

// Two boxes overlap strictly: boxes that only touch do not.
bool boxes_overlap(const Sprite& a, const Sprite& b);

}  // namespace zvb
