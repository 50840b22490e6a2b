// Stand-ins for the sounds and effects the rule procedures call, so the rules link
// and run on their own; the game's own definitions replace them when they are linked.
#include "procs.h"

#define VEER_STAND_IN __attribute__((weak))

VEER_STAND_IN void sfx_lock() {}
VEER_STAND_IN void sfx_chime() {}
VEER_STAND_IN void sfx_rumble() {}
VEER_STAND_IN void sfx_game_over() {}
VEER_STAND_IN void fx_add_burst(double, double, double, double, double, double, double) {}
VEER_STAND_IN void fx_add_trail(double, double, double) {}

// Screens of the menus and the play screen, which the main loop calls.
VEER_STAND_IN void draw_title() {}
VEER_STAND_IN void draw_options() {}
VEER_STAND_IN void options_input(double, double, double, double) {}
VEER_STAND_IN void draw_name_entry() {}
VEER_STAND_IN void name_entry_input(double, double, double, double, double) {}
VEER_STAND_IN double highscore_rank(double points) { return points > 0 ? 0 : -1; }  // an empty table
VEER_STAND_IN void load_highscores() {}
VEER_STAND_IN void run_test_scenes(const char*) {}
VEER_STAND_IN void draw_play() {}
