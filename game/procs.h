// The game's procedures, by the names the rest of the program calls them.
// Each begins with enter_call and ends with leave_call, checks every statement, and
// returns at once (0, 0.0 or a null string) when an error is pending.
#pragma once

#include <cstdint>

#include "prelude/prelude.h"

// Start-up, main loop and test scenes.
int veer_main(int argc, char** argv);
void run_test_scenes(const char* scene);

// Sound and music.
void setup_sound();
void start_music();
void switch_music();
void sfx_lock();
void sfx_chime();
void sfx_rumble();
void sfx_game_over();

// Menus, backdrop and highscores.
void draw_cloud(double x, double y);
void draw_backdrop();
void draw_title();
void draw_options();
void options_input(double up, double down, double ret, double escape);
void draw_name_entry();
void name_entry_input(double up, double down, double left, double right, double ret);
char* entry_letter(double index);
double highscore_rank(double points);
void insert_highscore(double place, const char* name, double points);
void save_highscores();
void load_highscores();

// Board, pieces, movement and locking.
void new_game();
void pick_next_piece();
void spawn_piece();
double piece_collides(NativeArray* p, double px, double py);
NativeArray* rotated_piece(NativeArray* p);
void rotate_piece();
double landing_row();
void hard_drop();
void merge_piece();
void lock_piece();
double piece_points(double type);
NativeArray* block_color(double type);
char* block_glyph(double type);

// Special blocks, pickups, line clears and scoring.
void special_effect(double type, double row, double col);
void spawn_pickups();
void collect_pickups();
void clear_lines();
double row_has_gap(double row);
void fx_add_float_text(double x, double y, double value);

// Lean and board turn.
double board_torque();
void resolve_lean();
void animate_turn(double direction);
void settle_columns();

// Play screen and effects.
void draw_play();
void draw_block(double row, double col, double value);
void draw_next_preview(NativeArray* shape, double type, double x, double y, double size);
void fx_add_particle(double x, double y, double vx, double vy, double life, double r, double g, double b);
void fx_add_burst(double x, double y, double count, double speed, double r, double g, double b);
void fx_add_trail(double x, double top_y, double bottom_y);
