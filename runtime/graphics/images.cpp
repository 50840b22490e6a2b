// Images: the process-wide table of textures by id (shared with the sprites), and the
// builtins that load, capture, draw, free, save and key out images, and save
// screenshots. Files are written as PNG whatever their name's extension. Captures and
// screenshots hold the logical screen, one pixel per logical pixel, whatever the
// window's scale; rectangles of the frame are given in logical pixels. They hold the
// opaque picture the window shows, on every renderer: an OpenGL frame has an alpha
// channel, where a translucent draw colour leaves its alpha, which no window shows.
//
// Ids count up from 1 and are never given out twice. A texture belongs to the
// renderer that made it: when SCREEN replaces the renderer, every entry forgets its
// texture (the renderer took it along) and keeps its id; such an entry draws nothing
// and never reaches SDL again.
#include <SDL3/SDL.h>
#include <SDL3_image/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/builtin_api.h"
#include "graphics/asset_files.h"
#include "graphics/png_files.h"
#include "graphics/graphics_bodies.h"
#include "graphics/graphics_state.h"
#include "graphics/image_loading.h"
#include "graphics/media_parts.h"
#include "graphics/texture_drawing.h"
#include "graphics/window_clients.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

std::unordered_map<int32_t, ImageEntry>& g_images = process_lifetime<std::unordered_map<int32_t, ImageEntry>>();
int32_t g_next_image_id = 1;

int32_t id_arg(Args& a, size_t i) { return static_cast<int32_t>(a.integer(i)); }
// A pixel position or size, held within 32 bits rather than wrapped: a rectangle larger
// than any screen is cut to the screen.
int32_t pixel_arg(Args& a, size_t i) {
    const double v = a.num(i);
    return std::isnan(v) ? 0 : static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// A tolerance beyond the colour range matches like the range's end.
int tolerance_arg(Args& a, size_t i) {
    const double t = a.num(i);
    return std::isnan(t) ? -1 : static_cast<int>(std::clamp(std::trunc(t), -1.0, 256.0));
}

// The image of an id argument; raises "NAME: invalid image id" for an unknown id.
ImageEntry& find_or_raise(Args& a) {
    ImageEntry* e = image_table_find(id_arg(a, 0));
    if (!e) raise_media(std::string(a.name()) + ": invalid image id");
    return *e;
}

// A texture that can be drawn from, or null for one that died with an old renderer.
SDL_Texture* drawable(Args& a) { return find_or_raise(a).texture; }

// Saving or keying out needs the pixels, which a dead texture no longer has.
SDL_Texture* live_or_raise(Args& a) {
    SDL_Texture* t = find_or_raise(a).texture;
    if (!t) raise_media(std::string(a.name()) + ": invalid image id");
    return t;
}

// The rectangle an image is drawn into: from argument `first` on x, y (0 unless given),
// width and height (the image's own unless given, each on its own).
ScreenArea destination(Args& a, SDL_Texture* t, size_t first) {
    float w = 0, h = 0;
    SDL_GetTextureSize(t, &w, &h);
    return ScreenArea{a.num(first), a.num_or(first + 1, 0.0), a.num_or(first + 2, w), a.num_or(first + 3, h)};
}

// The way a texture is drawn (blending, modulation, sampling), set aside while it is
// copied as it is and put back afterwards.
struct DrawSettings {
    SDL_BlendMode blend;
    Uint8 r, g, b, a;
    SDL_ScaleMode scale;
    static DrawSettings of(SDL_Texture* t) {
        DrawSettings s{SDL_BLENDMODE_BLEND, 255, 255, 255, 255, SDL_SCALEMODE_NEAREST};
        SDL_GetTextureBlendMode(t, &s.blend);
        SDL_GetTextureColorMod(t, &s.r, &s.g, &s.b);
        SDL_GetTextureAlphaMod(t, &s.a);
        SDL_GetTextureScaleMode(t, &s.scale);
        return s;
    }
    void apply(SDL_Texture* t) const {
        SDL_SetTextureBlendMode(t, blend);
        SDL_SetTextureColorMod(t, r, g, b);
        SDL_SetTextureAlphaMod(t, a);
        SDL_SetTextureScaleMode(t, scale);
    }
};

// Copies a texture onto a new target texture of its pixel size and reads the pixels
// back, each exactly as the texture holds it: the copy blends nothing (blended over
// transparent black, a translucent pixel's colour would come back multiplied by its
// alpha) and modulates nothing (a sprite leaves its alpha on its texture). The render
// target is the one before, the draw colour is left transparent black. Null when the
// target could not be made (`made` false) or the read-back failed.
SDL_Surface* read_texture_pixels(SDL_Texture* texture, bool& made) {
    SDL_Renderer* r = graphics_state().renderer;
    float fw = 0, fh = 0;
    SDL_GetTextureSize(texture, &fw, &fh);
    SDL_Texture* target = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET,
                                            static_cast<int>(fw), static_cast<int>(fh));
    made = target != nullptr;
    if (!target) return nullptr;
    SDL_Texture* previous = SDL_GetRenderTarget(r);
    SDL_SetRenderTarget(r, target);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
    SDL_RenderClear(r);
    const DrawSettings drawn = DrawSettings::of(texture);
    DrawSettings{SDL_BLENDMODE_NONE, 255, 255, 255, 255, SDL_SCALEMODE_NEAREST}.apply(texture);
    SDL_RenderTexture(r, texture, nullptr, nullptr);
    SDL_Surface* pixels = SDL_RenderReadPixels(r, nullptr);
    drawn.apply(texture);
    SDL_SetRenderTarget(r, previous);
    SDL_DestroyTexture(target);
    if (pixels && pixels->format != SDL_PIXELFORMAT_ABGR8888) {
        SDL_Surface* converted = SDL_ConvertSurface(pixels, SDL_PIXELFORMAT_ABGR8888);
        SDL_DestroySurface(pixels);
        pixels = converted;
    }
    return pixels;
}

