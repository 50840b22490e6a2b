// Bulk drawing and effects: PLOTRAW (a small bitmap of pixel rows), GFX.PLOT_POINTS
// (many points in one call), GFX.PLOT_POINTS_TEX (a whole-screen bitmap of points
// through one streaming texture), GFX.HSV_RGB and the blocking GFX.FADE.
#include <SDL3/SDL.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/builtin_api.h"
#include "graphics/frame_present.h"
#include "graphics/graphics_bodies.h"
#include "graphics/graphics_state.h"
#include "graphics/media_parts.h"
#include "graphics/raster.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

// The streaming texture is made at the logical screen's size and the size is kept beside it, so a
// later call made at another size sees the mismatch and makes it again; both sizes read 0 while
// there is no texture.
SDL_Texture* g_points_texture = nullptr;
int32_t g_points_w = 0, g_points_h = 0;
// 0xAABBGGRR, the texture's ABGR8888
std::vector<uint32_t>& g_points_pixels = process_lifetime<std::vector<uint32_t>>();

// The alpha byte sits in the top 8 bits of the texture's layout, so ORing this in makes any colour
// fully opaque.
constexpr uint32_t kOpaque = 0xFF000000u;

// Red goes in the low byte, then green, then blue, then alpha; for example, r 0x12, g 0x34, b 0x56
// packs to 0xFF563412.
uint32_t abgr(uint8_t r, uint8_t g, uint8_t b) {
    return kOpaque | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(g) << 8 | r;
}

// A position as a pixel index; NaN and positions beyond 32 bits are off every screen.
bool pixel_index(const Value& v, int32_t limit, int32_t& out) {
    // The test is written so that NaN fails it, and the range is checked before the cast, so the
    // cast never overflows.
    const double d = value_to_double(v);
    // A value between -1 and 0 truncates towards zero and lands on pixel 0; with limit 320, 319.9
    // gives 319 and 320 is refused.
    if (!(d > -1.0 && d < static_cast<double>(limit))) return false;
    out = static_cast<int32_t>(d);
    return true;
}

}  // namespace

// Resetting the size to 0 makes the next GFX.PLOT_POINTS_TEX create the texture again; the pixel
// buffer is kept for reuse.
void destroy_points_texture() {
    if (g_points_texture) SDL_DestroyTexture(g_points_texture);
    g_points_texture = nullptr;
    g_points_w = g_points_h = 0;
}

// Swapping with an empty vector gives the buffer's memory back, which clear() would not do.
void release_points_pixels() { std::vector<uint32_t>().swap(g_points_pixels); }

// The client is built once, on the first call; when the renderer goes it drops only the texture,
// while the teardown frees the pixels as well.
const WindowClient& points_window_client() {
    static const WindowClient client = [] {
        WindowClient c;
        c.renderer_destroying = destroy_points_texture;
        c.teardown = [] {
            destroy_points_texture();
            release_points_pixels();
        };
        return c;
    }();
    return client;
}

// Each pixel of the bitmap is a point, or scaled the box RECT fills with the same numbers,
// gathered by colour as the shapes are: a square of 1E9 shows the part of it on the
// screen, and every renderer and window scale lights the same pixels.
Value plotraw_body(VM&, Args a) {
    require_screen("PLOTRAW");
    const double x = value_to_double(a[0]), y = value_to_double(a[1]);
    const double sx = a.has(3) ? value_to_double(a[3]) : 1.0;
    // A single scale gives square cells, because the height scale defaults to the width scale.
    const double sy = a.has(4) ? value_to_double(a[4]) : sx;
    const std::vector<Value>& rows = a.items(2);
    ShapePixels& pixels = ShapePixels::start();
    for (size_t ri = 0; ri < rows.size(); ++ri) {
        // A row that is not an array is skipped, but its index still counts, so later rows keep
        // their vertical place.
        if (rows[ri].type != ValueType::ARRAY) continue;
        const std::vector<Value>& row = value_as_array(rows[ri])->items;
        for (size_t ci = 0; ci < row.size(); ++ci) {
            const Value& e = row[ci];
            Rgba c{};
            if (e.type == ValueType::ARRAY) {
                if (!read_colour_row(e, c)) continue;
            } else if (e.type != ValueType::NONE && static_cast<int>(e.type) <= static_cast<int>(ValueType::FLOAT64)) {
                // A numeric pixel of 0 is left unplotted; black can still be drawn by giving it as
                // a colour row.
                const int64_t v = value_to_int64(e);
                if (v == 0) continue;
                // A number is read as 0xRRGGBB; for example, 0xFF8000 gives red 255, green 128,
                // blue 0.
                c = Rgba{static_cast<uint8_t>(v >> 16 & 255), static_cast<uint8_t>(v >> 8 & 255),
                         static_cast<uint8_t>(v & 255), 255};
            } else {
                continue;
            }
            pixels.opaque_colour(c.r, c.g, c.b);
            const double px = static_cast<double>(ci), py = static_cast<double>(ri);
            // At an exact scale of 1 each pixel is a single point; otherwise it is a filled sx by
            // sy box at x plus column times sx.
            if (sx == 1.0 && sy == 1.0)
                raster_point(pixels, x + px, y + py);
            else
                raster_rect(pixels, x + px * sx, y + py * sy, sx, sy, true);
        }
    }
    pixels.draw();
    // The per-pixel colours have been set for the bitmap, so the program's draw colour is given
    // back to the renderer afterwards.
    restore_draw_color();
    return Value();
}

