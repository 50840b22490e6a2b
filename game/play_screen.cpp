// The play screen: draw_play draws one whole frame (sky, backdrop, horizon, the shaken
// board with its cells, pickups, ghost and falling piece, the texts, the preview, the
// lean meter, banner and combo texts, the effects, the overlays) and presents it.
// Every effect advances one step each time it is drawn, so effects count drawn frames
// and keep running on the pause screen. Every primitive is one call by name, with the
// argument kinds of its expressions: integer expressions as integers, the rest as
// numbers.
#include <cstdlib>

#include "procs.h"
#include "rules_support.h"
#include "state.h"

namespace {

// Layout of the board square and the cells in it.
constexpr double kLeanHorizonLimit = 70;  // the horizon's slant at the window's edges
constexpr double kLeanMeterLimit = 130;   // the meter's needle travel either way
constexpr int64_t kHorizonLines = 4;
constexpr int64_t kHorizonStep = 24;  // segment length of a horizon line
constexpr int64_t kRainDrops = 25;
constexpr int64_t kLightningBends = 6;
constexpr int64_t kStormRows = 3;  // a block in this row or above brings the storm

double at(const NativeArray* a, int64_t k) { return narray_get_number(a, k); }
void put(NativeArray* a, int64_t k, double v) { narray_set(a, k, num_bits(v)); }

// TEXT x, y, prefix joined with a number's decimal form; both strings live for the
// call only.
void text_joined(CallArg x, CallArg y, const char* prefix, char* number) {
    char* text = cstr_concat(prefix, number);
    call_f64("TEXT", {x, y, arg_str(text)});
    free(text);
    free(number);
}

}  // namespace