// The pixel of a target m pixels long that shows the centre of logical pixel i of n.
int target_pixel(int i, int n, int m) {
    const int64_t at = (2 * static_cast<int64_t>(i) + 1) * m / (2 * static_cast<int64_t>(n));
    return static_cast<int>(std::min<int64_t>(at, m - 1));
}

// Writes the surface as a PNG file, whatever the name's extension, and frees it;
// raises "NAME: " and SDL's error text when that fails.
void save_png(SDL_Surface* pixels, const std::string& path, const char* name) {
    const bool saved = save_png_file(pixels, path);
    SDL_DestroySurface(pixels);
    if (!saved) raise_media(std::string(name) + ": " + SDL_GetError());
}

// Clears the alpha of the border-connected pixels within `tolerance` of the key colour.
void flood_transparent(SDL_Surface* s, int key_r, int key_g, int key_b, int tolerance) {
    const int w = s->w, h = s->h;
    auto px = [&](int x, int y) { return static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4; };
    std::vector<bool> visited(static_cast<size_t>(w) * static_cast<size_t>(h), false);
    std::vector<std::pair<int, int>> stack;
    stack.insert(stack.end(), {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}});
    for (int x = 0; x < w; x += 4) stack.insert(stack.end(), {{x, 0}, {x, h - 1}});
    for (int y = 0; y < h; y += 4) stack.insert(stack.end(), {{0, y}, {w - 1, y}});
    auto near = [tolerance](int a, int b) { return (a > b ? a - b : b - a) <= tolerance; };
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
        if (visited[at]) continue;
        uint8_t* p = px(x, y);
        if (!near(p[0], key_r) || !near(p[1], key_g) || !near(p[2], key_b)) continue;
        visited[at] = true;
        p[3] = 0;
        stack.insert(stack.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
    }
}

}  // namespace

SDL_Surface* opaque_pixels(SDL_Surface* pixels) {
    if (!pixels || !SDL_ISPIXELFORMAT_ALPHA(pixels->format)) return pixels;
    // A copy that drops the alpha, blending nothing.
    SDL_Surface* shown = SDL_ConvertSurface(pixels, SDL_PIXELFORMAT_XRGB8888);
    SDL_DestroySurface(pixels);
    return shown;
}

SDL_FRect drawn_part(SDL_Renderer* r, const SDL_FRect& part) {
    // A sampled position is off by far less than this (a renderer places edges to 1/256
    // of a pixel, and a float holds a position within 1/1000 of a texel of the largest
    // texture), while at whole scales up to 32 every sample lies further than this from
    // the edges of the pixel it takes, which an inset this small therefore never changes.
    constexpr float kInset = 1.0f / 64;
    // The software renderer cuts the part at whole pixels (it keeps the rectangle in
    // integers, so an inset part would lose a row and a column) and reads nothing outside.
    const char* name = SDL_GetRendererName(r);
    if (name && std::strcmp(name, SDL_SOFTWARE_RENDERER) == 0) return part;
    SDL_FRect inside = part;
    if (part.w > 2 * kInset) {
        inside.x += kInset;
        inside.w -= 2 * kInset;
    }
    if (part.h > 2 * kInset) {
        inside.y += kInset;
        inside.h -= 2 * kInset;
    }
    return inside;
}

