// The kit's pure parts under exact time steps: sprite animation and the world step
// (through the replaceable clock), landing, collisions, the camera, particles, the
// tilemap cell arithmetic, and the sprite setters and their errors. No screen: sprites
// are put into the table directly.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "builtins/data/random_source.h"
#include "engine/media_module.h"
#include "engine/vm.h"
#include "game2d/camera.h"
#include "game2d/game2d.h"
#include "game2d/sprites.h"
#include "game2d/tilemaps.h"
#include "graphics/graphics_state.h"
#include "unit/console/console_test_support.h"
#include "unit/engine/test_values.h"

namespace zvb::test {
namespace {

uint64_t g_now = 0;
uint64_t fake_clock() { return g_now; }

struct World : ::testing::Test {
    VM vm;
    void SetUp() override {
        register_media_builtins(vm, MediaGroup::GRAPHICS);
        game2d_shutdown();
        graphics_state().logical_width = 640;
        graphics_state().logical_height = 480;
    }
    void TearDown() override {
        game2d_shutdown();
        set_world_clock(nullptr);
    }
    // A visible 16 x 16 sprite at (x, y); its id.
    int32_t sprite(float x, float y, float w = 16, float h = 16) {
        const int32_t id = static_cast<int32_t>(sprite_table().size()) + 1;
        Sprite s;
        s.x = x;
        s.y = y;
        s.frame_w = w;
        s.frame_h = h;
        sprite_table()[id] = s;
        return id;
    }
    Sprite& at(int32_t id) { return sprite_table().at(id); }
    Value c(const std::string& name, std::vector<Value> args = {}) { return call(vm, name, std::move(args)); }
};

TEST_F(World, LoopingAnimationSteps) {
    const int32_t id = sprite(0, 0);
    c("SPRITE.ANIM", {I(id), S("walk"), value_new_array({I(4), I(5), I(6)}), I(10)});
    c("SPRITE.PLAY", {I(id), S("walk")});
    EXPECT_EQ(at(id).current_frame, 4);
    // dt, frame after the step
    const struct {
        float dt;
        int frame;
    } steps[] = {{0.1f, 5}, {0.05f, 5}, {0.05f, 6}, {0.1f, 4}, {0.25f, 6}, {0.0f, 6}};
    for (const auto& s : steps) {
        sprites_step(s.dt);
        EXPECT_EQ(at(id).current_frame, s.frame) << s.dt;
    }
    EXPECT_TRUE(c("SPRITE.PLAYING", {I(id)}).i);
}

TEST_F(World, OnceAnimationStopsAndRestarts) {
    const int32_t id = sprite(0, 0);
    c("SPRITE.ANIM", {I(id), S("hit"), value_new_array({I(4), I(5), I(6)}), I(10), I(0)});
    c("SPRITE.PLAY", {I(id), S("hit")});
    sprites_step(1.0f);
    EXPECT_EQ(at(id).current_frame, 6);
    EXPECT_FALSE(at(id).playing);
    c("SPRITE.PLAY", {I(id), S("hit")});  // same animation: no restart
    EXPECT_TRUE(at(id).playing);
    sprites_step(0.1f);
    EXPECT_EQ(at(id).current_frame, 6);
    EXPECT_FALSE(at(id).playing);
    c("SPRITE.FRAME", {I(id), I(9)});
    c("SPRITE.PLAY", {I(id), S("hit")});
    EXPECT_EQ(at(id).current_frame, 4);
    // Frames replaced while the current frame (9) is in no list: the next is entry 1.
    c("SPRITE.FRAME", {I(id), I(9)});
    at(id).current_animation = 0;
    at(id).playing = true;
    at(id).frame_timer = 0;
    c("SPRITE.ANIM", {I(id), S("hit"), value_new_array({I(4), I(5), I(6)}), I(10), I(0)});
    EXPECT_EQ(at(id).current_frame, 9);
    sprites_step(0.1f);
    EXPECT_EQ(at(id).current_frame, 5);
}

TEST_F(World, AnimationsThatCannotAdvance) {
    const int32_t id = sprite(0, 0);
    at(id).current_frame = 3;
    c("SPRITE.ANIM", {I(id), S("none"), I(5), I(10)});  // not an array: no frames
    c("SPRITE.PLAY", {I(id), S("none")});
    EXPECT_EQ(at(id).current_frame, 3);  // nothing to show first: the frame stays
    sprites_step(0.1f);
    EXPECT_EQ(at(id).current_frame, 3);
    EXPECT_EQ(error_of(vm, "SPRITE.PLAY", {I(id), S("Walk")}), "#99 SPRITE.PLAY: animation 'Walk' not found");
    // Rates of 0, below 0, NaN and infinity never advance.
    for (double rate : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        c("SPRITE.ANIM", {I(id), S("r"), value_new_array({I(1), I(2)}), F(rate)});
        c("SPRITE.FRAME", {I(id), I(0)});
        c("SPRITE.PLAY", {I(id), S("r")});
        sprites_step(0.1f);
        EXPECT_EQ(at(id).current_frame, 1) << rate;
    }
}

TEST_F(World, HugeRateEndsAndKeepsARemainder) {
    const int32_t id = sprite(0, 0);
    c("SPRITE.ANIM", {I(id), S("fast"), value_new_array({I(0), I(1)}), F(1e10)});
    c("SPRITE.PLAY", {I(id), S("fast")});
    sprites_step(0.1f);  // would be 1e9 frames; capped, and the step returns
    EXPECT_LT(at(id).frame_timer, 1e-10f);
    EXPECT_EQ(at(id).current_frame, kMaxFrameAdvances % 2 == 0 ? 0 : 1);
}

TEST_F(World, StepTimeComesFromTheClock) {
    set_world_clock(fake_clock);
    const int32_t id = sprite(0, 0);
    at(id).vx = 1000;
    g_now = 0;
    c("SPRITE.UPDATE");  // whatever came before, the last step is now at tick 0
    at(id).x = 0;
    const struct {
        uint64_t now;
        float dx;
    } steps[] = {{0, 1000.0f / 60}, {5, 1000.0f / 60}, {6, 1}, {6, 0}, {2005, 100}, {2040, 35}};
    for (const auto& s : steps) {
        g_now = s.now;
        const float before = at(id).x;
        c("SPRITE.UPDATE");
        EXPECT_NEAR(at(id).x - before, s.dx, 1e-3) << s.now;
    }
}

TEST_F(World, GravityAndLanding) {
    const int32_t id = sprite(0, 0);
    at(id).gravity = 600;
    sprites_step(0.1f);
    EXPECT_FLOAT_EQ(at(id).vy, 60);
    EXPECT_FLOAT_EQ(at(id).y, 6);
    at(id).frame_h = 32;
    const struct {
        float ground, y;
        bool on;
    } lands[] = {{120, 88, true}, {132, 100, false}, {200, 100, false}};
    for (const auto& l : lands) {
        at(id).y = 100;
        at(id).vy = 5;
        c("SPRITE.LAND", {I(id), F(l.ground)});
        EXPECT_FLOAT_EQ(at(id).y, l.y) << l.ground;
        EXPECT_EQ(at(id).vy, l.on ? 0 : 5);
        EXPECT_EQ(c("SPRITE.ON_GROUND", {I(id)}).i, l.on);
    }
}

std::string pairs(const Value& v) {
    std::string s;
    for (const Value& p : value_as_array(v)->items)
        s += "[" + std::to_string(value_as_array(p)->items[0].i) + "," + std::to_string(value_as_array(p)->items[1].i) +
             "]";
    return s;
}

TEST_F(World, CollisionsAreStrictAndSkipInvisibleSprites) {
    const int32_t a = sprite(0, 0), b = sprite(16, 0), d = sprite(8, 8), e = sprite(100, 100), f = sprite(4, 4);
    EXPECT_FALSE(c("SPRITE.COLLISION", {I(a), I(b)}).i);  // edges touch only
    EXPECT_TRUE(c("SPRITE.COLLISION", {I(a), I(d)}).i);
    EXPECT_TRUE(c("SPRITE.COLLISION", {I(a), I(a)}).i);
    c("SPRITE.VISIBLE", {I(f), I(0)});
    EXPECT_FALSE(c("SPRITE.COLLISION", {I(a), I(f)}).i);
    EXPECT_EQ(error_of(vm, "SPRITE.COLLISION", {I(a), I(77)}), "#99 SPRITE.COLLISION: invalid sprite id 77");
    for (int32_t id : {a, e}) c("SPRITE.GROUP", {I(id), S("enemy")});
    for (int32_t id : {b, d, f}) c("SPRITE.GROUP", {I(id), S("bullet")});
    at(b).x = 10;
    EXPECT_EQ(pairs(c("SPRITE.COLLISIONS", {S("enemy"), S("bullet")})), "[1,2][1,3]");
    at(e).x = 0;
    at(e).y = 0;
    EXPECT_EQ(pairs(c("SPRITE.COLLISIONS", {S("enemy"), S("enemy")})), "[1,4][4,1]");
    EXPECT_EQ(c("SPRITE.COLLISION_FIRST", {I(a), S("bullet")}).i, b);
    EXPECT_EQ(c("SPRITE.COLLISION_FIRST", {I(a), S("nobody")}).i, -1);
    EXPECT_EQ(c("SPRITE.COLLISION_FIRST", {I(f), S("enemy")}).i, -1);  // f is invisible
}

TEST_F(World, CameraFollowsWithinBounds) {
    const int32_t id = sprite(1000, 500, 32, 32);
    c("CAM.FOLLOW", {I(id), I(0)});
    camera_step(1.0f / 60);
    EXPECT_FLOAT_EQ(camera().x, 1016 - 320);
    EXPECT_FLOAT_EQ(camera().y, 516 - 240);
    graphics_state().logical_width = 641;  // integer halving: still 320
    camera_step(1.0f / 60);
    EXPECT_FLOAT_EQ(camera().x, 1016 - 320);
    graphics_state().logical_width = 640;
    c("CAM.SET", {I(0), I(0)});
    c("CAM.FOLLOW", {I(id), F(0.1)});
    camera_step(1.0f / 60);  // 90 % of the way
    EXPECT_NEAR(camera().x, 696 * 0.9, 1e-2);
    camera_step(0.1f);  // all but a millionth of the rest
    EXPECT_NEAR(camera().x, 696, 1e-3);
    c("CAM.BOUNDS", {I(0), I(0), I(1000), I(800)});
    camera_step(0.1f);
    EXPECT_FLOAT_EQ(camera().x, 360);
    EXPECT_FLOAT_EQ(camera().y, 276);
    c("CAM.SET", {I(-50), I(5000)});  // stops following; bounds still hold at the next step
    camera_step(0.1f);
    EXPECT_FLOAT_EQ(camera().x, 0);
    EXPECT_FLOAT_EQ(camera().y, 320);
    c("CAM.BOUNDS", {I(0), I(0), I(500), I(400)});  // narrower than the screen: left and top only
    c("CAM.SET", {I(900), I(-9)});
    camera_step(0.1f);
    EXPECT_FLOAT_EQ(camera().x, 900);
    EXPECT_FLOAT_EQ(camera().y, 0);
    c("CAM.FOLLOW", {I(99)});  // no such sprite: the camera stays
    camera_step(0.1f);
    EXPECT_FLOAT_EQ(camera().x, 900);
}

TEST_F(World, BoundsClampEachAxis) {
    const struct {
        float position, start, length, screen, expected;
    } cases[] = {
        {100, 0, 640, 640, 0},       // an area exactly the screen's size holds the view
        {-5, 0, 640, 640, 0},
        {100, 0, 641, 640, 1},       // one pixel more: one pixel of travel
        {0.5f, 0, 641, 640, 0.5f},
        {900, 0, 500, 640, 900},     // shorter than the screen: the start only
        {-9, 0, 500, 640, 0},
        {300, 100, 640, 640, 100},   // an area that does not begin at 0
        {1200, 100, 1000, 640, 460},
        {50, 100, 1000, 640, 100},
    };
    for (const auto& k : cases)
        EXPECT_EQ(camera_clamp_axis(k.position, k.start, k.length, k.screen), k.expected)
            << k.position << " in " << k.start << "+" << k.length << " on " << k.screen;
    // Through the builtins: an area of the screen's size keeps a following camera still.
    const int32_t id = sprite(1000, 900, 32, 32);
    c("CAM.FOLLOW", {I(id), I(0)});
    c("CAM.BOUNDS", {I(0), I(0), I(640), I(480)});
    camera_step(0.1f);
    EXPECT_EQ(camera().x, 0.0f);
    EXPECT_EQ(camera().y, 0.0f);
}

TEST_F(World, ShakeIsSeededAndEnds) {
    const auto run = [&] {
        camera_reset();
        rand_seed(7);
        c("CAM.SHAKE", {I(10), F(0.5)});
        std::vector<float> offsets;
        for (int i = 0; i < 6; ++i) {
            camera_step(0.1f);
            offsets.push_back(static_cast<float>(c("CAM.X").d));
        }
        return offsets;
    };
    const std::vector<float> first = run();
    EXPECT_EQ(first, run());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_GE(first[i], -10.0f);
        EXPECT_LE(first[i], 9.9f);
        EXPECT_NEAR(first[i] * 10, std::round(first[i] * 10), 1e-3) << first[i];
    }
    EXPECT_EQ(first[5], 0.0f);  // the time has run out: offsets back to 0
    EXPECT_EQ(camera().shake_y, 0.0f);
}

// A shake stopped while it runs (a time of 0 or less, whatever the strength) leaves no
// offset behind, for the view and for everything drawn through it.
TEST_F(World, AStoppedShakeLeavesNoOffset) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [strength, seconds] : std::vector<std::pair<float, float>>{{0, 0}, {10, 0}, {10, -1}, {3, nan}}) {
        camera_reset();
        rand_seed(3);
        c("CAM.SET", {I(100), I(50)});
        c("CAM.SHAKE", {I(10), I(5)});
        camera_step(0.1f);
        camera_step(0.1f);
        ASSERT_NE(camera_view_offset(), std::make_pair(100.0f, 50.0f));  // shaking
        c("CAM.SHAKE", {F(strength), F(seconds)});
        EXPECT_EQ(camera_view_offset(), std::make_pair(100.0f, 50.0f)) << strength << ", " << seconds;
        camera_step(0.1f);
        EXPECT_EQ(c("CAM.X").d, 100.0) << strength << ", " << seconds;
        EXPECT_EQ(c("CAM.Y").d, 50.0) << strength << ", " << seconds;
    }
}

