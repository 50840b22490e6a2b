// The one window and its renderer, shared by every graphics builtin: the state, the
// thread it belongs to, the screen test that drawing builtins start with, the media
// teardown, the path rule for program-named files and the error forms of the media
// builtins.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace zvb {

struct GraphicsState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // a screen is open while this is set
    int32_t logical_width = 0;         // kept across teardowns
    int32_t logical_height = 0;
    float scale = 1.0f;
    bool video_initialised = false;    // SCREEN started SDL (and the teardown ends it)
    bool exit_handler_registered = false;
};

GraphicsState& graphics_state();
inline bool screen_is_open() { return graphics_state().renderer != nullptr; }

// ---- The window's thread. SDL wants its video and event calls on the thread that
// started video, so the window, with SDL's video, belongs to the thread whose SCREEN
// started it, until the teardown ends the video: at GFX.CLOSE or END, at the end of
// that thread, or when the machine whose SCREEN made the window is destroyed. The state
// of the window's families (window, drawing, input, images, turtle, game kit, GUI) is
// theirs alike: no other thread touches it while a window is open, and while none is,
// threads take turns under the window's lock.
enum class WindowThread : uint8_t {
    NONE,       // no window: SDL's video is not running
    HERE,       // the calling thread opened it
    ELSEWHERE,  // another thread did
};
// Names the calling thread to the runtime too (media_thread_token), so its end reaches
// the media.
WindowThread window_thread();

// A machine is being destroyed, on whatever thread: when its SCREEN made the window,
// the teardown runs, on this thread and under the window's lock.
void window_machine_ending(const void* vm);
// The thread of a media token ends (called on it): when it started the window's video,
// the teardown runs.
void window_thread_ending(uint64_t token);

// The calling thread goes back to its host: when it is the window's, the GL context
// it drew with is made current nowhere, so that the window may close on any thread
// (see window.cpp), and a teardown left to it runs.
void window_thread_leaving();
// On the window's thread, under the window's lock: runs the teardown that another
// thread left to it, if any.
void finish_teardown_left_here();

// Held by whatever uses the window's state. Taken before the sound lock and SDL's
// subsystem lock, never inside them.
std::recursive_mutex& window_lock();

// Runs `work` on the window's state under the window's lock, unless another thread has
// the window open: then gives `elsewhere()` and leaves the window alone. On the
// window's thread a teardown left to it runs first.
template <typename Work, typename Elsewhere>
auto with_window_state(Work work, Elsewhere elsewhere) -> decltype(work()) {
    if (window_thread() == WindowThread::ELSEWHERE) return elsewhere();
    std::lock_guard<std::recursive_mutex> hold(window_lock());
    // Another thread's SCREEN may have run while this one waited.
    if (window_thread() == WindowThread::ELSEWHERE) return elsewhere();
    finish_teardown_left_here();
    return work();
}

// Raises code 99 "NAME: no screen (call SCREEN first)" when no screen is open.
void require_screen(const char* name);

// Media errors: code 99, line 0.
[[noreturn]] void raise_media(const std::string& text);
// "CALL failed: " and SDL's error text.
[[noreturn]] void raise_sdl_failure(const char* call);

// The path under which a program-named file is opened: unchanged when absolute or
// present relative to the current directory, else under the program base directory
// when it exists there, else unchanged.
std::string resolve_asset_path(std::string_view path);

// Releases all media state in its fixed order; safe at any time, any number of times.
void graphics_shutdown();

}  // namespace zvb
