// The lean: every block pulls the board toward its side of the middle column line (a
// heavy block twice as hard). After each lock the summed pull is checked; past the limit
// an armed board turns a quarter toward the heavy side with an eight-frame animation,
// its blocks settle, full rows are cleared and the board stays disarmed for 2 to 5 locks.
#include "procs.h"
#include "rules_support.h"

double board_torque() {
    PROC_ENTER(0.0);
    double t = 0;
    double mid = (cols - 1) * 0.5;
    for (torque_row = 0; torque_row < rows; torque_row++) {
        for (torque_col = 0; torque_col < cols; torque_col++) {
            double v = board_cell(torque_row, torque_col);
            if (v == 0) continue;
            double w = torque_col - mid;
            if (v == 11) w = w * 2;
            t = t + w;
        }
    }
    return t;
}

void resolve_lean() {
    PROC_ENTER();
    double t = board_torque();
    if (check_last_error()) return;
    if (!lean_armed) {
        // The lock that re-arms the board never turns it.
        cooldown -= 1;
        if (cooldown <= 0) lean_armed = 1;
        return;
    }
    int64_t direction = 0;
    if (t > LEAN_LIMIT) {
        direction = 1;
    } else if (t < -LEAN_LIMIT) {
        direction = -1;
    } else {
        return;
    }
    STMT(sfx_rumble());
    STMT(animate_turn(static_cast<double>(direction)));
    NativeArray* turned = nullptr;
    if (direction > 0) {
        // Clockwise: new cell (i, j) is old cell (rows - 1 - j, i).
        NativeArray* upside_down = narray_reverse(board);
        turned = call_arr("TRANSPOSE", {arg_arr(upside_down)});
        narray_free(upside_down, false);
        replace_grid(board, turned);
    } else {
        // Anticlockwise: new cell (i, j) is old cell (j, cols - 1 - i).
        NativeArray* transposed = call_arr("TRANSPOSE", {arg_arr(board)});
        turned = narray_reverse(transposed);
        narray_free(transposed, false);  // its rows now belong to the turned board
        replace_grid(board, turned);
    }
    if (check_last_error()) return;
    int64_t old_rows = rows;
    rows = cols;
    cols = old_rows;
    STMT(settle_columns());
    STMT(clear_lines());
    lean_armed = 0;
    STMT(cooldown = num_to_int64(rnd_draw() * 4) + 2);
    shake = 16;
    banner = 18;
}

void animate_turn(double direction) {
    PROC_ENTER();
    double cx = board_x + 270;
    double cy = board_y + 270;
    for (int64_t f = 1; f <= 8; f++) {
        double a = f * (direction * 1.570795) * 0.125;
        double s = math_sin(a);
        double c = math_cos(a);
        double k = 1 + 0.18 * math_sin(math_abs(a));
        STMT(call_f64("CLS"));
        STMT(call_f64("DRAWCOLOR", {arg_int(12), arg_int(26), arg_int(44)}));
        STMT(call_f64("RECT", {arg_int(0), arg_int(0), arg_int(660), arg_int(800), arg_int(1)}));
        for (int64_t r = 0; r < rows; r++) {
            for (int64_t col = 0; col < cols; col++) {
                double v = board_cell(r, col);
                if (v == 0) continue;
                double lx = ((col + 0.5) * 36 - cols * 36 * 0.5) * k;
                double ly = ((r + 0.5) * 36 - rows * 36 * 0.5) * k;
                double rx = lx * c - ly * s;
                double ry = lx * s + ly * c;
                double size = 36 * k;
                NativeArray* colour = block_color(v);
                if (check_last_error()) return;
                call_f64("DRAWCOLOR", {arg_num(narray_get_number(colour, 0)), arg_num(narray_get_number(colour, 1)),
                                       arg_num(narray_get_number(colour, 2))});
                STMT(narray_free(colour, false));
                int64_t side = num_to_int64(size) - 2;
                call_f64("RECT", {arg_num(cx + num_to_int64(rx) - num_to_int64(size * 0.5)),
                                  arg_num(cy + num_to_int64(ry) - num_to_int64(size * 0.5)), arg_int(side),
                                  arg_int(side), arg_int(1)});
                if (check_last_error()) return;
            }
        }
        STMT(call_f64("SCREENFLIP"));
        sleep_ms(16);
    }
}

void settle_columns() {
    PROC_ENTER();
    for (settle_col = 0; settle_col < cols; settle_col++) {
        settle_write = rows - 1;
        for (int64_t r = rows - 1; r >= 0; r--) {
            double v = board_cell(r, settle_col);
            if (v == 0) continue;
            set_board_cell(r, settle_col, 0);
            set_board_cell(settle_write, settle_col, v);
            settle_write -= 1;
        }
    }
}