Value plot_points_body(VM&, Args a) {
    require_screen("GFX.PLOT_POINTS");
    if (a[0].type != ValueType::ARRAY || a[1].type != ValueType::ARRAY)
        raise_media("GFX.PLOT_POINTS: xs and ys must be arrays");
    const std::vector<Value>& xs = a.items(0);
    const std::vector<Value>& ys = a.items(1);
    // Points pair xs and ys by index, and the extra entries of the longer array are ignored.
    const size_t n = std::min(xs.size(), ys.size());
    if (n == 0) return Value();
    ShapePixels& px = ShapePixels::start();
    const auto point = [&](size_t i) { raster_point(px, value_to_double(xs[i]), value_to_double(ys[i])); };
    // Without a colour array no colour is set per point.
    if (!a.has(2) || a[2].type != ValueType::ARRAY) {
        for (size_t i = 0; i < n; ++i) point(i);
        px.draw();
        return Value();
    }
    const std::vector<Value>& colours = a.items(2);
    const auto colour = [&](size_t i, const Rgba& c) {
        px.opaque_colour(c.r, c.g, c.b);
        point(i);
    };
    // Three plain values make one colour that is used for every point.
    if (colours.size() == 3 && colours[0].type != ValueType::ARRAY) {
        const Rgba one{colour_byte(colours[0]), colour_byte(colours[1]), colour_byte(colours[2]), 255};
        for (size_t i = 0; i < n; ++i) colour(i, one);
    } else if (colours.size() >= 3 * n) {
        for (size_t i = 0; i < n; ++i)
            colour(i, Rgba{colour_byte(colours[3 * i]), colour_byte(colours[3 * i + 1]), colour_byte(colours[3 * i + 2]),
                           255});
    } else {
        // Otherwise colour rows are read in turn, cycling when there are fewer rows than points,
        // starting from the draw colour made opaque.
        const Rgba& base = current_draw_color();
        Rgba c{base.r, base.g, base.b, 255};
        for (size_t i = 0; i < n; ++i) {
            if (!colours.empty()) read_colour_row(colours[i % colours.size()], c);
            colour(i, c);
        }
    }
    px.draw();
    restore_draw_color();
    return Value();
}

Value plot_points_tex_body(VM&, Args a) {
    require_screen("GFX.PLOT_POINTS_TEX");
    const GraphicsState& gs = graphics_state();
    const int32_t w = gs.logical_width, h = gs.logical_height;
    if (w < 1 || h < 1) return Value();
    // The texture is made again only when it is missing or the logical size has changed.
    if (!g_points_texture || g_points_w != w || g_points_h != h) {
        destroy_points_texture();
        g_points_texture = SDL_CreateTexture(gs.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!g_points_texture) raise_media(std::string("PLOT_POINTS_TEX: SDL_CreateTexture failed: ") + SDL_GetError());
        SDL_SetTextureScaleMode(g_points_texture, SDL_SCALEMODE_NEAREST);  // whole pixels, as images are drawn
        g_points_w = w;
        g_points_h = h;
        g_points_pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    }
    // With no readable background row, the background is opaque black.
    uint32_t background = kOpaque;
    if (a.has(3) && a[3].type == ValueType::ARRAY) {
        Rgba c{};
        if (read_colour_row(a[3], c)) background = abgr(c.r, c.g, c.b);
    }
    // The whole buffer is refilled on every call, so the points of earlier calls do not carry
    // over.
    std::fill(g_points_pixels.begin(), g_points_pixels.end(), background);
    if (a[0].type != ValueType::ARRAY || a[1].type != ValueType::ARRAY || a[2].type != ValueType::ARRAY)
        raise_media("PLOT_POINTS_TEX: xs/ys/rgb must be arrays");
    const std::vector<Value>& xs = a.items(0);
    const std::vector<Value>& ys = a.items(1);
    const std::vector<Value>& rgb = a.items(2);
    const size_t n = std::min(xs.size(), ys.size());
    for (size_t j = 0; j < n; ++j) {
        int32_t px = 0, py = 0;
        if (!pixel_index(xs[j], w, px) || !pixel_index(ys[j], h, py)) continue;
        // Once rgb has no full triple for point j, no later point has one either, so the loop
        // stops; with 6 values, the third point ends it.
        if (rgb.size() < 3 * j + 3) break;
        // A later point at the same pixel overwrites an earlier one.
        g_points_pixels[static_cast<size_t>(py) * static_cast<size_t>(w) + static_cast<size_t>(px)] =
            abgr(colour_byte(rgb[3 * j]), colour_byte(rgb[3 * j + 1]), colour_byte(rgb[3 * j + 2]));
    }
    SDL_UpdateTexture(g_points_texture, nullptr, g_points_pixels.data(), w * 4);
    // With null rectangles the bitmap is stretched over the whole render target.
    SDL_RenderTexture(gs.renderer, g_points_texture, nullptr, nullptr);
    return Value();
}

