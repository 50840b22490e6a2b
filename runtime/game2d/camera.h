// The camera and the particles of the game kit: the one view position (following,
// bounds, shake) and the list of live particles, both moved by the world step.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/builtin_api.h"

namespace zvb {

struct CameraState {
    float x = 0, y = 0;
    int32_t follow = -1;
    float smoothing = 0.1f;
    float bounds_x = 0, bounds_y = 0, bounds_w = 0, bounds_h = 0;
    bool bounds_on = false;
    float shake_intensity = 0, shake_time = 0;
    float shake_x = 0, shake_y = 0;
};
CameraState& camera();

// The camera position plus the current shake offset.
std::pair<float, float> camera_view_offset();
// The offset of a kit drawing builtin: the camera's, with an argument at index first
// replacing its x part and one at first + 1 its y part.
std::pair<float, float> view_offset_args(const Args& a, size_t first);
// One axis of the bounds: the position kept at or after the area's start and, when the
// area is at least as long as the screen, at or before the place where the screen's far
// edge meets the area's far edge. An area shorter than the screen pins only the start.
float camera_clamp_axis(float position, float start, float length, float screen);
void camera_step(float dt);
void camera_reset();

struct Particle {
    float x, y, vx, vy, life, max_life;
    uint8_t r, g, b;
    float size, gravity;
};
std::vector<Particle>& particles();
void particles_step(float dt);
void particles_clear();
// Appends count particles as PARTICLE.EMIT does, drawing from the thread's generator.
void particles_emit(float x, float y, int32_t count, uint8_t r, uint8_t g, uint8_t b, float speed, float life,
                    float gravity, float size);
// A particle's alpha: its life over its max life times 255, low 8 bits; 0 when the
// max life is 0 or the quotient is not finite.
uint8_t particle_alpha(const Particle& p);

}  // namespace zvb
