// The falling-blocks core: the pieces and their colours, choosing and spawning the next
// piece, the collision test, rotation with side kicks, the landing row, the hard drop,
// merging into the board and the lock sequence that runs the other rules in their order.
// `board`, `piece` and `next_piece` each own their arrays: whatever replaces one of them
// frees the old one, so `piece` is a copy of `next_piece`, never the same array.
#include <cstdlib>

#include "procs.h"
#include "rules_support.h"

namespace {

// Colours and glyphs of the cell values 1 to 12; every other value is grey and bare.
struct BlockLook {
    double r, g, b;
    const char* glyph;
};
constexpr BlockLook kBlockLooks[] = {
    {90, 210, 230, ""},  {80, 120, 230, ""},  {235, 150, 60, ""},  {235, 205, 70, ""},
    {110, 200, 95, ""},  {200, 110, 210, ""}, {220, 90, 90, ""},   {240, 110, 60, "B"},
    {120, 230, 245, "L"}, {245, 215, 80, "$"}, {110, 120, 140, "A"}, {245, 200, 250, "*"},
};
constexpr BlockLook kUnknownLook = {200, 200, 200, ""};

const BlockLook& look_of(double type) {
    for (int t = 1; t <= 12; t++) {
        if (type == t) return kBlockLooks[t - 1];
    }
    return kUnknownLook;
}

// The shape of choice k (0 to 6), built afresh.
NativeArray* shape_of_choice(int64_t k) {
    switch (k) {
    case 0: return shape_literal({0, 0, 0, 0}, {1, 1, 1, 1});
    case 1: return shape_literal({1, 0, 0, 0}, {1, 1, 1, 0});
    case 2: return shape_literal({0, 0, 1, 0}, {1, 1, 1, 0});
    case 3: return shape_literal({0, 1, 1, 0}, {0, 1, 1, 0});
    case 4: return shape_literal({0, 1, 1, 0}, {1, 1, 0, 0});
    case 5: return shape_literal({0, 1, 0, 0}, {1, 1, 1, 0});
    default: return shape_literal({1, 1, 0, 0}, {0, 1, 1, 0});
    }
}

}  // namespace

NativeArray* block_color(double type) {
    PROC_ENTER(nullptr);
    const BlockLook& look = look_of(type);
    return number_literal({look.r, look.g, look.b});
}

char* block_glyph(double type) {
    PROC_ENTER(nullptr);
    return cstr_dup(look_of(type).glyph);
}

double piece_points(double type) {
    PROC_ENTER(0.0);
    if (type == 1) return 10;
    if (type == 2 || type == 3) return 15;
    if (type == 4) return 5;
    if (type == 5 || type == 7) return 20;
    if (type == 6) return 25;
    if (type >= 8 && type <= 10) return 0;
    return 10;
}

void new_game() {
    PROC_ENTER();
    rows = 15;
    cols = 10;
    NativeArray* zero = number_literal({0});
    NativeArray* shape = number_literal({15, 10});
    NativeArray* fresh = call_arr("RESHAPE", {arg_arr(zero), arg_arr(shape)});
    narray_free(zero, false);
    narray_free(shape, false);
    STMT(replace_grid(board, fresh));
    score = 0;
    lines = 0;
    level = 1;
    game_over = 0;
    combo = 0;
    lock_cleared = 0;
    combo_timer = 0;
    pulse_frames = 0;
    lean_armed = 1;
    cooldown = 0;
    lightning_frames = 0;
    for (int64_t i = 0; i < MAX_PARTICLES; i++) narray_set(part_life, i, num_bits(0));
    for (int64_t i = 0; i < MAX_PICKUPS; i++) narray_set(pickup_active, i, num_bits(0));
    for (int64_t i = 0; i < MAX_FLOATS; i++) narray_set(float_life, i, num_bits(0));
    for (int64_t i = 0; i < MAX_TRAILS; i++) narray_set(trail_life, i, num_bits(0));
    STMT(pick_next_piece());
    STMT(spawn_piece());
    last_drop = timer_ms();
}

void pick_next_piece() {
    PROC_ENTER();
    double u = rnd_draw();
    if (check_last_error()) return;
    if (u < 0.15) {
        replace_grid(next_piece, shape_literal({0, 0, 0, 0}, {0, 1, 0, 0}));
        double v = rnd_draw();
        if (check_last_error()) return;
        if (v < 0.25) {
            next_type = 8;
        } else if (v < 0.47) {
            next_type = 9;
        } else if (v < 0.6) {
            next_type = 10;
        } else if (v < 0.8) {
            next_type = 11;
        } else {
            next_type = 12;
        }
        return;
    }
    int64_t k = num_to_int64(rnd_draw() * 7);
    if (check_last_error()) return;
    // RND gives exactly 1 once in 32768 draws: k is then 7 and the preview stays.
    if (k >= 0 && k <= 6) {
        replace_grid(next_piece, shape_of_choice(k));
        next_type = k + 1;
    }
}

