// Sprites: the table, the pixel buffers of created sprites, loading, creating,
// transforming, querying and drawing, and the registration of the SPRITE. family
// (the animation, world-step and collision builtins live in sprite_world.cpp).
//
// Choices where the rules leave a case open:
// - a frame larger than the picture is refused (it would show parts of nothing and
//   collide where nothing is drawn); frames per row is therefore at least 1;
// - equal z-orders draw in ascending id order whatever the count (a stable sort);
// - textures live in the image table: a sprite whose image died with an old
//   renderer, or was freed, draws nothing;
// - a sprite's texture is made for it alone (SPRITE.LOAD's file, SPRITE.CREATE's
//   pixels) and no builtin hands its image id to the program, so the texture goes
//   with the sprite: SPRITE.DELETE and the reset free it.
#include "game2d/sprites.h"

#include <SDL3/SDL.h>
#include <SDL3_image/SDL_image.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/builtin_api.h"
#include "game2d/camera.h"
#include "game2d/game2d_bodies.h"
#include "graphics/asset_files.h"
#include "graphics/png_files.h"
#include "graphics/frame_present.h"
#include "graphics/graphics_state.h"
#include "graphics/image_loading.h"
#include "graphics/media_parts.h"
#include "graphics/texture_drawing.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

// The CPU copy of a created sprite's pixels: width * height * 4 bytes, row by row, four bytes per
// pixel, uploaded whole with a pitch of width * 4 after each change.
struct SpritePixels {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Sprites are keyed by id in a std::map, so every walk over the table goes in ascending id order;
// g_pixels holds entries only for sprites made by SPRITE.CREATE, under the same ids.
SpriteTable& g_sprites = process_lifetime<SpriteTable>();
std::map<int32_t, SpritePixels>& g_pixels = process_lifetime<std::map<int32_t, SpritePixels>>();
// Ids only grow: a deleted id is not handed out again until sprites_reset sets this back to 1.
int32_t g_next_sprite_id = 1;

// The largest side of a created sprite.
constexpr int64_t kMaxCreatedSide = 4096;

// The argument is truncated to 32 bits, so an id beyond that range looks up its low part.
int32_t id32(const Args& a, size_t i) { return static_cast<int32_t>(a.integer(i)); }
float fnum(const Args& a, size_t i) { return static_cast<float>(a.num(i)); }

Sprite& sprite_arg(const Args& a) { return find_sprite(a.name(), id32(a, 0)); }

int32_t add_sprite(Sprite s) {
    // Post-increment: the first sprite gets id 1 and the counter moves to 2.
    const int32_t id = g_next_sprite_id++;
    g_sprites[id] = std::move(s);
    return id;
}

// The pixel buffer of a created sprite, or the "was not created" error under the name.
SpritePixels& pixels_or_raise(const Args& a) {
    const int32_t id = id32(a, 0);
    auto it = g_pixels.find(id);
    // Loaded sprites have no pixel entry, so every pixel builtin on them raises here.
    if (it == g_pixels.end())
        raise_media(std::string(a.name()) + ": sprite " + std::to_string(id) + " was not created via SPRITE.CREATE");
    return it->second;
}

// Looks the sprite up again to reach its texture; when the image is gone the buffer still changes
// but nothing is uploaded.
void upload(const Args& a, const SpritePixels& px) {
    const Sprite& s = find_sprite(a.name(), id32(a, 0));
    if (ImageEntry* e = image_table_find(s.image_id); e && e->texture)
        SDL_UpdateTexture(e->texture, nullptr, px.rgba.data(), px.width * 4);
}

}  // namespace

SpriteTable& sprite_table() { return g_sprites; }

Sprite& find_sprite(const char* name, int64_t id) {
    // The error message shows the truncated id, not the one the program passed.
    const int32_t id32v = static_cast<int32_t>(id);
    auto it = g_sprites.find(id32v);
    if (it == g_sprites.end()) raise_media(std::string(name) + ": invalid sprite id " + std::to_string(id32v));
    return it->second;
}

SDL_Texture* sprite_texture(int64_t id) { return sprite_texture(id, nullptr, nullptr); }

