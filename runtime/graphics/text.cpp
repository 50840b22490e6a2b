// Text in the window: the one current TrueType font (SETFONT, or the default font file
// "zvbasic_default.ttf" beside the executable, opened on demand), TEXT and GFX.TEXTSIZE.
// Every TEXT call renders its string afresh into a texture that it draws and destroys.
// A font file is read whole into memory, where SDL_ttf reads it while the font is open.
#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <filesystem>
#include <string>

#include "engine/builtin_api.h"
#include "graphics/asset_files.h"
#include "graphics/graphics_bodies.h"
#include "graphics/graphics_state.h"
#include "graphics/media_parts.h"
#include "graphics/executable_dir.h"
#include "graphics/frame_present.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

TTF_Font* g_font = nullptr;
// The font file's bytes: SDL_ttf reads its glyphs from them while the font is open.
std::string& g_font_bytes = process_lifetime<std::string>();
bool g_ttf_initialised = false;

bool start_font_library() {
    if (g_ttf_initialised) return true;
    if (!TTF_Init()) return false;
    g_ttf_initialised = true;
    return true;
}

void close_font() {
    if (g_font) TTF_CloseFont(g_font);
    g_font = nullptr;
    g_font_bytes = std::string();
}

// Makes the font file the current font; false with SDL's error text (no font then).
bool open_font(const std::string& path, float size) {
    close_font();
    SDL_IOStream* io = read_asset_file(path, kFontFileLimit, g_font_bytes) ? asset_stream(g_font_bytes) : nullptr;
    g_font = io ? TTF_OpenFontIO(io, true, size) : nullptr;
    if (!g_font) g_font_bytes = std::string();
    return g_font != nullptr;
}

}  // namespace

void load_default_font(float size) {
    if (g_font) return;
    const std::string dir = executable_dir();
    if (dir.empty()) return;
    const std::string path = dir + "/zvbasic_default.ttf";
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)) || ec) return;
    if (!start_font_library()) return;
    open_font(path, size);
}

void close_font_library() {
    close_font();
    if (g_ttf_initialised) {
        TTF_Quit();
        g_ttf_initialised = false;
    }
}

const WindowClient& font_window_client() {
    static const WindowClient client = [] {
        WindowClient c;
        c.renderer_created = [](SDL_Window*, SDL_Renderer*, float) { load_default_font(18.0f); };
        c.teardown = close_font_library;
        return c;
    }();
    return client;
}

Value setfont_body(VM&, Args a) {
    const std::string path = resolve_asset_path(a.str(0));
    const float size = static_cast<float>(a.num(1));
    if (!start_font_library()) raise_sdl_failure("TTF_Init");
    if (!open_font(path, size)) raise_sdl_failure("TTF_OpenFont");
    return Value();
}

Value text_body(VM&, Args a) {
    require_screen("TEXT");
    if (!g_font) load_default_font(18.0f);
    if (!g_font) raise_media("TEXT: no font loaded (call SETFONT first)");
    const float x = static_cast<float>(a.num(0)), y = static_cast<float>(a.num(1));
    const std::string text = a.display(2);
    if (text.empty()) return Value();
    const Rgba& base = current_draw_color();
    SDL_Color colour{base.r, base.g, base.b, 255};
    if (a.size() == 6) colour = SDL_Color{colour_byte(a[3]), colour_byte(a[4]), colour_byte(a[5]), 255};
    SDL_Surface* surface = TTF_RenderText_Blended(g_font, text.c_str(), 0, colour);
    if (!surface) raise_sdl_failure("TTF_RenderText");
    SDL_Renderer* r = graphics_state().renderer;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(r, surface);
    const SDL_FRect box{x, y, static_cast<float>(surface->w), static_cast<float>(surface->h)};
    SDL_DestroySurface(surface);
    if (texture) {
        SDL_RenderTexture(r, texture, nullptr, &box);
        give_back_texture(texture);
    }
    return Value();
}

Value textsize_body(VM&, Args a) {
    if (!g_font) raise_media("GFX.TEXTSIZE: no font (call SETFONT first)");
    const std::string text = a.display(0);
    int w = 0, h = 0;
    TTF_GetStringSize(g_font, text.c_str(), 0, &w, &h);
    return value_new_array({value_from_int64(w), value_from_int64(h)});
}

}  // namespace zvb
