// The play screen on a real window (the renderer SDL picks): the frame is saved with
// GFX.SAVE_SCREENSHOT after draw_play presented it and read back pixel by pixel. The
// window is 660 x 768, the tallest that the offscreen display shows unscaled; nothing
// checked here lies below y = 768. Where a value is random or a text's exact pixels
// depend on the font, the calls by name are watched instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../unit/desktop/image_decode.h"
#include "procs.h"
#include "state.h"
#include "suite_context.h"

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << c.r << "," << c.g << "," << c.b; }

// One call by name as the watcher saw it: the numbers of its arguments (strings
// apart) and the draw colour set before it.
struct Call {
    std::string name;
    std::vector<double> nums;
    std::vector<int32_t> kinds;
    std::string text;
    Rgb colour;
};
std::vector<Call> g_calls;
Rgb g_colour{-1, -1, -1};

void record(const char* name, const CallArg* args, int32_t count) {
    Call c{name, {}, {}, {}, g_colour};
    for (int32_t i = 0; i < count; ++i) {
        c.kinds.push_back(args[i].kind);
        if (args[i].kind == 0)
            c.nums.push_back(static_cast<double>(static_cast<int64_t>(args[i].slot)));
        else if (args[i].kind == 1)
            c.nums.push_back(bits_num(args[i].slot));
        else if (args[i].kind == 2)
            c.text = bits_str(args[i].slot);
    }
    if (c.name == "DRAWCOLOR" && c.nums.size() == 3)
        g_colour = Rgb{static_cast<int>(c.nums[0]), static_cast<int>(c.nums[1]), static_cast<int>(c.nums[2])};
    g_calls.push_back(c);
}

std::vector<Call> named(const char* name) {
    std::vector<Call> out;
    for (const Call& c : g_calls)
        if (c.name == name) out.push_back(c);
    return out;
}
// The calls of that name drawn in that colour.
std::vector<Call> drawn(const char* name, Rgb colour) {
    std::vector<Call> out;
    for (const Call& c : g_calls)
        if (c.name == name && c.colour == colour) out.push_back(c);
    return out;
}

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    Rgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return Rgb{-1, -1, -1};  // no picture, or off it
        const uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
        return Rgb{p[0], p[1], p[2]};
    }
    // Whether some pixel of the box has exactly this colour.
    bool any(int x0, int y0, int x1, int y1, Rgb c) const {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (at(x, y) == c) return true;
        return false;
    }
};

constexpr Rgb kEmpty{28, 40, 56}, kFrame{70, 52, 34}, kSkyCalm{12, 26, 44};

void set_row_cells(NativeArray* grid, int64_t r, std::initializer_list<std::pair<int64_t, double>> cells) {
    NativeArray* row = bits_array(narray_get(grid, r));
    for (const auto& [c, v] : cells) narray_set(row, c, num_bits(v));
}

NativeArray* zero_grid(int64_t n_rows, int64_t n_cols) {
    NativeArray* g = narray_new(n_rows);
    for (int64_t r = 0; r < n_rows; ++r) narray_set(g, r, ptr_bits(narray_new(n_cols)));
    narray_mark_nested(g);
    return g;
}

void clear_pool(NativeArray* a) {
    for (int64_t k = 0; k < narray_len(a); ++k) narray_set(a, k, num_bits(0));
}
double num_at(NativeArray* a, int64_t k) { return narray_get_number(a, k); }
void set_num(NativeArray* a, int64_t k, double v) { narray_set(a, k, num_bits(v)); }

class PlayScreen : public ::testing::Test {
protected:
    static std::string dir;

    static void SetUpTestSuite() {
        setenv("SDL_AUDIO_DRIVER", "dummy", 1);
        if (!getenv("SDL_VIDEO_DRIVER") && !getenv("DISPLAY")) setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
        SuiteContext::begin();
        char tmpl[] = "/tmp/veer_play_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(dir);
        SuiteContext::end();
    }