SDL_Surface* read_frame_pixels(const SDL_Rect* area) {
    const GraphicsState& g = graphics_state();
    const SDL_Rect frame{0, 0, g.logical_width, g.logical_height};
    SDL_Rect want = frame;
    if (area && (area->w <= 0 || area->h <= 0)) {
        SDL_SetError("the rectangle of %d x %d pixels is empty", area->w, area->h);
        return nullptr;
    }
    if (area) {  // cut to the frame in 64 bits: a rectangle may reach past what 32 bits hold
        const int64_t left = std::max<int64_t>(area->x, 0), top = std::max<int64_t>(area->y, 0);
        const int64_t right = std::min<int64_t>(int64_t{area->x} + area->w, frame.w);
        const int64_t bottom = std::min<int64_t>(int64_t{area->y} + area->h, frame.h);
        if (left >= right || top >= bottom) {
            SDL_SetError("the rectangle lies outside the screen");
            return nullptr;
        }
        want = SDL_Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                        static_cast<int>(bottom - top)};
    }
    // A picture of the frame is bounded as a loaded one is.
    const int64_t most = texture_limits(g.renderer).pixels;
    if (int64_t{want.w} * want.h > most) {
        SDL_SetError("a picture of %d x %d pixels holds more than %" SDL_PRIs64 " pixels", want.w, want.h, most);
        return nullptr;
    }
    // The whole frame in the target's own pixels: the window's when the screen is scaled,
    // none at all when it is scaled to less than a pixel on a side.
    SDL_Surface* drawn = opaque_pixels(SDL_RenderReadPixels(g.renderer, nullptr));
    if (drawn && (drawn->w <= 0 || drawn->h <= 0 || !drawn->pixels)) {
        SDL_DestroySurface(drawn);
        SDL_SetError("the window shows no pixel of the screen");
        return nullptr;
    }
    if (!drawn || (drawn->w == frame.w && drawn->h == frame.h && SDL_RectsEqual(&want, &frame))) return drawn;
    SDL_Surface* out = SDL_CreateSurface(want.w, want.h, drawn->format);
    if (out) {
        const int bytes = SDL_BYTESPERPIXEL(drawn->format);
        for (int y = 0; y < want.h; ++y) {
            const auto* from = static_cast<const uint8_t*>(drawn->pixels) +
                               static_cast<ptrdiff_t>(target_pixel(want.y + y, frame.h, drawn->h)) * drawn->pitch;
            auto* to = static_cast<uint8_t*>(out->pixels) + static_cast<ptrdiff_t>(y) * out->pitch;
            for (int x = 0; x < want.w; ++x)
                std::memcpy(to + x * bytes, from + target_pixel(want.x + x, frame.w, drawn->w) * bytes,
                            static_cast<size_t>(bytes));
        }
    }
    SDL_DestroySurface(drawn);
    return out;
}

int32_t image_table_add(SDL_Texture* texture) {
    const int32_t id = g_next_image_id++;
    g_images[id] = ImageEntry{texture};
    return id;
}

ImageEntry* image_table_find(int32_t id) {
    auto it = g_images.find(id);
    return it == g_images.end() ? nullptr : &it->second;
}

void image_table_replace(int32_t id, SDL_Texture* texture) { g_images[id] = ImageEntry{texture}; }

void image_table_remove(int32_t id) {
    auto it = g_images.find(id);
    if (it == g_images.end()) return;
    window_release_texture(it->second.texture);
    g_images.erase(it);
}

void image_table_clear() {
    for (auto& [id, entry] : g_images)
        if (entry.texture) SDL_DestroyTexture(entry.texture);
    g_images.clear();
}

void image_table_forget_textures() {
    for (auto& [id, entry] : g_images) entry.texture = nullptr;
}

const WindowClient& image_table_window_client() {
    static const WindowClient client = [] {
        WindowClient c;
        c.renderer_destroying = image_table_forget_textures;
        c.teardown = image_table_clear;
        return c;
    }();
    return client;
}

Value loadimage_body(VM&, Args a) {
    require_screen("GFX.LOADIMAGE");
    const std::string path = resolve_asset_path(a.str(0));
    bool decoded = false;
    SDL_Texture* texture = load_image_texture(graphics_state().renderer, path, &decoded);
    if (!texture) raise_sdl_failure(decoded ? "SDL_CreateTextureFromSurface" : "IMG_Load");
    return value_from_int64(image_table_add(texture));
}

Value drawimage_body(VM&, Args a) {
    require_screen("GFX.DRAWIMAGE");
    if (SDL_Texture* t = drawable(a)) draw_texture(graphics_state().renderer, t, nullptr, destination(a, t, 1));
    return Value();
}

