// The effect pools of the play screen: particles and hard-drop trails, each a set of
// parallel number arrays whose slot is free while its life is 0 or less. The rule
// procedures only start entries here; draw_play moves them and counts them down.
// A full pool drops the new entry without notice.
#include "procs.h"
#include "state.h"

namespace {

// Frames a hard-drop trail stays on screen.
constexpr double kTrailLife = 8;

void put(NativeArray* a, int64_t k, double v) { narray_set(a, k, num_bits(v)); }

}  // namespace

void fx_add_particle(double x, double y, double vx, double vy, double life, double r, double g, double b) {
    PROC_ENTER();
    for (int64_t k = 0; k < MAX_PARTICLES; ++k) {
        if (narray_get_number(part_life, k) <= 0) {
            put(part_x, k, x);
            put(part_y, k, y);
            put(part_vx, k, vx);
            put(part_vy, k, vy);
            put(part_life, k, life);
            put(part_r, k, r);
            put(part_g, k, g);
            put(part_b, k, b);
            break;
        }
    }
}

void fx_add_burst(double x, double y, double count, double speed, double r, double g, double b) {
    PROC_ENTER();
    const int64_t n = num_to_int64(count);
    for (int64_t i = 1; i <= n; ++i) {
        // Three draws per particle, in this order: direction, speed, life.
        double a = 0, sp = 0;
        int64_t life = 0;
        STMT(a = 6.2832 * call_f64("RND", {arg_int(1)}));
        STMT(sp = (0.4 + call_f64("RND", {arg_int(1)})) * speed);
        const double vx = sp * math_cos(a);
        const double vy = sp * math_sin(a) - 1.2;  // a slight upward push
        STMT(life = num_to_int64(14 * call_f64("RND", {arg_int(1)})) + 22);
        STMT(fx_add_particle(x, y, vx, vy, static_cast<double>(life), r, g, b));
    }
}

void fx_add_trail(double x, double top_y, double bottom_y) {
    PROC_ENTER();
    for (int64_t k = 0; k < MAX_TRAILS; ++k) {
        if (narray_get_number(trail_life, k) <= 0) {
            put(trail_x, k, x);
            put(trail_y0, k, top_y);
            put(trail_y1, k, bottom_y);
            put(trail_life, k, kTrailLife);
            break;
        }
    }
}