    void SetUp() override {
        ASSERT_EQ(pending_error(), 0) << pending_error_message();
        create_game_state();
        call_f64("SCREEN", {arg_int(660), arg_int(768), arg_str("VEER - Kippelei"), arg_int(1)});
        ASSERT_FALSE(check_last_error()) << pending_error_message();
        // A calm board: 15 x 10 and empty, the T piece at column 4, row 1, nothing running.
        rows = 15;
        cols = 10;
        narray_free(board, true);
        board = zero_grid(15, 10);
        narray_free(piece, true);
        piece = zero_grid(4, 4);
        set_row_cells(piece, 0, {{1, 1}});
        set_row_cells(piece, 1, {{0, 1}, {1, 1}, {2, 1}});
        piece_type = 6;
        piece_x = 4;
        piece_y = 1;
        narray_free(next_piece, true);
        next_piece = zero_grid(4, 4);
        set_row_cells(next_piece, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}});
        next_type = 1;
        set_state("play");
        g_calls.clear();
    }
    void TearDown() override {
        set_call_observer(nullptr);
        call_f64("GFX.CLOSE");
        EXPECT_FALSE(check_last_error()) << pending_error_message();
    }

    // draw_play once, watching its calls, then the presented frame read back.
    Picture frame() {
        g_calls.clear();
        g_colour = Rgb{-1, -1, -1};
        set_call_observer(record);
        draw_play();
        set_call_observer(nullptr);
        EXPECT_EQ(pending_error(), 0) << pending_error_message();
        const std::string path = dir + "/frame.png";
        call_f64("GFX.SAVE_SCREENSHOT", {arg_str(path.c_str())});
        EXPECT_FALSE(check_last_error()) << pending_error_message();
        zvb::test::Rgba png = zvb::test::decode_png(path);
        return Picture{png.width, png.height, std::move(png.px)};
    }
};
std::string PlayScreen::dir;

struct PixelCase {
    int x, y;
    Rgb rgb;
    const char* what;
};
void expect_pixels(const Picture& p, const std::vector<PixelCase>& cases) {
    ASSERT_EQ(p.w, 660);
    ASSERT_EQ(p.h, 768);
    for (const PixelCase& c : cases) EXPECT_EQ(p.at(c.x, c.y), c.rgb) << c.what << " at (" << c.x << "," << c.y << ")";
}

// The ordinary board of the default picture: three rows of blocks and the T piece.
void ordinary_board() {
    set_row_cells(board, 14, {{0, 3}, {1, 3}, {2, 4}, {3, 4}, {5, 5}, {6, 5}, {7, 2}});
    set_row_cells(board, 13, {{0, 3}, {3, 4}, {6, 5}, {7, 2}});
    set_row_cells(board, 12, {{7, 1}});
}

TEST_F(PlayScreen, EmptyBoardIsCalm) {
    const Picture p = frame();
    expect_pixels(p, {
                         {20, 760, kSkyCalm, "sky"},
                         {146, 300, kFrame, "frame left of the board"},
                         {500, 620, kFrame, "frame below the board"},
                         {168, 98, kEmpty, "cell (0, 0)"},
                         {186, 98, kFrame, "gap between cells"},
                         {150, 98, kFrame, "gap at the board's left edge"},
                         {151, 98, kEmpty, "first pixel of cell (0, 0)"},
                     });
    EXPECT_EQ(board_left, 150);
    EXPECT_EQ(board_top, 80);
    EXPECT_TRUE(drawn("LINE", Rgb{120, 140, 180}).empty()) << "no rain";
    EXPECT_EQ(drawn("LINE", Rgb{18, 36, 58}).size(), 4 * 28u) << "the horizon's segments";
    // The frame, argument kinds as its expressions: numbers for places, integers for sizes.
    const std::vector<Call> frame_rect = drawn("RECT", kFrame);
    ASSERT_EQ(frame_rect.size(), 1u);
    EXPECT_EQ(frame_rect[0].nums, (std::vector<double>{142, 72, 376, 556, 1}));
    EXPECT_EQ(frame_rect[0].kinds, (std::vector<int32_t>{1, 1, 0, 0, 0}));
}