TEST_F(World, ParticlesAgeAndFade) {
    c("PARTICLE.EMIT", {I(10), I(10), I(0), I(255), I(0), I(0)});
    c("PARTICLE.EMIT", {I(10), I(10), I(-3), I(255), I(0), I(0)});
    EXPECT_EQ(c("PARTICLE.COUNT").i, 0);
    c("PARTICLE.EMIT", {I(10), I(10), I(20), I(256), I(1), I(2)});
    EXPECT_EQ(c("PARTICLE.COUNT").i, 20);
    EXPECT_EQ(particles()[0].r, 0);
    for (const Particle& p : particles()) {
        EXPECT_GE(p.life, 0.5f);
        EXPECT_LE(p.life, 0.995f + 1e-6f);
    }
    for (int i = 0; i < 10; ++i) particles_step(0.1f);
    EXPECT_EQ(c("PARTICLE.COUNT").i, 0);
    Particle p{0, 0, 0, 0, 0.5f, 1.0f, 0, 0, 0, 2, 0};
    EXPECT_EQ(particle_alpha(p), 127);
    p.life = p.max_life = 0;  // emitted with life 0: 0/0 draws nothing
    EXPECT_EQ(particle_alpha(p), 0);
    p.life = 1e30f;
    p.max_life = 1e-30f;
    EXPECT_EQ(particle_alpha(p), 0);
    c("PARTICLE.EMIT", {I(0), I(0), I(3), I(1), I(1), I(1), I(50), I(0)});
    particles_step(0.0f);  // life 0 is not above 0: gone at the next step
    EXPECT_EQ(c("PARTICLE.COUNT").i, 0);
}

