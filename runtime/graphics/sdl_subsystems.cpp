// SDL's subsystems under one lock (see sdl_subsystems.h).
#include "graphics/sdl_subsystems.h"

#include <mutex>

namespace zvb {

namespace {

std::mutex& subsystems_lock() {
    static std::mutex* lock = new std::mutex();  // used by the teardown at exit too
    return *lock;
}

}  // namespace

// SDL's event subsystem, when it starts, turns SIGINT and SIGTERM into a quit event for
// the window to close. Started for sound alone there is no window and nothing reads
// that event, so Ctrl-C would no longer end the program: sound leaves the signals to
// the program. (With a window first, they stay SDL's, and reach the program as the
// window's close.)
bool sdl_start_subsystems(SDL_InitFlags flags) {
    std::lock_guard<std::mutex> hold(subsystems_lock());
    const bool windowless = (flags & SDL_INIT_VIDEO) == 0;
    if (windowless) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const bool started = SDL_InitSubSystem(flags);
    if (windowless) SDL_ResetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
    return started;
}

void sdl_end_subsystems(SDL_InitFlags flags) {
    std::lock_guard<std::mutex> hold(subsystems_lock());
    SDL_QuitSubSystem(flags);
}

SDL_InitFlags sdl_running_subsystems(SDL_InitFlags flags) {
    std::lock_guard<std::mutex> hold(subsystems_lock());
    return SDL_WasInit(flags);
}

}  // namespace zvb