TEST_F(PlayScreen, OrdinaryBoardCellsGhostAndPiece) {
    ordinary_board();
    const Picture p = frame();
    expect_pixels(p, {
                         {20, 760, Rgb{24, 23, 39}, "sky at danger 0.2"},
                         {168, 602, Rgb{235, 150, 60}, "L block (14, 0)"},
                         {168, 98, kEmpty, "empty (0, 0)"},
                         {146, 300, kFrame, "frame"},
                         {348, 170, Rgb{200, 110, 210}, "T piece cell (2, 5)"},
                         {312, 602, kEmpty, "empty (14, 4)"},
                         // The I block at (12, 7): highlight on top and left, shadow bottom and right.
                         {420, 515, Rgb{145, 255, 255}, "I highlight, top edge"},
                         {403, 530, Rgb{145, 255, 255}, "I highlight, left edge"},
                         {420, 546, Rgb{30, 150, 170}, "I shadow, bottom edge"},
                         {435, 530, Rgb{30, 150, 170}, "I shadow, right edge"},
                         {420, 530, Rgb{90, 210, 230}, "I body"},
                         // The ghost rests at row 11: an outline over the empty cells.
                         {334, 490, Rgb{70, 84, 100}, "ghost (11, 5), left side"},
                         {347, 480, Rgb{70, 84, 100}, "ghost (11, 5), top side"},
                         {347, 493, kEmpty, "ghost inside stays empty"},
                         {298, 530, Rgb{70, 84, 100}, "ghost (12, 4), left side"},
                     });
}

TEST_F(PlayScreen, GameOverHidesGhostAndPieceAndSaysSo) {
    ordinary_board();
    game_over = 1;
    const Picture p = frame();
    expect_pixels(p, {
                         {348, 170, kEmpty, "no falling piece"},
                         {334, 490, kEmpty, "no ghost"},
                     });
    const std::vector<Call> texts = named("TEXT");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, "GAME OVER");
    EXPECT_EQ(texts.back().nums, (std::vector<double>{250, 350}));
    EXPECT_TRUE(p.any(250, 350, 340, 370, Rgb{240, 90, 90}));
}

TEST_F(PlayScreen, GhostSkipsRowsOffTheBoard) {
    // A vertical I reaching above row 0 at the top of a full column: its landing row is
    // above the board, so only the ghost's cells inside the board rows are drawn.
    for (int64_t r = 2; r < 15; ++r) set_row_cells(board, r, {{5, 3}});
    narray_free(piece, true);
    piece = zero_grid(4, 4);
    for (int64_t i = 0; i < 4; ++i) set_row_cells(piece, i, {{1, 1}});
    piece_x = 4;
    piece_y = -2;
    piece_type = 1;
    frame();
    int ghosts = 0;
    for (const Call& c : named("RECT"))
        if (c.nums.size() == 5 && c.nums[2] == 28 && c.nums[4] == 0) {
            ++ghosts;
            EXPECT_GE(c.nums[1], 80 + 4);
        }
    EXPECT_EQ(ghosts, 2) << "rows 0 and 1 of a ghost landing at row -2";
}

