// The camera and the particles: CAM. and PARTICLE. builtins, the camera and particle
// parts of the world step, and the view offset the kit's drawing subtracts.
//
// Shake and particle directions draw from the thread's random source, so after
// RANDOMSEED they are exact. A shake's offset is 0 whenever no shake runs: the world
// step clears it when the time runs out, CAM.SHAKE with a time of 0 or less at once. A particle emitted with life 0 draws with alpha 0 (its
// life over its max life has no value).
#include "game2d/camera.h"

#include <SDL3/SDL.h>

#include <cmath>

#include "builtins/data/random_source.h"
#include "game2d/game2d_bodies.h"
#include "game2d/sprites.h"
#include "graphics/graphics_state.h"
#include "graphics/media_parts.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

CameraState g_camera;
std::vector<Particle>& g_particles = process_lifetime<std::vector<Particle>>();

// Angles of emission come in tenths of a degree, as radians.
constexpr float kTenthDegree = 0.001745328f;

float fnum(const Args& a, size_t i) { return static_cast<float>(a.num(i)); }

}  // namespace

CameraState& camera() { return g_camera; }

std::pair<float, float> camera_view_offset() {
    return {g_camera.x + g_camera.shake_x, g_camera.y + g_camera.shake_y};
}

std::pair<float, float> view_offset_args(const Args& a, size_t first) {
    auto [x, y] = camera_view_offset();
    if (a.has(first)) x = fnum(a, first);
    if (a.has(first + 1)) y = fnum(a, first + 1);
    return {x, y};
}

float camera_clamp_axis(float position, float start, float length, float screen) {
    if (position < start) position = start;
    const float limit = start + length - screen;
    if (limit >= start && position > limit) position = limit;
    return position;
}

void camera_step(float dt) {
    CameraState& c = g_camera;
    const GraphicsState& g = graphics_state();
    if (c.follow >= 0) {
        auto it = sprite_table().find(c.follow);
        if (it != sprite_table().end()) {
            const Sprite& s = it->second;
            const float tx = s.x + s.box_w() * 0.5f - static_cast<float>(g.logical_width / 2);
            const float ty = s.y + s.box_h() * 0.5f - static_cast<float>(g.logical_height / 2);
            if (c.smoothing > 0) {
                const float f = std::pow(c.smoothing, dt * 60.0f);
                c.x += (tx - c.x) * (1.0f - f);
                c.y += (ty - c.y) * (1.0f - f);
            } else {
                c.x = tx;
                c.y = ty;
            }
        }
    }
    if (c.bounds_on) {
        c.x = camera_clamp_axis(c.x, c.bounds_x, c.bounds_w, static_cast<float>(g.logical_width));
        c.y = camera_clamp_axis(c.y, c.bounds_y, c.bounds_h, static_cast<float>(g.logical_height));
    }
    if (c.shake_time > 0) {
        c.shake_time -= dt;
        const float k = c.shake_time > 0 ? c.shake_intensity : 0.0f;
        c.shake_x = static_cast<float>(rand_next() % 200 - 100) * 0.01f * k;
        c.shake_y = static_cast<float>(rand_next() % 200 - 100) * 0.01f * k;
        if (c.shake_time <= 0) c.shake_x = c.shake_y = 0;
    }
}

void camera_reset() { g_camera = CameraState{}; }

std::vector<Particle>& particles() { return g_particles; }

void particles_step(float dt) {
    size_t kept = 0;
    for (Particle& p : g_particles) {
        p.life -= dt;
        if (!(p.life > 0)) continue;
        p.vy += p.gravity * dt;
        p.x += p.vx * dt;
        p.y += p.vy * dt;
        g_particles[kept++] = p;
    }
    g_particles.resize(kept);
}

void particles_clear() { g_particles.clear(); }

void particles_emit(float x, float y, int32_t count, uint8_t r, uint8_t g, uint8_t b, float speed, float life,
                    float gravity, float size) {
    for (int32_t i = 0; i < count; ++i) {
        const float angle = static_cast<float>(rand_next() % 3600) * kTenthDegree;
        const float v = (static_cast<float>(rand_next() % 100) * 0.01f + 0.5f) * speed;
        const float l = (static_cast<float>(rand_next() % 100) * 0.005f + 0.5f) * life;
        g_particles.push_back(Particle{x, y, std::cos(angle) * v, std::sin(angle) * v, l, l, r, g, b, size, gravity});
    }
}

uint8_t particle_alpha(const Particle& p) {
    const float a = p.life / p.max_life * 255.0f;
    if (!std::isfinite(a) || std::fabs(a) >= 2147483648.0f) return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(a) & 0xFF);
}

Value cam_follow_body(VM&, Args a) {
    g_camera.follow = static_cast<int32_t>(a.integer(0));
    if (a.has(1)) g_camera.smoothing = fnum(a, 1);
    return Value();
}

Value cam_set_body(VM&, Args a) {
    g_camera.x = fnum(a, 0);
    g_camera.y = fnum(a, 1);
    g_camera.follow = -1;
    return Value();
}

Value cam_bounds_body(VM&, Args a) {
    g_camera.bounds_x = fnum(a, 0);
    g_camera.bounds_y = fnum(a, 1);
    g_camera.bounds_w = fnum(a, 2);
    g_camera.bounds_h = fnum(a, 3);
    g_camera.bounds_on = true;
    return Value();
}

// A shake offset lives only while a shake runs: one stopped (a time of 0 or less) takes
// its offset along at once.
Value cam_shake_body(VM&, Args a) {
    g_camera.shake_intensity = fnum(a, 0);
    g_camera.shake_time = fnum(a, 1);
    if (!(g_camera.shake_time > 0)) g_camera.shake_x = g_camera.shake_y = 0;
    return Value();
}

// CAM.X, CAM.Y.
Value cam_xy_body(VM&, Args a) {
    const auto [x, y] = camera_view_offset();
    return value_from_double(a.name()[4] == 'X' ? x : y);
}

Value particle_emit_body(VM&, Args a) {
    particles_emit(fnum(a, 0), fnum(a, 1), static_cast<int32_t>(a.integer(2)), colour_byte(a[3]), colour_byte(a[4]),
                   colour_byte(a[5]), static_cast<float>(a.num_or(6, 50)), static_cast<float>(a.num_or(7, 1)),
                   static_cast<float>(a.num_or(8, 0)), static_cast<float>(a.num_or(9, 2)));
    return Value();
}

Value particle_draw_body(VM&, Args a) {
    require_screen("PARTICLE.DRAW");
    const auto [dx, dy] = view_offset_args(a, 0);
    SDL_Renderer* r = graphics_state().renderer;
    for (const Particle& p : g_particles) {
        SDL_SetRenderDrawColor(r, p.r, p.g, p.b, particle_alpha(p));
        const SDL_FRect rect{p.x - dx - p.size * 0.5f, p.y - dy - p.size * 0.5f, p.size, p.size};
        SDL_RenderFillRect(r, &rect);
    }
    restore_draw_color();
    return Value();
}

Value particle_clear_body(VM&, Args) {
    particles_clear();
    return Value();
}

Value particle_count_body(VM&, Args) { return value_from_int64(static_cast<int64_t>(g_particles.size())); }

}  // namespace zvb
