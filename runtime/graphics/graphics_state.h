// The one window and its renderer, shared by every graphics builtin: the state, the
// screen test that drawing builtins start with, the media teardown, the path rule for
// program-named files and the error forms of the media builtins.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace zvb {

struct VM;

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

// Registers the graphics builtins on a machine and installs the window services the
// engine and the console builtins use.
void register_graphics_builtins(VM& vm);

}  // namespace zvb