TEST_F(PlayScreen, NextPreviewInSmallCells) {
    const Picture p = frame();
    // The I piece in row 1 of its shape: four 11-pixel squares 13 apart from (538, 657).
    expect_pixels(p, {
                         {538, 657, Rgb{90, 210, 230}, "first cell, top-left"},
                         {548, 667, Rgb{90, 210, 230}, "first cell, bottom-right"},
                         {549, 662, kSkyCalm, "gap between cells"},
                         {577, 662, Rgb{90, 210, 230}, "fourth cell"},
                     });
    int small = 0;
    for (const Call& c : named("RECT")) small += c.nums.size() == 5 && c.nums[2] == 11 && c.nums[3] == 11;
    EXPECT_EQ(small, 4) << "only the shape's set cells";
    // A special block shows its glyph in the preview.
    narray_free(next_piece, true);
    next_piece = zero_grid(4, 4);
    set_row_cells(next_piece, 1, {{1, 1}});
    next_type = 8;
    frame();
    bool glyph = false;
    for (const Call& c : named("TEXT"))
        if (c.text == "B") glyph = glyph || (c.nums == std::vector<double>{553, 655});
    EXPECT_TRUE(glyph);
}

TEST_F(PlayScreen, SpecialBlockShowsItsGlyph) {
    set_row_cells(board, 14, {{0, 10}});
    const Picture p = frame();
    EXPECT_EQ(p.at(178, 612), (Rgb{245, 215, 80})) << "bonus block body";
    EXPECT_TRUE(p.any(163, 593, 180, 620, Rgb{25, 25, 30})) << "its glyph";
    bool glyph = false;
    for (const Call& c : named("TEXT")) glyph = glyph || (c.text == "$" && c.nums == std::vector<double>{163, 593});
    EXPECT_TRUE(glyph);
}

TEST_F(PlayScreen, ShakeMovesTheBoardAndRunsDown) {
    struct Case {
        int64_t shake;
        double left, top;
    };
    for (const Case& c : {Case{16, 141, 84}, Case{18, 154, 73}}) {
        shake = c.shake;
        const Picture p = frame();
        EXPECT_EQ(board_left, c.left) << "shake " << c.shake;
        EXPECT_EQ(board_top, c.top) << "shake " << c.shake;
        EXPECT_EQ(shake, c.shake - 1);
        const int fx = static_cast<int>(c.left) - 8, fy = static_cast<int>(c.top) - 8;
        EXPECT_EQ(p.at(fx, fy + 200), kFrame) << "frame's left edge, shake " << c.shake;
        EXPECT_EQ(p.at(static_cast<int>(c.left) + 18, static_cast<int>(c.top) + 18), kEmpty);
    }
    shake = 1;
    frame();
    EXPECT_EQ(shake, 0);
    frame();
    EXPECT_EQ(board_left, 150);
    EXPECT_EQ(board_top, 80);
}

TEST_F(PlayScreen, TurnedBoardIsWide) {
    rows = 10;
    cols = 15;
    narray_free(board, true);
    board = zero_grid(10, 15);
    set_row_cells(board, 9, {{0, 5}});
    piece_x = 5;
    const Picture p = frame();
    EXPECT_EQ(board_left, 60);
    EXPECT_EQ(board_top, 170);
    expect_pixels(p, {
                         {54, 300, kFrame, "frame, left"},
                         {606, 300, kFrame, "frame, right"},
                         {50, 300, Rgb{18, 24, 41}, "sky left of the frame, at danger 0.1"},
                         {78, 512, Rgb{110, 200, 95}, "S block (9, 0)"},
                     });
    EXPECT_EQ(drawn("RECT", kFrame).at(0).nums, (std::vector<double>{52, 162, 556, 376, 1}));
}

TEST_F(PlayScreen, ParticlesFlyFallAndExpire) {
    fx_add_particle(300.0, 400.0, 2.0, -1.0, 2, 255, 0, 255);
    Picture p = frame();
    EXPECT_EQ(p.at(303, 400), (Rgb{255, 0, 255})) << "drawn at (302, 399), 3 x 3";
    EXPECT_EQ(p.at(305, 400), kEmpty);
    EXPECT_DOUBLE_EQ(num_at(part_vy, 0), -0.82);
    EXPECT_EQ(num_at(part_life, 0), 1);
    p = frame();
    EXPECT_EQ(p.at(305, 399), (Rgb{255, 0, 255})) << "then at (304, 398)";
    EXPECT_EQ(num_at(part_life, 0), 0);
    p = frame();
    EXPECT_EQ(p.at(305, 399), kEmpty) << "gone";
    EXPECT_EQ(num_at(part_x, 0), 304) << "a dead particle no longer moves";
}