void draw_play() {
    PROC_ENTER();
    STMT(call_f64("CLS"));

    // How high the stack stands: the first row from the top that holds a block.
    int64_t stack_top = rows;
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t c = 0; c < cols; ++c)
            if (board_cell(r, c) != 0 && r < stack_top) stack_top = r;
    if (rows == 0) division_by_zero();
    double danger = static_cast<double>(rows - stack_top) / static_cast<double>(rows);
    if (danger < 0) danger = 0;

    // The sky darkens toward red as the stack grows.
    STMT(call_f64("DRAWCOLOR", {arg_int(num_to_int64(12 + 60 * danger)), arg_int(num_to_int64(26 - 14 * danger)),
                                arg_int(num_to_int64(44 - 22 * danger))}));
    STMT(call_f64("RECT", {arg_int(0), arg_int(0), arg_int(SCREEN_W), arg_int(SCREEN_H), arg_int(1)}));
    STMT(draw_backdrop());

    // Four wavy horizon lines that slant with the board's lean.
    double lean = 0;
    STMT(lean = 0.7 * board_torque());
    if (lean > kLeanHorizonLimit) lean = kLeanHorizonLimit;
    if (lean < -kLeanHorizonLimit) lean = -kLeanHorizonLimit;
    STMT(call_f64("DRAWCOLOR", {arg_int(num_to_int64(18 + 26 * danger)), arg_int(num_to_int64(36 - 8 * danger)),
                                arg_int(num_to_int64(58 - 18 * danger))}));
    const double phase = timer_ms() / 260;
    for (int64_t k = 0; k < kHorizonLines; ++k) {
        const int64_t base = 130 + 175 * k;
        for (int64_t x = 0; x < SCREEN_W; x += kHorizonStep) {
            const int64_t w = num_to_int64(5 * math_sin(phase + static_cast<double>(k) + static_cast<double>(x) / 70));
            const int64_t d = num_to_int64(lean * static_cast<double>(x - 330) / 330);
            STMT(call_f64("LINE",
                          {arg_int(x), arg_int(base + w + d), arg_int(x + kHorizonStep), arg_int(base + w + d)}));
        }
    }

    // Screen shake, then where the board stands in this frame.
    int64_t sx = 0, sy = 0;
    if (shake > 0) {
        const double s = static_cast<double>(shake);
        sx = num_to_int64(math_sin(s * 1.9) * s * 0.7);
        sy = num_to_int64(math_cos(s * 2.3) * s * 0.5);
        shake = shake - 1;
    }
    board_left = board_x + static_cast<double>(num_to_int64(static_cast<double>(BOARD_PX - cols * CELL) * 0.5) + sx);
    board_top = board_y + static_cast<double>(num_to_int64(static_cast<double>(BOARD_PX - rows * CELL) * 0.5) + sy);

    // The frame, pulsing red while the stack is high.
    if (stack_top <= kStormRows) {
        const double p = (math_sin(timer_ms() / 110) + 1) * 0.5;
        call_f64("DRAWCOLOR", {arg_int(num_to_int64(70 + 170 * p)), arg_int(num_to_int64(52 - 20 * p)),
                               arg_int(num_to_int64(34 - 10 * p))});
    } else {
        call_f64("DRAWCOLOR", {arg_int(70), arg_int(52), arg_int(34)});
    }
    if (check_last_error()) return;
    STMT(call_f64("RECT", {arg_num(board_left - 8), arg_num(board_top - 8), arg_int(cols * CELL + 16),
                           arg_int(rows * CELL + 16), arg_int(1)}));

    for (int64_t r = 0; r < rows; ++r)
        for (int64_t c = 0; c < cols; ++c) {
            STMT(draw_block(static_cast<double>(r), static_cast<double>(c), board_cell(r, c)));
        }

    // Pickups: a yellow diamond 18 pixels wide in the middle of the cell.
    for (int64_t k = 0; k < MAX_PICKUPS; ++k) {
        if (at(pickup_active, k) != 1) continue;
        const double cx = board_left + at(pickup_col, k) * CELL + 18;
        const double cy = board_top + at(pickup_row, k) * CELL + 18;
        STMT(call_f64("DRAWCOLOR", {arg_int(250), arg_int(225), arg_int(90)}));
        STMT(call_f64("LINE", {arg_num(cx), arg_num(cy - 9), arg_num(cx + 9), arg_num(cy)}));
        STMT(call_f64("LINE", {arg_num(cx + 9), arg_num(cy), arg_num(cx), arg_num(cy + 9)}));
        STMT(call_f64("LINE", {arg_num(cx), arg_num(cy + 9), arg_num(cx - 9), arg_num(cy)}));
        STMT(call_f64("LINE", {arg_num(cx - 9), arg_num(cy), arg_num(cx), arg_num(cy - 9)}));
    }

    if (!game_over) {
        // The ghost: outlines where the piece would come to rest, board rows only.
        double gy = 0;
        STMT(gy = landing_row());
        for (int64_t i = 0; i < 4; ++i)
            for (int64_t j = 0; j < 4; ++j) {
                if (grid_cell(piece, i, j) == 0) continue;
                if (gy + static_cast<double>(i) < 0 || gy + static_cast<double>(i) >= static_cast<double>(rows))
                    continue;
                STMT(call_f64("DRAWCOLOR", {arg_int(70), arg_int(84), arg_int(100)}));
                STMT(call_f64("RECT", {arg_num(board_left + static_cast<double>((piece_x + j) * CELL) + 4),
                                       arg_num(board_top + (gy + static_cast<double>(i)) * CELL + 4), arg_int(28),
                                       arg_int(28), arg_int(0)}));
            }
        for (int64_t i = 0; i < 4; ++i)
            for (int64_t j = 0; j < 4; ++j) {
                if (grid_cell(piece, i, j) == 0) continue;
                STMT(draw_block(static_cast<double>(piece_y + i), static_cast<double>(piece_x + j),
                                static_cast<double>(piece_type)));
            }
    }

    // Texts around the board.
    STMT(call_f64("DRAWCOLOR", {arg_int(235), arg_int(235), arg_int(245)}));
    STMT(call_f64("TEXT", {arg_num(board_x), arg_int(28), arg_str("VEER - Kippelei")}));
    STMT(call_f64("DRAWCOLOR", {arg_int(200), arg_int(210), arg_int(160)}));
    STMT(text_joined(arg_num(board_x + 390), arg_int(28), "Best: ", num_to_str(at(hs_scores, 0))));
    STMT(call_f64("DRAWCOLOR", {arg_int(150), arg_int(165), arg_int(180)}));
    STMT(call_f64("TEXT", {arg_num(board_x), arg_int(52), arg_str("Pfeile/WASD  Space=Drop  M=Musik  ESC=Ende")}));
    STMT(call_f64("DRAWCOLOR", {arg_int(180), arg_int(195), arg_int(210)}));
    STMT(text_joined(arg_num(board_x), arg_num(board_y + 562), "Score:  ", int_to_str(score)));
    STMT(text_joined(arg_num(board_x), arg_num(board_y + 584), "Reihen: ", int_to_str(lines)));
    STMT(text_joined(arg_num(board_x), arg_num(board_y + 606), "Level:  ", int_to_str(level)));
    STMT(call_f64("DRAWCOLOR", {arg_int(150), arg_int(165), arg_int(180)}));
    STMT(call_f64("TEXT", {arg_num(board_x + 474), arg_num(board_y + 546), arg_str("Naechste")}));
    STMT(draw_next_preview(next_piece, static_cast<double>(next_type), board_x + 478, board_y + 564, 13));

    // The lean meter under the board: track, turn marks at twice the limit, needle.
    const double mx = board_x + 270;
    const double my = board_y + 636;
    STMT(call_f64("DRAWCOLOR", {arg_int(50), arg_int(62), arg_int(78)}));
    STMT(call_f64("RECT", {arg_num(mx - 130), arg_num(my), arg_int(260), arg_int(12), arg_int(1)}));
    STMT(call_f64("DRAWCOLOR", {arg_int(150), arg_int(70), arg_int(70)}));
    const int64_t mark = num_to_int64(static_cast<double>(LEAN_LIMIT) * 2);
    STMT(call_f64("RECT",
                  {arg_num(mx - static_cast<double>(mark)), arg_num(my - 4), arg_int(3), arg_int(20), arg_int(1)}));
    STMT(call_f64("RECT",
                  {arg_num(mx + static_cast<double>(mark)), arg_num(my - 4), arg_int(3), arg_int(20), arg_int(1)}));
    double v = 0;
    STMT(v = 2 * board_torque());
    if (v > kLeanMeterLimit) v = kLeanMeterLimit;
    if (v < -kLeanMeterLimit) v = -kLeanMeterLimit;
    if (lean_armed)
        call_f64("DRAWCOLOR", {arg_int(240), arg_int(225), arg_int(120)});
    else
        call_f64("DRAWCOLOR", {arg_int(120), arg_int(130), arg_int(145)});
    if (check_last_error()) return;
    STMT(call_f64("RECT", {arg_num(mx + static_cast<double>(num_to_int64(v)) - 3), arg_num(my - 6), arg_int(6),
                           arg_int(24), arg_int(1)}));
    STMT(call_f64("DRAWCOLOR", {arg_int(150), arg_int(165), arg_int(180)}));
    STMT(call_f64("TEXT", {arg_num(mx - 40), arg_num(my - 26), arg_str("Kippelei")}));
    if (!lean_armed) {
        STMT(call_f64("DRAWCOLOR", {arg_int(130), arg_int(145), arg_int(160)}));
        STMT(text_joined(arg_num(mx - 56), arg_num(my + 22), "wieder scharf in ", int_to_str(cooldown)));
    }

    if (banner > 0) {
        STMT(call_f64("DRAWCOLOR", {arg_int(250), arg_int(230), arg_int(90)}));
        STMT(call_f64("TEXT", {arg_num(board_x + 175), arg_num(board_y + 210), arg_str("* KIPPELEI! *")}));
        banner = banner - 1;
    }
    if (combo_timer > 0) {
        STMT(call_f64("DRAWCOLOR", {arg_int(255), arg_int(180), arg_int(80)}));
        STMT(text_joined(arg_num(board_x + 210), arg_num(board_y + 300), "COMBO x", int_to_str(combo_shown)));
        combo_timer = combo_timer - 1;
    }

    // Floating texts rise 1.4 pixels a frame and fade over their 55 frames.
    for (int64_t k = 0; k < MAX_FLOATS; ++k) {
        if (at(float_life, k) <= 0) continue;
        put(float_y, k, at(float_y, k) - 1.4);
        put(float_life, k, at(float_life, k) - 1);
        const double f = at(float_life, k) / 55;
        if (at(float_value, k) >= 200) {
            call_f64("DRAWCOLOR",
                     {arg_int(num_to_int64(120 + 135 * f)), arg_int(num_to_int64(90 + 125 * f)), arg_int(40)});
        } else {
            const int64_t g = num_to_int64(80 + 175 * f);
            call_f64("DRAWCOLOR", {arg_int(g), arg_int(g), arg_int(90)});
        }
        if (check_last_error()) return;
        STMT(text_joined(arg_int(num_to_int64(at(float_x, k))), arg_int(num_to_int64(at(float_y, k))), "+",
                         int_to_str(num_to_int64(at(float_value, k)))));
    }

    // Particles fly, fall and run out.
    for (int64_t k = 0; k < MAX_PARTICLES; ++k) {
        if (at(part_life, k) <= 0) continue;
        put(part_x, k, at(part_x, k) + at(part_vx, k));
        put(part_y, k, at(part_y, k) + at(part_vy, k));
        put(part_vy, k, at(part_vy, k) + 0.18);  // gravity
        put(part_life, k, at(part_life, k) - 1);
        STMT(call_f64("DRAWCOLOR", {arg_num(at(part_r, k)), arg_num(at(part_g, k)), arg_num(at(part_b, k))}));
        STMT(call_f64("RECT", {arg_int(num_to_int64(at(part_x, k))), arg_int(num_to_int64(at(part_y, k))), arg_int(3),
                               arg_int(3), arg_int(1)}));
    }

    // Hard-drop trails fade over their 8 frames.
    for (int64_t k = 0; k < MAX_TRAILS; ++k) {
        if (at(trail_life, k) <= 0) continue;
        const int64_t c = num_to_int64(120 + 120 * (0.125 * at(trail_life, k)));
        STMT(call_f64("DRAWCOLOR", {arg_int(c), arg_int(c), arg_int(170)}));
        STMT(call_f64("LINE", {arg_num(at(trail_x, k)), arg_num(at(trail_y0, k)), arg_num(at(trail_x, k)),
                               arg_num(at(trail_y1, k))}));
        put(trail_life, k, at(trail_life, k) - 1);
    }

    // The combo pulse: an outline square growing from the middle of the board square.
    if (pulse_frames > 0) {
        STMT(call_f64("DRAWCOLOR", {arg_int(255), arg_int(180), arg_int(80)}));
        const int64_t s = 11 * (17 - pulse_frames);
        STMT(call_f64("RECT", {arg_num(pulse_x - static_cast<double>(s)), arg_num(pulse_y - static_cast<double>(s)),
                               arg_int(2 * s), arg_int(2 * s), arg_int(0)}));
        pulse_frames = pulse_frames - 1;
    }

    // Rain, and now and then lightning, while the stack is high.
    if (stack_top <= kStormRows) {
        STMT(call_f64("DRAWCOLOR", {arg_int(120), arg_int(140), arg_int(180)}));
        for (int64_t k = 0; k < kRainDrops; ++k) {
            const int64_t rx = (num_to_int64(timer_ms() * 0.5) + 53 * k) % SCREEN_W;
            const int64_t ry = (num_to_int64(timer_ms() * 6) + 80 * k) % SCREEN_H;
            STMT(call_f64("LINE", {arg_int(rx), arg_int(ry), arg_int(rx - 3), arg_int(ry + 12)}));
        }
        // Both sides of the test are evaluated: the draw is made in every storm frame.
        const bool idle = lightning_frames <= 0;
        double roll = 0;
        STMT(roll = rnd_draw());
        if (idle && roll < 0.02) {
            lightning_frames = 3;
            STMT(lightning_x = num_to_int64(rnd_draw() * 500) + 80);
        }
    }
    // The bolt, with new bends in each of its frames, also after the stack dropped.
    if (lightning_frames > 0) {
        STMT(call_f64("DRAWCOLOR", {arg_int(235), arg_int(240), arg_int(255)}));
        int64_t x = lightning_x, y = 0;
        for (int64_t bend = 0; bend < kLightningBends; ++bend) {
            int64_t nx = 0;
            STMT(nx = x + num_to_int64(rnd_draw() * 44) - 22);
            const int64_t ny = y + 55;
            STMT(call_f64("LINE", {arg_int(x), arg_int(y), arg_int(nx), arg_int(ny)}));
            x = nx;
            y = ny;
        }
        lightning_frames = lightning_frames - 1;
    }

    if (game_over) {
        STMT(call_f64("DRAWCOLOR", {arg_int(240), arg_int(90), arg_int(90)}));
        STMT(call_f64("TEXT", {arg_num(board_x + 190), arg_num(board_y + 270), arg_str("GAME OVER")}));
    }
    if (cstr_equal(state, "pause")) {
        STMT(call_f64("DRAWCOLOR", {arg_int(20), arg_int(24), arg_int(34)}));
        STMT(call_f64("RECT", {arg_num(board_x + 160), arg_num(board_y + 230), arg_int(220), arg_int(80), arg_int(1)}));
        STMT(call_f64("DRAWCOLOR", {arg_int(250), arg_int(230), arg_int(120)}));
        STMT(call_f64("TEXT", {arg_num(board_x + 222), arg_num(board_y + 258), arg_str("PAUSE")}));
        STMT(call_f64("DRAWCOLOR", {arg_int(180), arg_int(195), arg_int(210)}));
        STMT(call_f64("TEXT", {arg_num(board_x + 178), arg_num(board_y + 284), arg_str("P = weiter   ESC = Titel")}));
    }
    STMT(call_f64("SCREENFLIP"));
}

