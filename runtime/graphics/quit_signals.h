// SIGINT and SIGTERM while a window is open: the window's close (docs/graphics.md,
// "Ctrl+C and kill"). The runtime's handler of the ending signals (platform/
// ending_signals.h) asks here first; SDL installs no handler of its own. A signal taken
// here asks the window's next drain to queue a close request, which its readers read as
// they read the close button's; a signal that comes while the window's drains run no more
// (no window, a forked child), or again before the program heard the first, ends the
// program, once what it printed has gone out.
//
// A program has a grace time to hear the close, which starts again while it reads the
// events that came before it: a program that has not heard it within the grace (one that
// is hung, or only waits and passes over it) is ended by the signal. Which readings of
// the close are hearing it is the table of hearing (delivery_table.h); every reader of the
// window tells it here what it read (quit_signal_read).
//
// Called by sdl_subsystems.cpp around SDL's starts and ends, under its lock, by the
// window's drains, and by the places where a program reads a close.
#pragma once

#include <SDL3/SDL.h>

#include <chrono>

#include "graphics/delivery_table.h"

namespace zvb {

// The program read a close, or did something after one, as the table of hearing has it.
void quit_signal_read(CloseReading reading);

// Before SDL_InitSubSystem (SDL installs no signal handler: this one reads the signals),
// and after it succeeded.
void quit_signals_before_sdl_start();
void quit_signals_after_sdl_start(SDL_InitFlags started);
// After SDL_QuitSubSystem, with the subsystems still running.
void quit_signals_after_sdl_end(SDL_InitFlags running);

// The window's drains, before they read SDL's queue: the close a signal asked for goes
// into it, after what SDL already holds.
void quit_signals_queue_asked();

// Whether a quit that a signal asked for waits to be heard; and the grace time (2 s),
// which the tests of the delivery rules lengthen.
bool quit_signal_waiting();
void quit_signals_set_grace(std::chrono::milliseconds grace);

}  // namespace zvb
