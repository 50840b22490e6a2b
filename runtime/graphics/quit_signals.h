// SIGINT and SIGTERM while SDL's events run. SDL takes both signals (where their
// action is still the default one) and turns them into a quit event that its next event
// pump queues, so a program that pumps (SCREENFLIP, the key and event builtins) closes
// its window on a `kill`. A program that no longer pumps would never end: here a signal
// that no pump has taken within a grace time, or that comes again meanwhile, ends the
// process by the signal's default action, as it would without SDL. Without a window
// nothing reads the quit event, and the default action comes at once.
//
// Called by sdl_subsystems.cpp around SDL's starts and ends, under its lock.
#pragma once

#include <SDL3/SDL.h>

namespace zvb {

// Before SDL_InitSubSystem: notes the signals' actions that SDL may replace.
void quit_signals_before_sdl_start();
// After it succeeded: where SDL took a signal, its handler is wrapped by ours.
void quit_signals_after_sdl_start(SDL_InitFlags started);
// After SDL_QuitSubSystem, with the subsystems still running: once events end, the
// signals get back their default action (SDL gives it back only to its own handler).
void quit_signals_after_sdl_end(SDL_InitFlags running);

}  // namespace zvb