void spawn_piece() {
    PROC_ENTER();
    replace_grid(piece, copy_grid(next_piece));
    piece_type = next_type;
    piece_x = num_to_int64(cols * 0.5) - 2;
    piece_y = 0;
    STMT(pick_next_piece());
}

double piece_collides(NativeArray* p, double px, double py) {
    PROC_ENTER(0.0);
    bool clear = each_shape_cell(p, [&](int64_t i, int64_t j) {
        double c = px + j;
        double r = py + i;
        if (c < 0 || c >= cols || r >= rows) return false;
        // A cell above the board meets only the side walls.
        return r < 0 || board_cell(num_to_int64(r), num_to_int64(c)) == 0;
    });
    return clear ? 0 : 1;
}

NativeArray* rotated_piece(NativeArray* p) {
    PROC_ENTER(nullptr);
    NativeArray* turned = call_arr("TRANSPOSE", {arg_arr(p)});
    NativeArray* result = narray_reverse(turned);
    narray_free(turned, false);  // its rows now belong to the result
    if (check_last_error()) {
        narray_free(result, true);
        return nullptr;
    }
    return result;
}

void rotate_piece() {
    PROC_ENTER();
    NativeArray* np = rotated_piece(piece);
    if (check_last_error()) {
        if (np) narray_free(np, true);
        return;
    }
    // In place, else one column left, else one column right; never up, never by two.
    const int64_t kicks[] = {0, -1, 1};
    for (int64_t kick : kicks) {
        double hit = piece_collides(np, piece_x + kick, piece_y);
        if (check_last_error()) break;
        if (hit == 0) {
            piece_x += kick;
            replace_grid(piece, np);
            return;
        }
    }
    narray_free(np, true);
}

double landing_row() {
    PROC_ENTER(0.0);
    int64_t ly = piece_y;
    while (ly <= rows) {
        int64_t mark = pass_begin();
        double hit = piece_collides(piece, piece_x, ly + 1);
        if (hit == 0) ly += 1;
        STMT_R(0.0, pass_end(mark));
        if (hit != 0) break;
    }
    return ly;
}

void hard_drop() {
    PROC_ENTER();
    int64_t y0 = piece_y;
    // The bound ends the descent of a shape without cells, which would never land;
    // every other shape lands before it.
    while (piece_y <= rows) {
        int64_t mark = pass_begin();
        double hit = piece_collides(piece, piece_x, piece_y + 1);
        if (hit == 0) piece_y += 1;
        STMT(pass_end(mark));
        if (hit != 0) break;
    }
    bool drawn = each_shape_cell(piece, [&](int64_t i, int64_t j) {
        fx_add_trail(board_left + (piece_x + j) * 36 + 18, board_top + (y0 + i) * 36, board_top + (piece_y + i) * 36);
        return !check_last_error();
    });
    if (!drawn) return;
    STMT(lock_piece());
}

void merge_piece() {
    PROC_ENTER();
    each_shape_cell(piece, [](int64_t i, int64_t j) {
        int64_t r = piece_y + i;
        int64_t c = piece_x + j;
        if (!on_board(r, c)) return true;  // dropped, and a special block there is not recorded
        set_board_cell(r, c, static_cast<double>(piece_type));
        if (piece_type >= 8 && piece_type != 11) {
            special_type = piece_type;
            special_row = r;
            special_col = c;
        }
        return true;
    });
}

void lock_piece() {
    PROC_ENTER();
    lock_cleared = 0;
    special_type = 0;
    STMT(merge_piece());
    if (special_type > 0) {
        special_effect(static_cast<double>(special_type), static_cast<double>(special_row),
                       static_cast<double>(special_col));
        if (check_last_error()) return;
    }
    STMT(sfx_lock());
    STMT(fx_add_burst(board_left + (piece_x + 1) * 36 + 18, board_top + (piece_y + 2) * 36, 5, 2, 170, 160, 140));
    STMT(lock_points = num_to_int64(piece_points(static_cast<double>(piece_type))));
    score += lock_points;
    if (lock_points > 0) {
        fx_add_float_text(board_left + (piece_x + 1) * 36, board_top + (piece_y + 1) * 36,
                          static_cast<double>(lock_points));
        if (check_last_error()) return;
    }
    STMT(clear_lines());
    STMT(resolve_lean());
    double torque = board_torque();
    if (check_last_error()) return;
    if (math_abs(torque) < BALANCE_LIMIT) score += 20;
    // The combo rule: consecutive locks that removed rows.
    if (lock_cleared > 0) {
        combo += 1;
        if (combo > 1) {
            score += combo * 75 - 75;
            combo_shown = combo;
            combo_timer = 45;
            pulse_frames = 16;
            pulse_x = board_x + 270;
            pulse_y = board_y + 270;
        }
    } else {
        combo = 0;
    }
    double u = rnd_draw();
    if (check_last_error()) return;
    if (u < 0.3) {
        STMT(spawn_pickups());
    }
    STMT(spawn_piece());
    double blocked = piece_collides(piece, piece_x, piece_y);
    if (check_last_error()) return;
    if (blocked != 0) {
        game_over = 1;
        STMT(sfx_game_over());
    }
}