SDL_Texture* sprite_texture(int64_t id, int* width, int* height) {
    auto it = g_sprites.find(static_cast<int32_t>(id));
    if (it == g_sprites.end()) return nullptr;
    ImageEntry* e = image_table_find(it->second.image_id);
    if (!e || !e->texture) return nullptr;
    // Sizes are filled only when both pointers are given, truncated from SDL's float size.
    if (width && height) {
        float w = 0, h = 0;
        SDL_GetTextureSize(e->texture, &w, &h);
        *width = static_cast<int>(w);
        *height = static_cast<int>(h);
    }
    return e->texture;
}

void sprites_reset() {
    // Each sprite's own image is removed from the image table before the records go.
    for (const auto& [id, s] : g_sprites) image_table_remove(s.image_id);
    g_sprites.clear();
    g_pixels.clear();
    g_next_sprite_id = 1;
}

void draw_sprite(const Sprite& s, float dx, float dy) {
    ImageEntry* e = image_table_find(s.image_id);
    if (!e || !e->texture) return;
    // The alpha is set on the texture at every draw, since the value lives in the sprite record.
    SDL_SetTextureAlphaMod(e->texture, static_cast<Uint8>(s.alpha));
    SDL_Renderer* r = graphics_state().renderer;
    TexturePart src{};
    const TexturePart* srcp = nullptr;
    // With a frame grid, the frame index is split into a column and a row: with 4 frames per row,
    // frame 6 is column 2, row 1, so the source starts at (2 * grid_w, grid_h); without a grid the
    // whole texture is drawn.
    if (s.grid_w > 0 && s.grid_h > 0) {
        const int32_t per_row = s.frames_per_row > 0 ? s.frames_per_row : 1;
        const int64_t column = s.current_frame % per_row, row = s.current_frame / per_row;
        src = TexturePart{static_cast<double>(column * s.grid_w), static_cast<double>(row * s.grid_h),
                          static_cast<double>(s.grid_w), static_cast<double>(s.grid_h)};
        srcp = &src;
    }
    const SDL_FRect dst{s.x - dx, s.y - dy, s.box_w(), s.box_h()};
    // The pivot is the origin scaled like the box, measured from the box's top-left corner.
    const SDL_FPoint pivot{s.origin_x * s.scale_x, s.origin_y * s.scale_y};
    int flip = SDL_FLIP_NONE;
    if (s.flip_h) flip |= SDL_FLIP_HORIZONTAL;
    if (s.flip_v) flip |= SDL_FLIP_VERTICAL;
    draw_texture_turned(r, e->texture, srcp, area_of(dst), static_cast<double>(s.rotation), &pivot,
                        static_cast<SDL_FlipMode>(flip));
}

Value sprite_load_body(VM&, Args a) {
    require_screen("SPRITE.LOAD");
    const std::string path = resolve_asset_path(a.str(0));
    SDL_Texture* texture = load_image_texture(graphics_state().renderer, path);
    if (!texture) raise_media(std::string("SPRITE.LOAD: ") + SDL_GetError());
    float w = 0, h = 0;
    SDL_GetTextureSize(texture, &w, &h);
    // Frame sizes are read only when exactly three arguments are given; otherwise the frame is the
    // whole picture.
    const int32_t fw = a.size() == 3 ? id32(a, 1) : 0;
    const int32_t fh = a.size() == 3 ? id32(a, 2) : 0;
    if (static_cast<float>(fw) > w || static_cast<float>(fh) > h) {
        // The texture is given back before raising, as it is not yet in the image table.
        give_back_texture(texture);
        raise_media("SPRITE.LOAD: frame of " + std::to_string(fw) + "x" + std::to_string(fh) +
                    " pixels is larger than the picture of " + std::to_string(static_cast<int64_t>(w)) + "x" +
                    std::to_string(static_cast<int64_t>(h)));
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    Sprite s;
    s.image_id = image_table_add(texture);
    s.image_w = w;
    s.image_h = h;
    s.frame_w = fw >= 1 ? static_cast<float>(fw) : w;
    // Since a frame is never wider than the picture, this is at least 1: a 100-pixel picture with
    // 32-pixel frames has 3 per row. A frame width of 0 or less keeps the whole width and leaves
    // grid_w unusable, so drawing takes the whole texture.
    s.frames_per_row = fw >= 1 ? static_cast<int32_t>(w / static_cast<float>(fw)) : 1;
    s.frame_h = fh >= 1 ? static_cast<float>(fh) : h;
    s.grid_w = fw;
    s.grid_h = fh;
    return value_from_int64(add_sprite(std::move(s)));
}

Value sprite_create_body(VM&, Args a) {
    require_screen("SPRITE.CREATE");
    const int64_t w = a.integer(0), h = a.integer(1);
    // The side check runs before the int casts; the largest buffer is 4096 * 4096 * 4 bytes.
    if (w < 1 || w > kMaxCreatedSide || h < 1 || h > kMaxCreatedSide)
        raise_media("SPRITE.CREATE: width/height must be 1..4096");
    const int iw = static_cast<int>(w), ih = static_cast<int>(h);
    SDL_Texture* texture = SDL_CreateTexture(graphics_state().renderer, SDL_PIXELFORMAT_ABGR8888,
                                             SDL_TEXTUREACCESS_STREAMING, iw, ih);
    if (!texture) raise_media(std::string("SPRITE.CREATE: ") + SDL_GetError());
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_NEAREST);  // as every image is drawn
    // The buffer starts zero-filled, so a new sprite is fully transparent until pixels are set.
    SpritePixels px{iw, ih, std::vector<uint8_t>(static_cast<size_t>(iw) * ih * 4, 0)};
    SDL_UpdateTexture(texture, nullptr, px.rgba.data(), iw * 4);
    Sprite s;
    s.image_id = image_table_add(texture);
    s.image_w = s.frame_w = static_cast<float>(iw);
    s.image_h = s.frame_h = static_cast<float>(ih);
    const int32_t id = add_sprite(std::move(s));
    // The pixel entry is added only after the sprite has its id, under that same id.
    g_pixels[id] = std::move(px);
    return value_from_int64(id);
}