TEST_F(PlayScreen, ParticlePoolFillsAndDropsTheRest) {
    for (int i = 0; i < MAX_PARTICLES + 3; ++i) fx_add_particle(i, 1, 0, 0, 5, 1, 1, 1);
    EXPECT_EQ(num_at(part_x, MAX_PARTICLES - 1), MAX_PARTICLES - 1);
    set_num(part_life, 7, 0);
    fx_add_particle(999, 1, 0, 0, 5, 1, 1, 1);
    EXPECT_EQ(num_at(part_x, 7), 999) << "the first free slot is taken";
    frame();
    EXPECT_EQ(drawn("RECT", Rgb{1, 1, 1}).size(), static_cast<size_t>(MAX_PARTICLES)) << "every live particle drawn";
}

TEST_F(PlayScreen, BurstSpreadsAroundItsPoint) {
    fx_add_burst(200, 300, 5.9, 2, 170, 160, 140);
    for (int64_t k = 0; k < 5; ++k) {
        const double life = num_at(part_life, k);
        EXPECT_GE(life, 22);
        EXPECT_LE(life, 36);
        EXPECT_EQ(life, std::floor(life));
        const double vx = num_at(part_vx, k), vy = num_at(part_vy, k) + 1.2;
        const double speed = std::sqrt(vx * vx + vy * vy);
        EXPECT_GE(speed, 0.8 - 1e-9);
        EXPECT_LE(speed, 2.8 + 1e-9);
        EXPECT_EQ(num_at(part_x, k), 200);
        EXPECT_EQ(num_at(part_r, k), 170);
        EXPECT_EQ(num_at(part_b, k), 140);
    }
    EXPECT_EQ(num_at(part_life, 5), 0) << "5.9 particles are 5";
}

TEST_F(PlayScreen, TrailsFadeOverEightFrames) {
    fx_add_trail(200, 100, 300);
    EXPECT_EQ(num_at(trail_life, 0), 8);
    for (int i = 0; i < MAX_TRAILS; ++i) fx_add_trail(1, 2, 3);
    EXPECT_EQ(num_at(trail_x, MAX_TRAILS - 1), 1);
    clear_pool(trail_life);
    fx_add_trail(200, 100, 300);
    struct Step {
        int frame;
        Rgb rgb;
    };
    // 240 in the first frame, then 15 less each frame, 135 in the eighth, gone in the ninth.
    const std::vector<Step> steps = {{1, {240, 240, 170}}, {2, {225, 225, 170}}, {8, {135, 135, 170}}, {9, kEmpty}};
    int drawn = 0;
    for (const Step& s : steps) {
        Picture p;
        while (drawn < s.frame) {
            p = frame();
            ++drawn;
        }
        EXPECT_EQ(p.at(200, 200), s.rgb) << "frame " << s.frame;
    }
    EXPECT_EQ(num_at(trail_life, 0), 0);
}

TEST_F(PlayScreen, FloatingTextsRiseFadeAndExpire) {
    struct Case {
        double value;
        Rgb first;
    };
    for (const Case& c : {Case{250, {252, 212, 40}}, Case{150, {251, 251, 90}}}) {
        clear_pool(float_life);
        set_num(float_x, 3, 300.7);
        set_num(float_y, 3, 400);
        set_num(float_value, 3, c.value);
        set_num(float_life, 3, 55);
        const Picture p = frame();
        const std::vector<Call> texts = named("TEXT");
        const Call& t = texts.back();
        EXPECT_EQ(t.text, "+" + std::to_string(static_cast<int>(c.value)));
        EXPECT_EQ(t.nums, (std::vector<double>{300, 398}));
        EXPECT_EQ(t.kinds, (std::vector<int32_t>{0, 0, 2}));
        EXPECT_TRUE(p.any(298, 394, 340, 420, c.first)) << "value " << c.value;
        for (int i = 1; i < 55; ++i) draw_play();
        EXPECT_EQ(num_at(float_life, 3), 0);
        EXPECT_NEAR(num_at(float_y, 3), 400 - 77, 1e-9) << "77 pixels in 55 frames";
        frame();
        for (const Call& other : named("TEXT")) EXPECT_NE(other.text, t.text) << "expired";
    }
}