TEST_F(World, TilemapCellArithmetic) {
    Tilemap m;
    m.tile_w = m.tile_h = 16;
    m.columns = 4;
    m.rows = {{0, 1, 0, 0}, {0, 0, 7, 0}};
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double x, y;
        int32_t id;
    } points[] = {{40, 20, 7}, {-8, 4, 0}, {20, -4, 1}, {-20, 4, 0}, {1e300, 0, 0}, {-inf, 0, 0}, {std::nan(""), 0, 0}};
    for (const auto& p : points) EXPECT_EQ(m.tile_at(p.x, p.y), p.id) << p.x << "," << p.y;
    // Only the corners count: a 16-wide box at x 0 reaches x 15 (column 0); at x 1, 16.
    EXPECT_FALSE(m.box_hits(0, 0, 16, 16));
    EXPECT_TRUE(m.box_hits(1, 0, 16, 16));
    EXPECT_FALSE(m.box_hits(0, 16, 64, 16));   // tile 7 lies under the bottom edge's middle
    EXPECT_FALSE(m.box_hits(1e30f, 1e30f, 16, 16));
    EXPECT_FALSE(m.box_hits(std::nanf(""), 0, 16, 16));
    for (auto broken : {std::array<int32_t, 3>{0, 16, 4}, {16, -1, 4}, {16, 16, 0}}) {
        Tilemap b = m;
        b.tile_w = broken[0];
        b.tile_h = broken[1];
        b.columns = broken[2];
        EXPECT_EQ(b.tile_at(40, 20), 0);
        EXPECT_FALSE(b.box_hits(1, 0, 16, 16));
    }
}

