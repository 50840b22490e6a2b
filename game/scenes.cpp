// The screenshot test scenes of "veer shot <scene>": each builds one fixed situation on
// the freshly started game, draws it, saves one or two PNG files under "tmp/", shuts
// the sound and the window down and prints its one-line message. The drawing and the
// rules are the game's own procedures; nothing here polls keys or runs the frame loop.
#include <cstdlib>
#include <initializer_list>

#include "procs.h"
#include "state.h"

namespace {

// Writes a board cell (row and column from 0, row 0 at the top).
void set_cell(int64_t row, int64_t col, double value) {
    narray_set(bits_array(narray_get(board, row)), col, num_bits(value));
}

struct Cell {
    int64_t row, col, value;
};
// Writes the cells in the order given.
void set_cells(std::initializer_list<Cell> cells) {
    for (const Cell& c : cells) set_cell(c.row, c.col, static_cast<double>(c.value));
}

// A new flat array of numbers.
NativeArray* numbers(std::initializer_list<double> values) {
    NativeArray* a = narray_new(static_cast<int64_t>(values.size()));
    int64_t i = 0;
    for (double v : values) narray_set(a, i++, num_bits(v));
    return a;
}

// A new 4x4 piece with the given rows.
NativeArray* piece_of(std::initializer_list<std::initializer_list<double>> cells) {
    NativeArray* p = narray_new(4);
    int64_t r = 0;
    for (const auto& row : cells) narray_set(p, r++, ptr_bits(numbers(row)));
    narray_mark_nested(p);
    return p;
}

// Replaces an array of the game state, releasing the old one.
void replace(NativeArray*& slot, NativeArray* value, bool deep) {
    NativeArray* old = slot;
    slot = value;
    narray_free(old, deep);
}

// The falling piece becomes a single cell (row 1, column 1) of the given type at (x, y).
void place_single_block(int64_t type, int64_t x, int64_t y) {
    replace(piece, piece_of({{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}), true);
    piece_type = type;
    piece_x = x;
    piece_y = y;
}

bool show_twice() {
    draw_play();
    if (check_last_error()) return false;
    sleep_ms(30);
    draw_play();
    return !check_last_error();
}

bool menu_twice(void (*draw)()) {
    for (int k = 0; k < 2; k++) {
        if (k == 1) sleep_ms(30);
        draw();
        if (check_last_error()) return false;
        call_f64("SCREENFLIP");
        if (check_last_error()) return false;
    }
    return true;
}

bool save(const char* path) {
    call_f64("GFX.SAVE_SCREENSHOT", {arg_str(path)});
    return !check_last_error();
}

// Shows and saves the board, runs the step, then shows and saves the board again.
bool before_and_after(const char* before, void (*step)(), const char* after) {
    if (!show_twice() || !save(before)) return false;
    step();
    if (check_last_error()) return false;
    return show_twice() && save(after);
}

// Each scene answers false when an error is pending.
bool scene_veer() {
    for (int64_t r = 9; r <= 14; r++) {
        for (int64_t c = 6; c <= 9; c++) set_cell(r, c, static_cast<double>(r % 3 + 3));
    }
    set_cells({{14, 0, 5}, {14, 1, 5}, {12, 7, 0}, {13, 8, 0}, {11, 9, 0}});
    return before_and_after("tmp/veer_before.png", resolve_lean, "tmp/veer_after.png");
}

bool scene_pop() {
    set_cell(14, 4, 6);
    set_cell(14, 5, 6);
    draw_play();
    if (check_last_error()) return false;
    fx_add_float_text(board_left + 144, board_top + 396, 25);
    if (check_last_error()) return false;
    fx_add_float_text(board_left + 216, board_top + 288, 400);
    if (check_last_error()) return false;
    for (int64_t frame = 0; frame < 10; frame++) {
        draw_play();
        if (check_last_error()) return false;
        sleep_ms(20);
    }
    return save("tmp/veer_pop.png");
}

bool scene_pu() {
    for (int64_t c = 3; c <= 6; c++) {
        set_cell(14, c, 3);
        set_cell(13, c, 4);
        set_cell(12, c, 5);
    }
    set_cells({{14, 0, 8}, {14, 1, 9}, {14, 8, 10}, {13, 0, 11}, {13, 1, 12}});  // one of each special
    narray_set(pickup_active, 0, num_bits(1));
    narray_set(pickup_row, 0, num_bits(5));
    narray_set(pickup_col, 0, num_bits(7));
    narray_set(pickup_active, 1, num_bits(1));
    narray_set(pickup_row, 1, num_bits(4));
    narray_set(pickup_col, 1, num_bits(2));
    place_single_block(8, 3, 1);
    return before_and_after("tmp/pu_before.png", hard_drop, "tmp/pu_after.png");
}

bool scene_storm() {
    for (int64_t r = 1; r <= 14; r++) {
        for (int64_t c = 0; c <= cols - 1; c++) {
            double chance = call_f64("RND", {arg_int(1)});
            if (check_last_error()) return false;
            if (chance < 0.6) {
                double kind = call_f64("RND", {arg_int(1)});
                if (check_last_error()) return false;
                set_cell(r, c, static_cast<double>(num_to_int64(kind * 5) + 2));
            }
        }
    }
    lightning_frames = 3;
    lightning_x = 300;
    return show_twice() && save("tmp/veer_storm.png");
}

bool scene_qbomb() {
    rows = 10;
    cols = 15;
    NativeArray* values = numbers({0});
    NativeArray* shape = numbers({10, 15});
    NativeArray* wide = call_arr("RESHAPE", {arg_arr(values), arg_arr(shape)});
    narray_free(values, false);
    narray_free(shape, false);
    replace(board, wide, true);
    if (check_last_error()) return false;
    for (int64_t c = 4; c <= 9; c++) {
        set_cell(9, c, 3);
        set_cell(8, c, 4);
    }
    place_single_block(8, 5, 1);
    return before_and_after("tmp/q_before.png", hard_drop, "tmp/q_after.png");
}

bool scene_title() {
    NativeArray* names = narray_new(5);
    const char* shown[] = {"JON", "ABE", "ZED", "QUI", "---"};
    for (int64_t i = 0; i < 5; i++) narray_set(names, i, ptr_bits(cstr_dup(shown[i])));
    narray_mark_strings(names);
    replace(hs_names, names, true);
    replace(hs_scores, numbers({12000, 8400, 5000, 1200, 0}), false);
    return menu_twice(draw_title) && save("tmp/veer_title.png");
}

bool scene_opts() { return menu_twice(draw_options) && save("tmp/veer_opts.png"); }

bool scene_enter() {
    score = 9999;
    replace(entry_letters, numbers({21, 4, 4}), false);
    entry_pos = 1;
    return menu_twice(draw_name_entry) && save("tmp/veer_enter.png");
}

// An ordinary board with a T piece.
bool scene_default() {
    set_cells({{14, 0, 3}, {14, 1, 3}, {14, 2, 4}, {14, 3, 4}, {14, 5, 5}, {14, 6, 5}, {14, 7, 2},
               {13, 0, 3}, {13, 3, 4}, {13, 6, 5}, {13, 7, 2}, {12, 7, 1}});
    replace(piece, piece_of({{0, 1, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}), true);
    piece_type = 6;
    piece_x = 4;
    piece_y = 1;
    for (int64_t frame = 0; frame < 4; frame++) {
        draw_play();
        if (check_last_error()) return false;
        sleep_ms(30);
    }
    return save("tmp/veer.png");
}

struct Scene {
    const char* name;
    bool (*run)();
    const char* message;
};

const Scene kScenes[] = {
    {"veer", scene_veer, "veer shots saved"},   {"pop", scene_pop, "pop shot saved"},
    {"pu", scene_pu, "pu shots saved"},         {"storm", scene_storm, "storm shot saved"},
    {"qbomb", scene_qbomb, "qbomb done"},       {"title", scene_title, "title shot"},
    {"opts", scene_opts, "opts shot"},          {"enter", scene_enter, "enter shot"},
};
const Scene kDefaultScene = {"", scene_default, "shot saved"};

}  // namespace

void run_test_scenes(const char* scene) {
    PROC_ENTER();
    const Scene* chosen = &kDefaultScene;
    for (const Scene& s : kScenes) {
        if (cstr_equal(scene, s.name)) {
            chosen = &s;
            break;
        }
    }
    if (!chosen->run()) return;
    STMT(call_f64("SOUND.SHUTDOWN"));
    STMT(call_f64("GFX.CLOSE"));
    STMT(print_str(chosen->message));
    STMT(print_newline());
}
