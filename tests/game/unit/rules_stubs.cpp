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