TEST_F(World, SpriteSettersAndGetters) {
    const int32_t id = sprite(0, 0, 32, 16);
    c("SPRITE.POS", {F(id + 0.9), I(3), I(4)});
    c("SPRITE.MOVE", {I(id), I(1), I(-1)});
    EXPECT_EQ(c("SPRITE.GET_X", {I(id)}).d, 4);
    EXPECT_EQ(c("SPRITE.GET_Y", {I(id)}).d, 3);
    c("SPRITE.SCALE", {I(id), I(2)});
    EXPECT_EQ(c("SPRITE.WIDTH", {I(id)}).d, 64);
    EXPECT_EQ(c("SPRITE.HEIGHT", {I(id)}).d, 32);
    c("SPRITE.FLIP", {I(id), I(1), I(1)});
    c("SPRITE.FLIP", {I(id), I(1)});
    EXPECT_TRUE(at(id).flip_h);
    EXPECT_FALSE(at(id).flip_v);
    const struct {
        int64_t in, stored;
    } alphas[] = {{300, 255}, {-1, 0}, {128, 128}, {4294967296 + 5, 5}};
    for (const auto& a : alphas) {
        c("SPRITE.ALPHA", {I(id), I(a.in)});
        EXPECT_EQ(at(id).alpha, a.stored) << a.in;
    }
    EXPECT_EQ(error_of(vm, "SPRITE.GET_X", {S("x")}), "#99 SPRITE.GET_X: invalid sprite id 0");
    EXPECT_EQ(error_of(vm, "TILEMAP.COLLIDES", {I(9), S("nomap")}), "#99 TILEMAP.COLLIDES: invalid sprite id 9");
    EXPECT_EQ(error_of(vm, "TILEMAP.COLLIDES", {I(id), S("nomap")}), "#99 TILEMAP.COLLIDES: unknown tilemap 'nomap'");
    EXPECT_EQ(error_of(vm, "SPRITE.SETPIXEL", {I(id), I(0), I(0), I(0), I(0), I(0), I(0)}),
              "#99 SPRITE.SETPIXEL: sprite 1 was not created via SPRITE.CREATE");
    c("SPRITE.DELETE", {I(id)});
    c("SPRITE.DELETE", {I(id)});
    EXPECT_TRUE(sprite_table().empty());
}

}  // namespace
}  // namespace zvb::test