TEST_F(PlayScreen, BannerAndComboCountDown) {
    banner = 2;
    combo_timer = 1;
    combo_shown = 3;
    Picture p = frame();
    EXPECT_TRUE(p.any(235, 290, 340, 310, Rgb{250, 230, 90})) << "banner";
    EXPECT_TRUE(p.any(270, 380, 360, 400, Rgb{255, 180, 80})) << "combo text";
    EXPECT_EQ(banner, 1);
    EXPECT_EQ(combo_timer, 0);
    p = frame();
    EXPECT_EQ(banner, 0);
    EXPECT_FALSE(p.any(270, 380, 360, 400, Rgb{255, 180, 80}));
    p = frame();
    EXPECT_FALSE(p.any(235, 290, 340, 310, Rgb{250, 230, 90})) << "banner over after two frames";
}

TEST_F(PlayScreen, ComboPulseGrows) {
    pulse_frames = 16;
    pulse_x = 330;
    pulse_y = 350;
    Picture p = frame();
    EXPECT_EQ(p.at(319, 350), (Rgb{255, 180, 80})) << "half-side 11";
    EXPECT_EQ(p.at(325, 350), kEmpty) << "an outline";
    p = frame();
    EXPECT_EQ(p.at(308, 350), (Rgb{255, 180, 80})) << "half-side 22";
    EXPECT_EQ(pulse_frames, 14);
}

TEST_F(PlayScreen, StormRainAndLightning) {
    set_row_cells(board, 0, {{0, 5}});
    lightning_frames = 3;
    lightning_x = 300;
    for (int f = 0; f < 3; ++f) {
        const Picture p = frame();
        EXPECT_EQ(named("DRAWCOLOR").front().nums, (std::vector<double>{72, 12, 22})) << "sky at danger 1";
        EXPECT_EQ(p.at(300, 0), (Rgb{235, 240, 255})) << "the bolt starts at the top, frame " << f;
        const std::vector<Call> bolt = drawn("LINE", Rgb{235, 240, 255});
        ASSERT_EQ(bolt.size(), 6u);
        ASSERT_EQ(drawn("LINE", Rgb{120, 140, 180}).size(), 25u) << "rain";
        double x = 300;
        for (size_t i = 0; i < 6; ++i) {
            const Call& l = bolt[i];
            EXPECT_EQ(l.nums[0], x);
            EXPECT_EQ(l.nums[1], 55.0 * static_cast<double>(i));
            EXPECT_EQ(l.nums[3], 55.0 * static_cast<double>(i + 1));
            EXPECT_LE(std::fabs(l.nums[2] - x), 22);
            x = l.nums[2];
        }
    }
    EXPECT_EQ(lightning_frames, 0) << "three frames";
    // The rain falls 6 pixels a millisecond and wraps at the window's size.
    for (const Call& l : drawn("LINE", Rgb{120, 140, 180})) {
        EXPECT_EQ(l.nums[3], l.nums[1] + 12);
        EXPECT_EQ(l.nums[2], l.nums[0] - 3);
        EXPECT_LT(l.nums[0], 660);
        EXPECT_LT(l.nums[1], 800);
    }
}