Value drawimage_region_body(VM&, Args a) {
    require_screen("GFX.DRAWIMAGE_REGION");
    if (SDL_Texture* t = drawable(a)) {
        const TexturePart part{a.num(1), a.num(2), a.num(3), a.num(4)};
        const ScreenArea dst{a.num(5), a.num(6), a.num_or(7, part.w), a.num_or(8, part.h)};
        draw_texture(graphics_state().renderer, t, &part, dst);
    }
    return Value();
}

Value drawimage_ex_body(VM&, Args a) {
    require_screen("GFX.DRAWIMAGE_EX");
    if (SDL_Texture* t = drawable(a)) {
        const double angle = a.num_or(5, 0.0);
        const SDL_FlipMode flip = a.has(6) && value_truthy(a[6]) ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
        draw_texture_turned(graphics_state().renderer, t, nullptr, destination(a, t, 1), angle, nullptr, flip);
    }
    return Value();
}

Value freeimage_body(VM&, Args a) {
    image_table_remove(id_arg(a, 0));
    return Value();
}

Value capture_body(VM&, Args) {
    require_screen("GFX.CAPTURE");
    SDL_Surface* surface = read_frame_pixels(nullptr);
    if (!surface) return Value();
    SDL_Texture* texture = surface_texture(graphics_state().renderer, surface);
    SDL_DestroySurface(surface);
    if (!texture) return Value();
    return value_from_int64(image_table_add(texture));
}

Value draw_capture_body(VM&, Args a) {
    require_screen("GFX.DRAW_CAPTURE");
    const ImageEntry* e = image_table_find(id_arg(a, 0));
    if (e && e->texture) SDL_RenderTexture(graphics_state().renderer, e->texture, nullptr, nullptr);
    return Value();
}

Value save_image_body(VM&, Args a) {
    require_screen("GFX.SAVE_IMAGE");
    SDL_Texture* t = live_or_raise(a);
    const std::string path(a.str(1));
    bool made = false;
    SDL_Surface* pixels = read_texture_pixels(t, made);
    if (!made) raise_media("GFX.SAVE_IMAGE: could not create target");
    if (!pixels) raise_media("GFX.SAVE_IMAGE: read pixels failed");
    save_png(pixels, path, a.name());
    return Value();
}

Value save_screenshot_body(VM&, Args a) {
    require_screen("GFX.SAVE_SCREENSHOT");
    const std::string path = resolve_asset_path(a.str(0));
    const bool whole = a.size() != 5;
    const SDL_Rect rect =
        whole ? SDL_Rect{} : SDL_Rect{pixel_arg(a, 1), pixel_arg(a, 2), pixel_arg(a, 3), pixel_arg(a, 4)};
    SDL_Surface* pixels = read_frame_pixels(whole ? nullptr : &rect);
    if (!pixels) raise_media(std::string(a.name()) + ": " + SDL_GetError());
    save_png(pixels, path, a.name());
    return Value();
}

Value color_to_alpha_body(VM&, Args a) {
    require_screen("GFX.COLOR_TO_ALPHA");
    const int32_t id = id_arg(a, 0);
    SDL_Texture* t = live_or_raise(a);
    int tolerance = 40;
    int64_t key_r = -1, key_g = 0, key_b = 0;
    if (a.size() == 2) tolerance = tolerance_arg(a, 1);
    if (a.size() >= 4) {
        key_r = a.integer(1);
        key_g = a.integer(2);
        key_b = a.integer(3);
        if (a.size() == 5) tolerance = tolerance_arg(a, 4);
    }
    bool made = false;
    SDL_Surface* pixels = read_texture_pixels(t, made);
    if (!pixels) return Value();
    if (pixels->w > 0 && pixels->h > 0) {
        const uint8_t* first = static_cast<const uint8_t*>(pixels->pixels);
        const bool from_corner = key_r < 0;
        flood_transparent(pixels, from_corner ? first[0] : static_cast<int>(key_r & 0xFF),
                          from_corner ? first[1] : static_cast<int>(key_g & 0xFF),
                          from_corner ? first[2] : static_cast<int>(key_b & 0xFF), tolerance);
    }
    SDL_Texture* keyed = surface_texture(graphics_state().renderer, pixels);
    SDL_DestroySurface(pixels);
    if (keyed) {
        SDL_SetTextureBlendMode(keyed, SDL_BLENDMODE_BLEND);
        window_release_texture(t);
        image_table_replace(id, keyed);
    }
    return Value();
}

}  // namespace zvb
