// SDL's subsystems under one lock (see sdl_subsystems.h).
#include "graphics/sdl_subsystems.h"

#include <mutex>

#include "graphics/quit_signals.h"

namespace zvb {

namespace {

std::mutex& subsystems_lock() {
    static std::mutex* lock = new std::mutex();  // used by the teardown at exit too
    return *lock;
}

}  // namespace

bool sdl_start_subsystems(SDL_InitFlags flags) {
    std::lock_guard<std::mutex> hold(subsystems_lock());
    quit_signals_before_sdl_start();
    if (!SDL_InitSubSystem(flags)) return false;
    quit_signals_after_sdl_start(flags);
    return true;
}

void sdl_end_subsystems(SDL_InitFlags flags) {
    std::lock_guard<std::mutex> hold(subsystems_lock());
    SDL_QuitSubSystem(flags);
    quit_signals_after_sdl_end(SDL_WasInit(0));
}

SDL_InitFlags sdl_running_subsystems(SDL_InitFlags flags) {
    std::lock_guard<std::mutex> hold(subsystems_lock());
    return SDL_WasInit(flags);
}

}  // namespace zvb