TEST_F(PlayScreen, PauseBoxCoversTheBoard) {
    set_state("pause");
    banner = 1;
    const Picture p = frame();
    EXPECT_EQ(p.at(225, 315), (Rgb{20, 24, 34}));
    EXPECT_TRUE(p.any(282, 330, 340, 352, Rgb{250, 230, 120})) << "PAUSE";
    EXPECT_EQ(banner, 0) << "timers run on while paused";
}

// Every text of a frame that shows them all, in order, with its place and colour.
TEST_F(PlayScreen, TextsInOrder) {
    set_num(hs_scores, 0, 12000);
    score = 9999;
    lines = 12;
    level = 2;
    lean_armed = 0;
    cooldown = 3;
    banner = 1;
    combo_timer = 1;
    combo_shown = 2;
    game_over = 1;
    set_state("pause");
    frame();
    struct Expected {
        double x, y;
        const char* text;
        Rgb colour;
    };
    const std::vector<Expected> want = {
        {60, 28, "VEER - Kippelei", {235, 235, 245}},
        {450, 28, "Best: 12000", {200, 210, 160}},
        {60, 52, "Pfeile/WASD  Space=Drop  M=Musik  ESC=Ende", {150, 165, 180}},
        {60, 642, "Score:  9999", {180, 195, 210}},
        {60, 664, "Reihen: 12", {180, 195, 210}},
        {60, 686, "Level:  2", {180, 195, 210}},
        {534, 626, "Naechste", {150, 165, 180}},
        {290, 690, "Kippelei", {150, 165, 180}},
        {274, 738, "wieder scharf in 3", {130, 145, 160}},
        {235, 290, "* KIPPELEI! *", {250, 230, 90}},
        {270, 380, "COMBO x2", {255, 180, 80}},
        {250, 350, "GAME OVER", {240, 90, 90}},
        {282, 338, "PAUSE", {250, 230, 120}},
        {238, 364, "P = weiter   ESC = Titel", {180, 195, 210}},
    };
    const std::vector<Call> texts = named("TEXT");
    ASSERT_EQ(texts.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(texts[i].text, want[i].text);
        EXPECT_EQ(texts[i].nums, (std::vector<double>{want[i].x, want[i].y})) << want[i].text;
        EXPECT_EQ(texts[i].colour, want[i].colour) << want[i].text;
    }
}

// After the window is gone the first drawing call fails: draw_play stops right there
// with that call's message pending, and nothing after it runs.
TEST_F(PlayScreen, FailingCallEndsTheFrame) {
    call_f64("GFX.CLOSE");
    shake = 5;
    banner = 5;
    g_calls.clear();
    set_call_observer(record);
    draw_play();
    set_call_observer(nullptr);
    EXPECT_EQ(pending_error(), 1);
    EXPECT_STREQ(pending_error_message(), "RECT: no screen (call SCREEN first)");
    std::vector<std::string> names;
    for (const Call& c : g_calls) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"CLS", "DRAWCOLOR", "RECT"}));
    EXPECT_EQ(shake, 5) << "the frame ended before the shake step";
    EXPECT_EQ(banner, 5);
    set_pending_error(nullptr, 0);  // the error would end the program; the next test goes on
}

// A cell costs two calls when empty, eight as a block and ten as a special block;
// a place off the board draws nothing.
TEST_F(PlayScreen, CellPainterCallsAndBounds) {
    struct Case {
        double row, col, value;
        size_t calls;
    };
    const Case cases[] = {{0, 0, 0, 2},  {14, 9, 3, 8}, {0, 0, 12, 10}, {-1, 0, 3, 0},
                          {15, 0, 3, 0}, {0, -1, 3, 0}, {0, 10, 3, 0},  {0, 9.5, 3, 8}};
    board_left = 150;
    board_top = 80;
    for (const Case& c : cases) {
        g_calls.clear();
        set_call_observer(record);
        draw_block(c.row, c.col, c.value);
        set_call_observer(nullptr);
        EXPECT_EQ(g_calls.size(), c.calls) << c.row << ", " << c.col << " = " << c.value;
    }
}

}  // namespace
