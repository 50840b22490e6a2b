// The game's rewards: the effects of the special blocks, pickups on empty cells, the
// removal of full rows with its flash, and the floating point texts. The lock sequence
// (board.cpp) runs them in its order and keeps the combo rule; the lean check runs the
// line clear after a turn.
#include "procs.h"
#include "rules_support.h"

namespace {

double cell_corner_x(int64_t c) { return board_left + c * 36; }
double cell_corner_y(int64_t r) { return board_top + r * 36; }

// Adds points with a floating text at the corner of cell (r, c).
bool award_at_cell(int64_t points, int64_t r, int64_t c) {
    score += points;
    fx_add_float_text(cell_corner_x(c), cell_corner_y(r), static_cast<double>(points));
    return !check_last_error();
}

}  // namespace

void fx_add_float_text(double x, double y, double value) {
    PROC_ENTER();
    for (int64_t k = 0; k < MAX_FLOATS; k++) {
        if (narray_get_number(float_life, k) > 0) continue;
        narray_set(float_x, k, num_bits(x));
        narray_set(float_y, k, num_bits(y));
        narray_set(float_value, k, num_bits(value));
        narray_set(float_life, k, num_bits(55));
        return;
    }
}

void special_effect(double type, double row, double col) {
    PROC_ENTER();
    int64_t t = num_to_int64(type);
    int64_t r = num_to_int64(row);
    int64_t c = num_to_int64(col);
    if (t == 8) {  // bomb: the 3 x 3 square around it, itself included
        for (int64_t dr = -1; dr <= 1; dr++) {
            for (int64_t dc = -1; dc <= 1; dc++) {
                if (on_board(r + dr, c + dc)) set_board_cell(r + dr, c + dc, 0);
            }
        }
        if (!award_at_cell(150, r, c)) return;
        shake = 18;
        banner = 14;
        STMT(fx_add_burst(cell_corner_x(c) + 18, cell_corner_y(r) + 18, 26, 7, 250, 160, 60));
        STMT(sfx_rumble());
    } else if (t == 9) {  // line block: its row, then its column
        for (int64_t j = 0; j < cols; j++) set_board_cell(r, j, 0);
        for (int64_t i = 0; i < rows; i++) set_board_cell(i, c, 0);
        if (!award_at_cell(250, r, c)) return;
        shake = 16;
        banner = 14;
        STMT(sfx_chime());
    } else if (t == 10) {  // bonus block
        set_board_cell(r, c, 0);
        if (!award_at_cell(500, r, c)) return;
        STMT(sfx_chime());
    } else if (t == 12) {  // row fill: the gaps of its row take the O piece's value
        for (int64_t j = 0; j < cols; j++) {
            if (board_cell(r, j) == 0) set_board_cell(r, j, 4);
        }
        if (!award_at_cell(100, r, c)) return;
        banner = 14;
        STMT(sfx_chime());
    }
    STMT(settle_columns());
    STMT(clear_lines());
}

void spawn_pickups() {
    PROC_ENTER();
    int64_t r = num_to_int64(rnd_draw() * (rows * 0.5)) + 2;
    if (check_last_error()) return;
    int64_t c = num_to_int64(rnd_draw() * cols);
    if (check_last_error()) return;
    // RND can give exactly 1, and then c is `cols`: a cell off the board is not empty.
    if (!on_board(r, c) || board_cell(r, c) != 0) return;
    for (int64_t k = 0; k < MAX_PICKUPS; k++) {
        if (narray_get_number(pickup_active, k) != 0) continue;
        narray_set(pickup_row, k, num_bits(static_cast<double>(r)));
        narray_set(pickup_col, k, num_bits(static_cast<double>(c)));
        narray_set(pickup_active, k, num_bits(1));
        return;
    }
}

