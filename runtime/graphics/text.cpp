// Text in the window: the one current TrueType font (SETFONT, or the default font file
// "zvbasic_default.ttf" beside the executable, opened on demand), TEXT and GFX.TEXTSIZE.
// Every TEXT call renders its string afresh into a texture that it draws and destroys.
// A font file is read whole into memory, where SDL_ttf reads it while the font is open.
#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/builtin_api.h"
#include "graphics/asset_files.h"
#include "graphics/graphics_bodies.h"
#include "graphics/graphics_state.h"
#include "graphics/media_parts.h"
#include "graphics/executable_dir.h"
#include "graphics/frame_present.h"
#include "graphics/image_loading.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

TTF_Font* g_font = nullptr;
// The font file's bytes: SDL_ttf reads its glyphs from them while the font is open.
std::string& g_font_bytes = process_lifetime<std::string>();
bool g_ttf_initialised = false;
// The largest size the font library sets; a text drawn in it is bounded by TEXT.
constexpr double kLargestFontPoints = 65535;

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

// The pixels of the rendered text from `first` up to `last` (not included) on one axis,
// for a text drawn at `at` on a screen of `screen` pixels: what the screen shows of it
// (nothing at a place that is no number, which no conversion to int may see).
void shown_span(double at, int length, int screen, int& first, int& last) {
    if (std::isnan(at)) {
        first = last = 0;
        return;
    }
    first = static_cast<int>(std::clamp(std::floor(-at), 0.0, static_cast<double>(length)));
    last = static_cast<int>(std::clamp(std::ceil(screen - at), 0.0, static_cast<double>(length)));
}

// Draws what the screen shows of a rendered text, in pieces no larger than a texture may
// be: a long text is wider than any texture (16384 pixels is "i" 3,277 times at the
// default size), and the part off the screen is never drawn at all.
void draw_shown_part(SDL_Renderer* r, SDL_Surface* s, float x, float y, int side) {
    const GraphicsState& g = graphics_state();
    int left, right, top, bottom;
    shown_span(x, s->w, g.logical_width, left, right);
    shown_span(y, s->h, g.logical_height, top, bottom);
    const int bytes = SDL_BYTESPERPIXEL(s->format);
    for (int py = top; py < bottom; py += side)
        for (int px = left; px < right; px += side) {
            const int w = std::min(side, right - px), h = std::min(side, bottom - py);
            uint8_t* pixels = static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(py) * s->pitch +
                              static_cast<ptrdiff_t>(px) * bytes;
            SDL_Surface* piece = SDL_CreateSurfaceFrom(w, h, s->format, pixels, s->pitch);
            SDL_Texture* texture = piece ? SDL_CreateTextureFromSurface(r, piece) : nullptr;
            SDL_DestroySurface(piece);
            if (!texture) continue;
            const SDL_FRect box{x + static_cast<float>(px), y + static_cast<float>(py), static_cast<float>(w),
                                static_cast<float>(h)};
            SDL_RenderTexture(r, texture, nullptr, &box);
            give_back_texture(texture);
        }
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
    const double points = a.num(1);
    if (!(points > 0 && points <= kLargestFontPoints)) {
        close_font();  // as after any SETFONT that failed
        raise_media("SETFONT: size " + a.display(1) +
                    " is not a font size (a number of points above 0, at most 65535)");
    }
    const float size = static_cast<float>(points);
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
    SDL_Renderer* r = graphics_state().renderer;
    const TextureLimits limits = texture_limits(r);
    int w = 0, h = 0;
    if (TTF_GetStringSize(g_font, text.c_str(), 0, &w, &h) && int64_t{w} * h > limits.pixels)
        raise_media("TEXT: text of " + std::to_string(w) + " x " + std::to_string(h) + " pixels holds more than " +
                    std::to_string(limits.pixels) + " pixels");
    SDL_Surface* surface = TTF_RenderText_Blended(g_font, text.c_str(), 0, colour);
    if (!surface) raise_sdl_failure("TTF_RenderText");
    draw_shown_part(r, surface, x, y, static_cast<int>(limits.side));
    SDL_DestroySurface(surface);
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
