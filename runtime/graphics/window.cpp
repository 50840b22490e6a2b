// The window, its renderer and the frame cycle: SCREEN, SCREENFLIP, the logical size,
// full-screen switching, the GFX clock and sleep, and the one media teardown.
//
// On X11 the teardown leaves one connection of its own to the display until the next
// screen's driver is up (platform/display_hold.h), so closing and opening a screen at
// once never meets an X server that is resetting.
//
// All of it is process-wide and used from the machine's thread. A re-opened screen
// replaces window and renderer; textures of the old renderer die with it, and the
// image table forgets them at that moment so none of them reaches SDL again.
#include <SDL3/SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/builtin_api.h"
#include "engine/media_services.h"
#include "frontend/module_resolver.h"
#include "game2d/game2d.h"
#include "graphics/graphics_bodies.h"
#include "graphics/graphics_state.h"
#include "graphics/media_parts.h"
#include "gui/gui.h"
#include "platform/display_hold.h"
#include "sound/sound_builtins.h"

namespace zvb {

namespace {

GraphicsState g_state;

constexpr SDL_InitFlags kVideoAndEvents = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
// Room left for the desktop's frame and bars when the asked size does not fit.
constexpr int kDisplayMarginX = 40;
constexpr int kDisplayMarginY = 80;

// Any failure of the status query counts as absent.
bool path_exists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec) && !ec;
}

void destroy_window_and_renderer() {
    GraphicsState& g = g_state;
    if (g.renderer) {
        image_table_forget_textures();
        game2d_renderer_destroying();
        SDL_DestroyRenderer(g.renderer);
        g.renderer = nullptr;
    }
    if (g.window) {
        SDL_DestroyWindow(g.window);
        g.window = nullptr;
    }
}

void shutdown_at_exit() {
    graphics_shutdown();
    release_x_display();
}

}  // namespace

GraphicsState& graphics_state() { return g_state; }

void raise_media(const std::string& text) { throw zvError(kErrRuntime, text, 0); }

void raise_sdl_failure(const char* call) { raise_media(std::string(call) + " failed: " + SDL_GetError()); }

void require_screen(const char* name) {
    if (!screen_is_open()) raise_media(std::string(name) + ": no screen (call SCREEN first)");
}

std::string resolve_asset_path(std::string_view path) {
    const std::filesystem::path p{std::string(path)};
    if (p.is_absolute() || path_exists(p)) return std::string(path);
    const std::string base(program_base_dir);
    if (!base.empty()) {
        const std::filesystem::path joined = std::filesystem::path(base) / p;
        if (path_exists(joined)) return joined.string();
    }
    return std::string(path);
}

void graphics_shutdown() {
    GraphicsState& g = g_state;
    image_table_clear();
    game2d_shutdown();
    close_font_library();
    audio_mixer_close();
    gui_shutdown();
    destroy_points_texture();
    release_points_pixels();
    destroy_window_and_renderer();
    if (g.video_initialised) {
        destroy_audio_stream();
        // A screen opened next must find the X server as it is now, not resetting.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && std::strcmp(driver, "x11") == 0) hold_x_display();
        SDL_Quit();
        g.video_initialised = false;
    }
}

Value screen_body(VM&, Args a) {
    GraphicsState& g = g_state;
    const int32_t width = static_cast<int32_t>(a.integer(0));
    const int32_t height = static_cast<int32_t>(a.integer(1));
    const std::string title = a.size() >= 3 && a[2].type == ValueType::STRING ? std::string(a.str(2)) : "zvBasic";
    const float scale = a.size() == 4 ? static_cast<float>(a.num(3)) : 1.0f;

    destroy_points_texture();
    gui_shutdown();
    destroy_window_and_renderer();
    if (!g.video_initialised) {
        if (!SDL_Init(kVideoAndEvents)) raise_sdl_failure("SDL_Init");
        g.video_initialised = true;
        release_x_display();
    }
    g.logical_width = width;
    g.logical_height = height;
    g.scale = scale;

    int window_w = static_cast<int>(static_cast<float>(width) * scale);
    int window_h = static_cast<int>(static_cast<float>(height) * scale);
    if (const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(SDL_GetPrimaryDisplay())) {
        if (window_w > mode->w) window_w = mode->w - kDisplayMarginX;
        if (window_h > mode->h) window_h = mode->h - kDisplayMarginY;
    }
    g.window = SDL_CreateWindow(title.c_str(), window_w, window_h, SDL_WINDOW_RESIZABLE);
    if (!g.window) raise_sdl_failure("SDL_CreateWindow");
    g.renderer = SDL_CreateRenderer(g.window, nullptr);
    if (!g.renderer) raise_sdl_failure("SDL_CreateRenderer");
    SDL_SetRenderLogicalPresentation(g.renderer, width, height, SDL_LOGICAL_PRESENTATION_LETTERBOX);
    SDL_SetRenderDrawColor(g.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g.renderer);
    SDL_RenderPresent(g.renderer);
    SDL_RaiseWindow(g.window);
    game2d_renderer_created(g.renderer);
    load_default_font(18.0f);
    gui_init(g.window, g.renderer, scale);
    if (!g.exit_handler_registered) {
        std::atexit(shutdown_at_exit);
        g.exit_handler_registered = true;
    }
    return Value();
}

Value screen_size_body(VM&, Args a) {
    const bool width = a.name()[6] == 'W';  // SCREENWIDTH or SCREENHEIGHT
    return value_from_int64(width ? g_state.logical_width : g_state.logical_height);
}

Value screenflip_body(VM&, Args) {
    require_screen("SCREENFLIP");
    gui_render(g_state.renderer);
    SDL_RenderPresent(g_state.renderer);
    gui_new_frame();
    drain_events(DrainForm::SCREENFLIP);
    return Value();
}

Value toggle_fullscreen_body(VM&, Args) {
    require_screen("TOGGLE_FULLSCREEN");
    GraphicsState& g = g_state;
    const bool full = (SDL_GetWindowFlags(g.window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(g.window, !full);
    SDL_SyncWindow(g.window);
    SDL_SetRenderLogicalPresentation(g.renderer, g.logical_width, g.logical_height,
                                     SDL_LOGICAL_PRESENTATION_LETTERBOX);
    return Value();
}

// A negative count sleeps not at all (it would reach SDL as weeks).
Value delay_body(VM&, Args a) {
    const int64_t ms = a.integer(0);
    if (ms > 0) SDL_Delay(static_cast<Uint32>(ms > UINT32_MAX ? UINT32_MAX : ms));
    return Value();
}

Value ticks_body(VM&, Args) { return value_from_int64(static_cast<int64_t>(SDL_GetTicks())); }

Value close_body(VM&, Args) {
    graphics_shutdown();
    return Value();
}

}  // namespace zvb