// A hue that is not a finite number counts as 0.
Value hsv_rgb_body(VM&, Args a) {
    double h = a.num(0);
    if (!std::isfinite(h)) h = 0;
    // The hue wraps into [0, 360); for example, -30 gives -30 + 360 = 330.
    h -= std::floor(h / 360.0) * 360.0;
    auto unit = [](double v) { return v > 0 ? (v < 1 ? v : 1.0) : 0.0; };  // NaN gives 0
    const double s = unit(a.num(1)), v = unit(a.num(2));
    // For example, hue 90 with s and v both 1 gives c 1, m6 1.5, x 0.5 and m 0.
    const double c = v * s, m6 = h / 60.0, x = c * (1 - std::fabs(std::fmod(m6, 2.0) - 1)), m = v - c;
    // These starting values stand for the last sixth of the hue circle (m6 of 5 or more).
    double r = c, g = 0, b = x;
    if (m6 < 1) r = c, g = x, b = 0;
    else if (m6 < 2) r = x, g = c, b = 0;
    else if (m6 < 3) r = 0, g = c, b = x;
    else if (m6 < 4) r = 0, g = x, b = c;
    else if (m6 < 5) r = x, g = 0, b = c;
    // Components are truncated, not rounded: hue 90 gives [127, 255, 0], because 0.5 × 255 = 127.5
    // becomes 127.
    auto byte = [m](double comp) { return value_from_int64(static_cast<int64_t>((m + comp) * 255)); };
    return value_new_array({byte(r), byte(g), byte(b)});
}

Value fade_body(VM&, Args a) {
    require_screen("GFX.FADE");
    const GraphicsState& gs = graphics_state();
    SDL_Renderer* r = gs.renderer;
    // Fading in takes the overlay from full colour down to clear; fading out takes it from clear
    // up to full.
    const bool fade_in = static_cast<int32_t>(a.integer(0)) != 0;
    float duration = static_cast<float>(a.num(1));
    // A duration that is zero, negative or NaN becomes 0.01 seconds, so the fade ends after about
    // one frame.
    if (!(duration > 0)) duration = 0.01f;
    const uint8_t cr = a.has(2) ? colour_byte(a[2]) : 0, cg = a.has(3) ? colour_byte(a[3]) : 0,
                  cb = a.has(4) ? colour_byte(a[4]) : 0;
    SDL_Texture* snapshot = nullptr;
    // Each step redraws this snapshot under the overlay, so the overlay's alpha does not build up
    // from frame to frame; if the read fails, the overlay is drawn without the snapshot.
    if (SDL_Surface* frame = opaque_pixels(SDL_RenderReadPixels(r, nullptr))) {
        snapshot = SDL_CreateTextureFromSurface(r, frame);
        SDL_DestroySurface(frame);
    }
    const Uint64 start = SDL_GetTicks();
    const SDL_FRect all{0, 0, static_cast<float>(gs.logical_width), static_cast<float>(gs.logical_height)};
    for (;;) {
        // t is the fraction of the duration that has passed; with 0.5 seconds, after 250 ms t is
        // 0.5 and the overlay's alpha is 127.
        float t = static_cast<float>(SDL_GetTicks() - start) * (0.001f / duration);
        if (t > 1) t = 1;
        const float level = fade_in ? 1 - t : t;
        if (snapshot) SDL_RenderTexture(r, snapshot, nullptr, nullptr);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(r, cr, cg, cb, static_cast<uint8_t>(level * 255));
        SDL_RenderFillRect(r, &all);
        present_frame(r);
        // The frame at t = 1 is always presented before the loop ends, so the final state is
        // shown.
        if (t >= 1) break;
        SDL_Delay(16);
    }
    if (snapshot) SDL_DestroyTexture(snapshot);
    restore_draw_color();
    return Value();
}

}  // namespace zvb