Value sprite_setpixel_body(VM&, Args a) {
    SpritePixels& px = pixels_or_raise(a);
    const int64_t x = a.integer(1), y = a.integer(2);
    // Bounds are checked before indexing; nothing is written for a pixel outside.
    if (x < 0 || x >= px.width || y < 0 || y >= px.height)
        raise_media("SPRITE.SETPIXEL: pixel (" + std::to_string(x) + "," + std::to_string(y) + ") out of bounds for " +
                    std::to_string(px.width) + "x" + std::to_string(px.height));
    // The byte offset of pixel (x, y): on a 10-pixel-wide sprite, (3, 2) starts at (10 * 2 + 3) *
    // 4 = 92.
    const size_t at = (static_cast<size_t>(px.width) * static_cast<size_t>(y) + static_cast<size_t>(x)) * 4;
    // Byte k of the pixel comes from argument 3 + k, in the buffer's byte order.
    for (size_t k = 0; k < 4; ++k) px.rgba[at + k] = colour_byte(a[3 + k]);
    upload(a, px);
    return Value();
}

Value sprite_setbuffer_body(VM&, Args a) {
    SpritePixels& px = pixels_or_raise(a);
    if (!a[1].is_array()) raise_media("SPRITE.SETBUFFER: second arg must be a flat RGBA array");
    const std::vector<Value>& items = a.items(1);
    const size_t want = px.rgba.size();
    // The length must match exactly; a shorter or longer array changes nothing.
    if (items.size() != want)
        raise_media("SPRITE.SETBUFFER: array length " + std::to_string(items.size()) + " does not match " +
                    std::to_string(px.width) + "x" + std::to_string(px.height) + "x4 = " + std::to_string(want));
    for (size_t i = 0; i < want; ++i)
        px.rgba[i] = static_cast<uint8_t>(std::clamp<int64_t>(value_to_int64(items[i]), 0, 255));
    upload(a, px);
    return Value();
}

Value sprite_save_body(VM&, Args a) {
    SpritePixels& px = pixels_or_raise(a);
    const std::string path = resolve_asset_path(a.str(1));
    SDL_Surface* surface =
        SDL_CreateSurfaceFrom(px.width, px.height, SDL_PIXELFORMAT_ABGR8888, px.rgba.data(), px.width * 4);
    if (!surface) raise_media(std::string("SPRITE.SAVE: ") + SDL_GetError());
    const bool saved = save_png_file(surface, path);
    SDL_DestroySurface(surface);
    if (!saved) raise_media(std::string("SPRITE.SAVE: ") + SDL_GetError());
    return Value();
}

