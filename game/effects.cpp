// The effect pools of the play screen: particles and hard-drop trails, each a set of
// parallel number arrays whose slot is free while its life is 0 or less. The rule
// procedures only start entries here; draw_play moves them and counts them down.
// A full pool drops the new entry without notice.
#include "procs.h"
#include "rules_support.h"
#include "state.h"

namespace {

// Frames a hard-drop trail stays on screen.
constexpr double kTrailLife = 8;

void put(NativeArray* a, int64_t k, double v) { narray_set(a, k, num_bits(v)); }

// The first slot of a pool whose life is 0 or less; -1 when every slot is alive.
int64_t first_free(const NativeArray* life, int64_t slots) {
    for (int64_t k = 0; k < slots; ++k)
        if (narray_get_number(life, k) <= 0) return k;
    return -1;
}

}  // namespace

void fx_add_particle(double x, double y, double vx, double vy, double life, double r, double g, double b) {
    PROC_ENTER();
    const int64_t k = first_free(part_life, MAX_PARTICLES);
    if (k < 0) return;
    put(part_x, k, x);
    put(part_y, k, y);
    put(part_vx, k, vx);
    put(part_vy, k, vy);
    put(part_life, k, life);
    put(part_r, k, r);
    put(part_g, k, g);
    put(part_b, k, b);
}

void fx_add_burst(double x, double y, double count, double speed, double r, double g, double b) {
    PROC_ENTER();
    const int64_t n = num_to_int64(count);
    for (int64_t i = 1; i <= n; ++i) {
        // Three draws per particle, in this order: direction, speed, life.
        double a = 0, sp = 0;
        int64_t life = 0;
        STMT(a = 6.2832 * rnd_draw());
        STMT(sp = (0.4 + rnd_draw()) * speed);
        const double vx = sp * math_cos(a);
        const double vy = sp * math_sin(a) - 1.2;  // a slight upward push
        STMT(life = num_to_int64(14 * rnd_draw()) + 22);
        STMT(fx_add_particle(x, y, vx, vy, static_cast<double>(life), r, g, b));
    }
}

void fx_add_trail(double x, double top_y, double bottom_y) {
    PROC_ENTER();
    const int64_t k = first_free(trail_life, MAX_TRAILS);
    if (k < 0) return;
    put(trail_x, k, x);
    put(trail_y0, k, top_y);
    put(trail_y1, k, bottom_y);
    put(trail_life, k, kTrailLife);
}
