// SIGINT and SIGTERM while SDL's events run. SDL takes both signals (where their
// action is still the default one) and turns them into a quit event that its next event
// pump queues, so a program that reads its events closes its window on a `kill`. A
// program that does not would never end: one hung, or one that waits (SLEEP, INKEY$,
// WAITKEY$) and passes over the close. Here a signal that the program has not heard as
// a quit within a grace time (which starts again while it reads the events that came
// before the quit), or that comes again meanwhile, ends the process by the signal's
// default action, as it would without SDL, once standard output is flushed.
// Without a window nothing reads the quit event, and the default action comes at once.
// A handler that a host installs over ours stays installed, and the grace takes no
// signal of the host's (an alarm() it has pending stays as it was).
//
// Called by sdl_subsystems.cpp around SDL's starts and ends, under its lock, and by the
// places where a program hears a quit.
#pragma once

#include <SDL3/SDL.h>

#include <chrono>

namespace zvb {

// Before SDL_InitSubSystem: notes the signals' actions that SDL may replace.
void quit_signals_before_sdl_start();
// After it succeeded: where SDL took a signal, its handler is wrapped by ours.
void quit_signals_after_sdl_start(SDL_InitFlags started);
// After SDL_QuitSubSystem, with the subsystems still running: once events end, the
// signals get back their default action (SDL gives it back only to its own handler).
void quit_signals_after_sdl_end(SDL_InitFlags running);
// The program heard a quit: the window closed on it, GFX.POLLEVENT gave "QUIT", or the
// event pump handed it to a QUIT handler; or it answered by ending (the window's machine
// ended, the process exits). A quit a signal caused needs no grace any more.
// A drain that only queues the quit (a wait keeps it for the next SCREENFLIP, the key
// builtins read it as Escape) is no hearing: a program may pass over it for ever.
void quit_signal_heard();
// The program read an event that came before a close request it has still to read: it is
// on its way to hearing the quit, and the grace starts again.
void quit_signal_progress();
// INKEY$ or WAITKEY$ gave a close request as Escape: no hearing yet (a loop may pass over
// the key), but the grace starts again, and once the program then closes its window
// itself (GFX.CLOSE, END) or opens another (SCREEN), quit_signal_window_closed, it has
// answered the quit.
void quit_signal_read_as_escape();
void quit_signal_window_closed();

// Whether a quit that a signal asked for waits to be heard; and the grace time (2 s),
// which the tests of the delivery rules lengthen.
bool quit_signal_waiting();
void quit_signals_set_grace(std::chrono::milliseconds grace);

}  // namespace zvb