// One board cell: empty cells dark, blocks in their colour with a light top and left
// edge, a dark bottom and right edge, and the glyph of a special block.
void draw_block(double row, double col, double value) {
    PROC_ENTER();
    if (row < 0 || row >= static_cast<double>(rows) || col < 0 || col >= static_cast<double>(cols)) {
        return;
    }
    const double x = col * CELL + board_left;
    const double y = row * CELL + board_top;
    if (value == 0) {
        STMT(call_f64("DRAWCOLOR", {arg_int(28), arg_int(40), arg_int(56)}));
        STMT(call_f64("RECT", {arg_num(x + 1), arg_num(y + 1), arg_int(34), arg_int(34), arg_int(1)}));
        return;
    }
    NativeArray* colour = nullptr;
    STMT(colour = block_color(value));
    const double r = narray_get_number(colour, 0), g = narray_get_number(colour, 1), b = narray_get_number(colour, 2);
    narray_free(colour, false);
    STMT(call_f64("DRAWCOLOR", {arg_num(r), arg_num(g), arg_num(b)}));
    STMT(call_f64("RECT", {arg_num(x + 1), arg_num(y + 1), arg_int(34), arg_int(34), arg_int(1)}));
    double hr = r + 55, hg = g + 55, hb = b + 55;
    if (hr > 255) hr = 255;
    if (hg > 255) hg = 255;
    if (hb > 255) hb = 255;
    STMT(call_f64("DRAWCOLOR", {arg_num(hr), arg_num(hg), arg_num(hb)}));
    STMT(call_f64("RECT", {arg_num(x + 1), arg_num(y + 1), arg_int(34), arg_int(3), arg_int(1)}));
    STMT(call_f64("RECT", {arg_num(x + 1), arg_num(y + 1), arg_int(3), arg_int(34), arg_int(1)}));
    STMT(call_f64("DRAWCOLOR", {arg_num(r - 60), arg_num(g - 60), arg_num(b - 60)}));
    STMT(call_f64("RECT", {arg_num(x + 1), arg_num(y + 32), arg_int(34), arg_int(3), arg_int(1)}));
    STMT(call_f64("RECT", {arg_num(x + 32), arg_num(y + 1), arg_int(3), arg_int(34), arg_int(1)}));
    if (value >= 8) {
        STMT(call_f64("DRAWCOLOR", {arg_int(25), arg_int(25), arg_int(30)}));
        char* glyph = nullptr;
        STMT(glyph = block_glyph(value));
        call_f64("TEXT", {arg_num(x + 13), arg_num(y + 9), arg_str(glyph)});
        STMT(free(glyph));
    }
}