void collect_pickups() {
    PROC_ENTER();
    each_shape_cell(piece, [](int64_t i, int64_t j) {
        int64_t r = piece_y + i;
        int64_t c = piece_x + j;
        for (int64_t k = 0; k < MAX_PICKUPS; k++) {
            if (narray_get_number(pickup_active, k) != 1 || narray_get_number(pickup_row, k) != r ||
                narray_get_number(pickup_col, k) != c) {
                continue;
            }
            narray_set(pickup_active, k, num_bits(0));
            if (!award_at_cell(250, r, c)) return false;
            fx_add_burst(cell_corner_x(c) + 18, cell_corner_y(r) + 18, 14, 5, 250, 225, 90);
            if (check_last_error()) return false;
            sfx_chime();
            if (check_last_error()) return false;
        }
        return true;
    });
}

double row_has_gap(double row) {
    PROC_ENTER(0.0);
    return narray_min(bits_array(num_bits(row))) == 0 ? 1 : 0;
}

void clear_lines() {
    PROC_ENTER();
    // The full rows, top to bottom.
    NativeArray* full = narray_new(0);
    for (int64_t r = 0; r < rows; r++) {
        bool gap = false;
        for (int64_t c = 0; c < cols && !gap; c++) gap = board_cell(r, c) == 0;
        if (gap) continue;
        NativeArray* longer = narray_append(full, num_bits(static_cast<double>(r)));
        narray_free(full, false);
        full = longer;
    }
    int64_t full_count = narray_len(full);
    auto fail = [&]() {
        if (!check_last_error()) return false;
        narray_free(full, false);
        return true;
    };
    if (full_count > 0) {
        // Four frames of white bars that shrink downward (heights 36, 2, -32, -66).
        for (int64_t f = 0; f <= 3; f++) {
            for (int64_t i = 0; i < full_count; i++) {
                double r = narray_get_number(full, i);
                call_f64("DRAWCOLOR", {arg_int(255), arg_int(255), arg_int(255)});
                if (fail()) return;
                call_f64("RECT", {arg_num(board_left), arg_num(board_top + r * 36 + 17 * f), arg_int(cols * 36),
                                  arg_int(36 - 34 * f), arg_int(1)});
                if (fail()) return;
            }
            call_f64("SCREENFLIP");
            if (fail()) return;
            sleep_ms(16);
        }
        for (int64_t i = 0; i < full_count; i++) {
            int64_t r = num_to_int64(narray_get_number(full, i));
            for (int64_t c = 0; c < cols; c += 2) {
                fx_add_burst(cell_corner_x(c) + 18, cell_corner_y(r) + 18, 3, 5, 250, 250, 200);
                if (fail()) return;
            }
        }
    }
    narray_free(full, false);

    // The kept rows are shared with the new board; the removed ones are freed.
    NativeArray* kept = narray_filter(row_has_gap, board);
    for (int64_t i = 0; i < narray_len(board); i++) {
        uint64_t slot = narray_get(board, i);
        bool still_there = false;
        for (int64_t k = 0; k < narray_len(kept) && !still_there; k++) still_there = narray_get(kept, k) == slot;
        if (!still_there) narray_free(bits_array(slot), true);
    }
    narray_free(board, false);
    STMT(board = kept);
    clear_removed = rows - narray_len(board);
    if (clear_removed <= 0) return;

    NativeArray* zero = number_literal({0});
    NativeArray* width = number_literal({static_cast<double>(cols)});
    NativeArray* empty = call_arr("RESHAPE", {arg_arr(zero), arg_arr(width)});
    narray_free(zero, false);
    narray_free(width, false);
    if (check_last_error()) {
        narray_free(empty, false);
        return;
    }
    for (int64_t i = 0; i < clear_removed; i++) {
        replace_grid(board, call_arr("MVINS", {arg_arr(board), arg_int(0), arg_int(0), arg_arr(empty)}));
        if (check_last_error()) {
            narray_free(empty, false);
            return;
        }
    }
    narray_free(empty, false);
    lines += clear_removed;
    lock_cleared += clear_removed;
    clear_points = clear_removed * clear_removed * 100;
    score += clear_points;
    level = num_to_int64(lines / 10.0) + 1;
    STMT(sfx_chime());
    fx_add_float_text(cols * 36 * 0.5 + board_left - 16, rows * 36 * 0.5 + board_top,
                      static_cast<double>(clear_points));
    if (check_last_error()) return;
}