Value sprite_delete_body(VM&, Args a) {
    const int32_t id = id32(a, 0);
    auto it = g_sprites.find(id);
    // Deleting an unknown or already deleted id is silently a no-op.
    if (it == g_sprites.end()) return Value();
    image_table_remove(it->second.image_id);
    g_sprites.erase(it);
    // Loaded sprites have no pixel entry, so this erase does nothing for them.
    g_pixels.erase(id);
    return Value();
}

// SPRITE.POS, SPRITE.MOVE, SPRITE.VELOCITY, SPRITE.SET_ORIGIN: a pair of floats.
Value sprite_pair_body(VM&, Args a) {
    Sprite& s = sprite_arg(a);
    const float p = fnum(a, 1), q = fnum(a, 2);
    const std::string_view n = a.name();
    if (n == "SPRITE.POS") {
        s.x = p;
        s.y = q;
    } else if (n == "SPRITE.MOVE") {
        s.x += p;
        s.y += q;
    } else if (n == "SPRITE.VELOCITY") {
        s.vx = p;
        s.vy = q;
    } else {
        // Any other name served by this body sets the origin.
        s.origin_x = p;
        s.origin_y = q;
    }
    return Value();
}

// SPRITE.GET_X, GET_Y, GET_VX, GET_VY, WIDTH, HEIGHT.
Value sprite_get_body(VM&, Args a) {
    const Sprite& s = sprite_arg(a);
    const std::string_view n = a.name();
    float v = 0;
    if (n == "SPRITE.GET_X") v = s.x;
    else if (n == "SPRITE.GET_Y") v = s.y;
    else if (n == "SPRITE.GET_VX") v = s.vx;
    else if (n == "SPRITE.GET_VY") v = s.vy;
    else if (n == "SPRITE.WIDTH") v = s.box_w();
    else v = s.box_h();
    // The float field is widened to a double for the program.
    return value_from_double(v);
}

Value sprite_scale_body(VM&, Args a) {
    Sprite& s = sprite_arg(a);
    s.scale_x = fnum(a, 1);
    // With one argument both axes get the same scale.
    s.scale_y = a.has(2) ? fnum(a, 2) : s.scale_x;
    return Value();
}

Value sprite_flip_body(VM&, Args a) {
    Sprite& s = sprite_arg(a);
    s.flip_h = value_truthy(a[1]);
    // A missing second flag clears the vertical flip rather than keeping it.
    s.flip_v = a.has(2) && value_truthy(a[2]);
    return Value();
}

// SPRITE.ALPHA, SPRITE.VISIBLE, SPRITE.ROTATE, SPRITE.ZORDER: one field each.
Value sprite_set_body(VM&, Args a) {
    Sprite& s = sprite_arg(a);
    const std::string_view n = a.name();
    // The value is cut to 32 bits and then clamped: 300 gives 255, -1 gives 0.
    if (n == "SPRITE.ALPHA") s.alpha = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int32_t>(a.integer(1)), 0, 255));
    else if (n == "SPRITE.VISIBLE") s.visible = value_truthy(a[1]);
    else if (n == "SPRITE.ROTATE") s.rotation = fnum(a, 1);
    else s.z = static_cast<int32_t>(a.integer(1));
    return Value();
}

Value sprite_draw_body(VM&, Args a) {
    require_screen("SPRITE.DRAW");
    const Sprite& s = sprite_arg(a);
    // A single sprite is drawn without any camera offset.
    if (s.visible) draw_sprite(s);
    return Value();
}

Value sprite_draw_all_body(VM&, Args a) {
    require_screen("SPRITE.DRAW_ALL");
    // All sprites are drawn moved by the camera's view offset, or by the offsets given as
    // arguments 0 and 1.
    const auto [dx, dy] = view_offset_args(a, 0);
    std::vector<const Sprite*> list;
    for (const auto& [id, s] : g_sprites)
        if (s.visible) list.push_back(&s);
    // Collected in id order, then sorted by z, lowest first; the stable sort keeps equal z-orders
    // in ascending id order, so higher ids draw on top.
    std::stable_sort(list.begin(), list.end(), [](const Sprite* p, const Sprite* q) { return p->z < q->z; });
    for (const Sprite* s : list) draw_sprite(*s, dx, dy);
    return Value();
}

}  // namespace zvb