// The next piece in small cells: no bevel, no empty cells.
void draw_next_preview(NativeArray* shape, double type, double x, double y, double size) {
    PROC_ENTER();
    for (int64_t i = 0; i < 4; ++i)
        for (int64_t j = 0; j < 4; ++j) {
            if (grid_cell(shape, i, j) == 0) continue;
            NativeArray* colour = nullptr;
            STMT(colour = block_color(type));
            call_f64("DRAWCOLOR", {arg_num(narray_get_number(colour, 0)), arg_num(narray_get_number(colour, 1)),
                                   arg_num(narray_get_number(colour, 2))});
            STMT(narray_free(colour, false));
            const double cx = x + static_cast<double>(j) * size;
            const double cy = y + static_cast<double>(i) * size;
            STMT(call_f64("RECT", {arg_num(cx), arg_num(cy), arg_num(size - 2), arg_num(size - 2), arg_int(1)}));
            if (type >= 8) {
                STMT(call_f64("DRAWCOLOR", {arg_int(25), arg_int(25), arg_int(30)}));
                char* glyph = nullptr;
                STMT(glyph = block_glyph(type));
                call_f64("TEXT", {arg_num(cx + 2), arg_num(cy - 2), arg_str(glyph)});
                STMT(free(glyph));
            }
        }
}
