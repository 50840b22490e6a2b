// The game state: the program-wide variables with their initial values. create_game_state
// (re)makes every array and string of the state; the screen state names are kept as
// interned strings, so that `state` may be set from any place without ownership rules.
#include <cstring>

#include "state.h"

int64_t rows = 15, cols = 10;
double board_x = 60.0, board_y = 80.0;
double board_left = 0.0, board_top = 0.0;
uint8_t lean_armed = 1;
NativeArray* board = nullptr;
NativeArray* piece = nullptr;
int64_t piece_x = 0, piece_y = 0, piece_type = 0;
int64_t score = 0, lines = 0;
uint8_t game_over = 0;
int64_t special_type = 0, special_row = 0, special_col = 0;
int64_t level = 1;
int64_t shake = 0, banner = 0;
NativeArray* next_piece = nullptr;
int64_t next_type = 0;
int64_t cooldown = 0;

NativeArray *float_x = nullptr, *float_y = nullptr, *float_life = nullptr, *float_value = nullptr;
int64_t combo = 0, lock_cleared = 0, combo_timer = 0, combo_shown = 0;
NativeArray *pickup_row = nullptr, *pickup_col = nullptr, *pickup_active = nullptr;

int64_t music_on = 1, sound_on = 1;

NativeArray *part_x = nullptr, *part_y = nullptr, *part_vx = nullptr, *part_vy = nullptr, *part_life = nullptr,
            *part_r = nullptr, *part_g = nullptr, *part_b = nullptr;
NativeArray *trail_x = nullptr, *trail_y0 = nullptr, *trail_y1 = nullptr, *trail_life = nullptr;
int64_t pulse_frames = 0;
double pulse_x = 0.0, pulse_y = 0.0;
NativeArray *star_x = nullptr, *star_y = nullptr;
int64_t lightning_frames = 0, lightning_x = 0;

char* state = nullptr;
double last_drop = 0.0;
NativeArray *hs_names = nullptr, *hs_scores = nullptr, *entry_letters = nullptr;
int64_t entry_pos = 0, entry_rank = -1, options_pos = 0;
uint8_t quit = 0;
double prev_left = 0.0, prev_right = 0.0, prev_up = 0.0, prev_down = 0.0, prev_space = 0.0, prev_return = 0.0,
       prev_p = 0.0, prev_o = 0.0, prev_m = 0.0, prev_escape = 0.0;

namespace {

// Screen state names seen so far; each is allocated once and never released.
constexpr int kMaxStateNames = 16;
char* state_names[kMaxStateNames] = {};

// A zero array made afresh; the old one (owned by the state) is released first.
void remake(NativeArray*& a, int64_t n) {
    narray_free(a, true);
    a = narray_new(n);
}

// A square of zero rows (the board, a piece).
void remake_rows(NativeArray*& a, int64_t n_rows, int64_t n_cols) {
    narray_free(a, true);
    a = narray_new(n_rows);
    for (int64_t r = 0; r < n_rows; ++r) narray_set(a, r, ptr_bits(narray_new(n_cols)));
    narray_mark_nested(a);
}

}  // namespace

void set_state(const char* name) {
    if (!name) name = "";
    for (char* known : state_names) {
        if (known && std::strcmp(known, name) == 0) {
            state = known;
            return;
        }
    }
    for (char*& slot : state_names) {
        if (!slot) {
            slot = cstr_dup(name);
            state = slot;
            return;
        }
    }
    state = cstr_dup(name);  // more names than slots: not expected in this program
}

void create_game_state() {
    rows = 15;
    cols = 10;
    board_x = 60.0;
    board_y = 80.0;
    board_left = board_top = 0.0;
    lean_armed = 1;
    remake_rows(board, rows, cols);
    remake_rows(piece, 4, 4);
    piece_x = piece_y = piece_type = 0;
    score = lines = 0;
    game_over = 0;
    special_type = special_row = special_col = 0;
    level = 1;
    shake = banner = 0;
    remake_rows(next_piece, 4, 4);
    next_type = 0;
    cooldown = 0;
    for (NativeArray** a : {&float_x, &float_y, &float_life, &float_value}) remake(*a, MAX_FLOATS);
    combo = lock_cleared = combo_timer = combo_shown = 0;
    for (NativeArray** a : {&pickup_row, &pickup_col, &pickup_active}) remake(*a, MAX_PICKUPS);
    music_on = 1;
    for (NativeArray** a : {&part_x, &part_y, &part_vx, &part_vy, &part_life, &part_r, &part_g, &part_b})
        remake(*a, MAX_PARTICLES);
    for (NativeArray** a : {&trail_x, &trail_y0, &trail_y1, &trail_life}) remake(*a, MAX_TRAILS);
    pulse_frames = 0;
    pulse_x = pulse_y = 0.0;
    remake(star_x, STAR_COUNT);
    remake(star_y, STAR_COUNT);
    lightning_frames = lightning_x = 0;
    set_state("title");
    sound_on = 1;
    last_drop = 0.0;
    remake(hs_names, 5);
    for (int64_t i = 0; i < 5; ++i) narray_set(hs_names, i, ptr_bits(cstr_dup("---")));
    narray_mark_strings(hs_names);
    remake(hs_scores, 5);
    remake(entry_letters, 3);
    entry_pos = 0;
    entry_rank = -1;
    options_pos = 0;
    quit = 0;
    prev_left = prev_right = prev_up = prev_down = prev_space = prev_return = prev_p = prev_o = prev_m = prev_escape =
        0.0;
}
