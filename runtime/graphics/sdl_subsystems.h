// SDL's subsystems as the media start and end them. SDL counts the starts of each
// subsystem in plain counters (video and audio each count a start of events too), so
// starts and ends made by several threads at once corrupt the counts, and with them
// the subsystems. Every start, end and query of a subsystem in the media goes through
// here, under one process-wide lock inside which nothing else is locked; the handling
// of SIGINT and SIGTERM as the window's close (quit_signals.h) follows each start and
// end.
#pragma once

#include <SDL3/SDL.h>

namespace zvb {

// SDL_InitSubSystem: true when the subsystems run (counted once more).
bool sdl_start_subsystems(SDL_InitFlags flags);
// SDL_QuitSubSystem: one start of each fewer.
void sdl_end_subsystems(SDL_InitFlags flags);
// SDL_WasInit: which of the flags' subsystems run; all that run for 0.
SDL_InitFlags sdl_running_subsystems(SDL_InitFlags flags);

}  // namespace zvb
