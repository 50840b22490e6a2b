// Sprites over time and against each other: named frame animations, the world step
// SPRITE.UPDATE (sprites, then camera, then particles), landing, groups and the box
// collision tests.
//
// The world step measures its time from one replaceable tick source, so tests step
// the world by exact times. Choices where the rules leave a case open:
// - SPRITE.PLAY of an animation without frames keeps the current frame;
// - one sprite advances at most kMaxFrameAdvances frames in one world step; the timer
//   then keeps only its remainder below one frame's time, so a rate of 1e10 frames per
//   second cannot hang the step; an infinite rate (a frame time of 0) does not advance.
#include <SDL3/SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/builtin_api.h"
#include "game2d/camera.h"
#include "game2d/game2d_bodies.h"
#include "game2d/sprites.h"
#include "graphics/graphics_state.h"

namespace zvb {

namespace {

uint64_t sdl_ticks() { return SDL_GetTicks(); }

TickSource g_clock = sdl_ticks;
uint64_t g_last_step_ticks = 0;

// The first step after start-up, when no earlier step measured a time.
constexpr float kFirstStep = 1.0f / 60.0f;

Sprite& sprite_arg(const Args& a) { return find_sprite(a.name(), static_cast<int32_t>(a.integer(0))); }

std::vector<int32_t> int_list(const Value& v) {
    std::vector<int32_t> out;
    if (!v.is_array()) return out;
    for (const Value& e : value_as_array(v)->items) out.push_back(static_cast<int32_t>(value_to_int64(e)));
    return out;
}

void advance_animation(Sprite& s, float dt) {
    if (!s.playing || s.current_animation < 0 ||
        static_cast<size_t>(s.current_animation) >= s.animations.size())
        return;
    const SpriteAnimation& anim = s.animations[static_cast<size_t>(s.current_animation)];
    if (anim.frames.empty() || !(anim.fps > 0)) return;
    s.frame_timer += dt;
    const float step = 1.0f / anim.fps;
    if (!(step > 0)) return;  // an infinite rate has no frame time to count
    const size_t n = anim.frames.size();
    for (int turns = 0; s.frame_timer >= step && turns < kMaxFrameAdvances; ++turns) {
        s.frame_timer -= step;
        size_t position = 0;
        for (size_t i = 0; i < n; ++i)
            if (anim.frames[i] == s.current_frame) {
                position = i;
                break;
            }
        size_t next = position + 1;
        if (next >= n) {
            if (anim.loop) {
                next = 0;
            } else {
                next = n - 1;
                s.playing = false;
            }
        }
        s.current_frame = anim.frames[next];
    }
    if (s.frame_timer >= step) s.frame_timer = std::fmod(s.frame_timer, step);
}

}  // namespace

bool boxes_overlap(const Sprite& a, const Sprite& b) {
    return a.x < b.x + b.box_w() && b.x < a.x + a.box_w() && a.y < b.y + b.box_h() && b.y < a.y + a.box_h();
}

void set_world_clock(TickSource source) { g_clock = source ? source : sdl_ticks; }

void sprites_step(float dt) {
    for (auto& [id, s] : sprite_table()) {
        s.vy += s.gravity * dt;
        s.x += s.vx * dt;
        s.y += s.vy * dt;
        advance_animation(s, dt);
    }
}

void world_step(float dt) {
    sprites_step(dt);
    camera_step(dt);
    particles_step(dt);
}

Value sprite_update_body(VM&, Args) {
    const uint64_t now = g_clock();
    float dt = g_last_step_ticks == 0 ? kFirstStep : static_cast<float>(now - g_last_step_ticks) * 0.001f;
    g_last_step_ticks = now;
    if (dt > kMaxWorldStep) dt = kMaxWorldStep;
    world_step(dt);
    return Value();
}

Value sprite_anim_body(VM&, Args a) {
    Sprite& s = sprite_arg(a);
    const std::string name(a.str(1));
    std::vector<int32_t> frames = int_list(a[2]);
    const float fps = static_cast<float>(a.num(3));
    const bool loop = !a.has(4) || value_truthy(a[4]);
    for (SpriteAnimation& anim : s.animations)
        if (anim.name == name) {
            anim.frames = std::move(frames);
            anim.fps = fps;
            anim.loop = loop;
            return Value();
        }
    s.animations.push_back(SpriteAnimation{name, std::move(frames), fps, loop});
    return Value();
}

Value sprite_play_body(VM&, Args a) {
    Sprite& s = sprite_arg(a);
    const std::string_view name = a.str(1);
    for (size_t i = 0; i < s.animations.size(); ++i) {
        if (s.animations[i].name != name) continue;
        if (static_cast<int32_t>(i) != s.current_animation) {
            s.current_animation = static_cast<int32_t>(i);
            s.frame_timer = 0;
            if (!s.animations[i].frames.empty()) s.current_frame = s.animations[i].frames[0];
        }
        s.playing = true;
        return Value();
    }
    raise_media("SPRITE.PLAY: animation '" + std::string(name) + "' not found");
}

Value sprite_stop_body(VM&, Args a) {
    sprite_arg(a).playing = false;
    return Value();
}

Value sprite_frame_body(VM&, Args a) {
    Sprite& s = sprite_arg(a);
    s.current_frame = static_cast<int32_t>(a.integer(1));
    s.playing = false;
    s.current_animation = -1;
    return Value();
}

// SPRITE.PLAYING, SPRITE.ON_GROUND.
Value sprite_flag_body(VM&, Args a) {
    const Sprite& s = sprite_arg(a);
    return value_from_bool(std::string_view(a.name()) == "SPRITE.PLAYING" ? s.playing : s.on_ground);
}

Value sprite_gravity_body(VM&, Args a) {
    sprite_arg(a).gravity = static_cast<float>(a.num(1));
    return Value();
}

Value sprite_group_body(VM&, Args a) {
    sprite_arg(a).group = std::string(a.str(1));
    return Value();
}

Value sprite_land_body(VM&, Args a) {
    Sprite& s = sprite_arg(a);
    const float ground = static_cast<float>(a.num(1));
    const float h = s.box_h();
    if (s.y + h > ground) {
        s.y = ground - h;
        s.vy = 0;
        s.on_ground = true;
    } else {
        s.on_ground = false;
    }
    return Value();
}

Value sprite_collision_body(VM&, Args a) {
    const Sprite& p = find_sprite(a.name(), static_cast<int32_t>(a.integer(0)));
    const Sprite& q = find_sprite(a.name(), static_cast<int32_t>(a.integer(1)));
    return value_from_bool(p.visible && q.visible && boxes_overlap(p, q));
}

Value sprite_collisions_body(VM&, Args a) {
    const std::string_view ga = a.str(0), gb = a.str(1);
    std::vector<std::pair<int32_t, const Sprite*>> list_a, list_b;
    for (const auto& [id, s] : sprite_table()) {
        if (!s.visible) continue;
        if (s.group == ga) list_a.emplace_back(id, &s);
        if (s.group == gb) list_b.emplace_back(id, &s);
    }
    std::vector<Value> pairs;
    for (const auto& [ia, sa] : list_a)
        for (const auto& [ib, sb] : list_b)
            if (ia != ib && boxes_overlap(*sa, *sb))
                pairs.push_back(value_new_array({value_from_int64(ia), value_from_int64(ib)}));
    return value_new_array(std::move(pairs));
}

Value sprite_collision_first_body(VM&, Args a) {
    const int32_t self = static_cast<int32_t>(a.integer(0));
    const Sprite& s = find_sprite(a.name(), self);
    if (!s.visible) return value_from_int64(-1);
    const std::string_view group = a.str(1);
    for (const auto& [id, o] : sprite_table())
        if (id != self && o.visible && o.group == group && boxes_overlap(s, o)) return value_from_int64(id);
    return value_from_int64(-1);
}

}  // namespace zvb
