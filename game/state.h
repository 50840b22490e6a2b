// The game state: process-wide variables of the program, created by main before the
// first frame (state.cpp holds the definitions and their initial values).
#pragma once

#include <cstdint>

#include "prelude/prelude.h"

// Constants.
constexpr int64_t CELL = 36;
constexpr int64_t BOARD_PX = 540;
constexpr int64_t SCREEN_W = 660;
constexpr int64_t SCREEN_H = 800;
constexpr int64_t LEAN_LIMIT = 40;
constexpr int64_t BALANCE_LIMIT = 18;
constexpr int64_t MAX_FLOATS = 16;
constexpr int64_t MAX_PICKUPS = 6;
constexpr int64_t MAX_PARTICLES = 140;
constexpr int64_t MAX_TRAILS = 8;
constexpr int64_t STAR_COUNT = 40;

// Board and pieces.
extern int64_t rows, cols;
extern double board_x, board_y;
extern double board_left, board_top;
extern uint8_t lean_armed;
extern NativeArray* board;
extern NativeArray* piece;
extern int64_t piece_x, piece_y, piece_type;
extern int64_t score, lines;
extern uint8_t game_over;
extern int64_t special_type, special_row, special_col;
extern int64_t level;
extern int64_t shake, banner;
extern NativeArray* next_piece;
extern int64_t next_type;
extern int64_t cooldown;

// The working integers of the rule procedures (lock, line clear, torque, settle).
// rules: begin
extern int64_t lock_points;                // points of the locked piece
extern int64_t clear_removed, clear_points; // rows removed by a line clear and their points
extern int64_t torque_row, torque_col;      // the cell the torque sum is at
extern int64_t settle_col, settle_write;    // the column being settled and its next free row
// rules: end

// Floating score texts, combo, pickups.
extern NativeArray *float_x, *float_y, *float_life, *float_value;
extern int64_t combo, lock_cleared, combo_timer, combo_shown;
extern NativeArray *pickup_row, *pickup_col, *pickup_active;

// Sound switches.
extern int64_t music_on, sound_on;

// Effects.
extern NativeArray *part_x, *part_y, *part_vx, *part_vy, *part_life, *part_r, *part_g, *part_b;
extern NativeArray *trail_x, *trail_y0, *trail_y1, *trail_life;
extern int64_t pulse_frames;
extern double pulse_x, pulse_y;
extern NativeArray *star_x, *star_y;
extern int64_t lightning_frames, lightning_x;

// Screens and input.
extern char* state;
extern double last_drop;
extern NativeArray *hs_names, *hs_scores, *entry_letters;
extern int64_t entry_pos, entry_rank, options_pos;
extern uint8_t quit;
extern double prev_left, prev_right, prev_up, prev_down, prev_space, prev_return, prev_p, prev_o, prev_m,
    prev_escape;

// Creates the whole state with its initial values (start-up step 6); main calls it.
// Called again (as the tests do), it releases the arrays it made before.
void create_game_state();
// Sets `state` to the screen state of that name. The names are interned and never
// released, so `state` may also be compared or replaced anywhere without freeing it.
void set_state(const char* name);
