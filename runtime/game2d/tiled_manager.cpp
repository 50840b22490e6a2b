// Loaded Tiled maps by the program's names: loading (images through SDL3_image),
// drawing whole maps or single layers through the camera, tile animations, queries,
// freeing, and the renderer's coming and going.
//
// Each map owns one texture per image file it names (TiledMap::images), handed to SDL
// once when the map is freed or replaced or its load fails. Textures belong to the
// renderer that made them. When SCREEN replaces the renderer, the manager forgets every
// texture without handing it to SDL again: atlas tiles and image layers then draw
// nothing, and collection tiles load again on their first draw.
#include <SDL3/SDL.h>

#include <cmath>

#include "engine/builtin_api.h"
#include "game2d/camera.h"
#include "game2d/cells.h"
#include "game2d/game2d_bodies.h"
#include "game2d/sprites.h"
#include "game2d/tiled_manager.h"
#include "graphics/frame_present.h"
#include "graphics/graphics_state.h"
#include "graphics/image_loading.h"
#include "graphics/media_parts.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

struct TiledManager {
    SDL_Renderer* renderer = nullptr;
    std::map<std::string, TiledMap> maps;
};

TiledManager& g_tiled = process_lifetime<TiledManager>();

SDL_Texture* load_texture(const std::string& path, float& w, float& h, std::string& error) {
    SDL_Texture* t = g_tiled.renderer ? load_image_texture(g_tiled.renderer, path) : nullptr;
    if (!t) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_GetTextureSize(t, &w, &h);
    return t;
}

void log_line(const std::string& line) { SDL_Log("%s", line.c_str()); }

const TiledIo kSdlIo{read_tiled_file, load_texture, log_line};

// The map lets go of its textures, handing each to SDL once when `destroy` (the map
// goes) or forgetting them (the renderer went and took them along).
void release_textures(TiledMap& m, bool destroy) {
    if (destroy)
        for (auto& [path, image] : m.images)
            give_back_texture(image.texture);
    m.images.clear();
    for (TiledTileset& ts : m.tilesets) {
        ts.texture = nullptr;
        ts.tile_textures.clear();
    }
    for (auto& [name, layer] : m.image_layers) layer.texture = nullptr;
}

TiledMap* find_map(std::string_view name) {
    auto it = g_tiled.maps.find(std::string(name));
    return it == g_tiled.maps.end() ? nullptr : &it->second;
}

// Alpha modulation for a layer's opacity, for the length of one draw.
struct OpacityScope {
    SDL_Texture* texture;
    bool changed;
    OpacityScope(SDL_Texture* t, float opacity) : texture(t), changed(opacity < 1) {
        if (changed) SDL_SetTextureAlphaMod(t, static_cast<Uint8>(std::isnan(opacity) || opacity < 0 ? 0 : opacity * 255));
    }
    ~OpacityScope() {
        if (changed) SDL_SetTextureAlphaMod(texture, 255);
    }
};

// A collection tile's texture, from the map's images on its first draw (a file that
// failed is not tried again on each frame).
SDL_Texture* tile_texture(TiledMap& m, TiledTileset& ts, int32_t id) {
    auto cached = ts.tile_textures.find(id);
    if (cached != ts.tile_textures.end()) return cached->second;
    auto path = ts.tile_images.find(id);
    if (path == ts.tile_images.end() || !g_tiled.renderer) return nullptr;
    return ts.tile_textures[id] = tiled_image(m, path->second, kSdlIo, TiledImageUse::TILESET).texture;
}

void draw_tile(TiledMap& m, uint32_t gid, const SDL_FRect& dst, float opacity) {
    const uint32_t global = gid & kGidIdMask;
    TiledTileset* ts = tileset_of(m, global);
    if (!ts) return;
    int32_t id = static_cast<int32_t>(global - static_cast<uint32_t>(ts->first_gid));
    if (auto anim = ts->animations.find(id); anim != ts->animations.end()) {
        const TiledAnimation& a = anim->second;
        if (static_cast<size_t>(a.current_frame) < a.frames.size()) id = a.frames[static_cast<size_t>(a.current_frame)].tile_id;
    }
    SDL_Texture* texture = nullptr;
    SDL_FRect src{};
    const SDL_FRect* srcp = nullptr;
    if (ts->is_collection) {
        texture = tile_texture(m, *ts, id);
    } else if (ts->texture && ts->columns >= 1) {
        texture = ts->texture;
        const int64_t column = id % ts->columns, row = id / ts->columns;
        src = drawn_part(g_tiled.renderer,
                         SDL_FRect{static_cast<float>(ts->tile_width * column), static_cast<float>(ts->tile_height * row),
                                   static_cast<float>(ts->tile_width), static_cast<float>(ts->tile_height)});
        srcp = &src;
    }
    if (!texture) return;
    OpacityScope scope(texture, opacity);
    SDL_Renderer* r = g_tiled.renderer;
    if (gid & (kGidFlipH | kGidFlipV)) {
        int flip = SDL_FLIP_NONE;
        if (gid & kGidFlipH) flip |= SDL_FLIP_HORIZONTAL;
        if (gid & kGidFlipV) flip |= SDL_FLIP_VERTICAL;
        SDL_RenderTextureRotated(r, texture, srcp, &dst, (gid & kGidFlipD) ? 90.0 : 0.0, nullptr,
                                 static_cast<SDL_FlipMode>(flip));
    } else if (gid & kGidFlipD) {
        SDL_RenderTextureRotated(r, texture, srcp, &dst, 90.0, nullptr, SDL_FLIP_NONE);
    } else {
        SDL_RenderTexture(r, texture, srcp, &dst);
    }
}

void draw_tile_layer(TiledMap& m, const TiledTileLayer& layer, float vx, float vy) {
    if (!layer.visible || m.tile_width <= 0 || m.tile_height <= 0 || layer.width <= 0) return;
    vx = std::floor(vx);
    vy = std::floor(vy);
    if (std::isnan(vx) || std::isnan(vy)) return;
    const float tw = static_cast<float>(m.tile_width), th = static_cast<float>(m.tile_height);
    const float iw = 1.0f / tw, ih = 1.0f / th;
    int ow = 0, oh = 0;
    SDL_GetCurrentRenderOutputSize(g_tiled.renderer, &ow, &oh);
    const int64_t c0 = std::max<int64_t>(0, clamped_cell(vx * iw));
    const int64_t c1 = std::min<int64_t>(clamped_cell((static_cast<float>(ow) + vx) * iw) + 2, layer.width);
    const int64_t r0 = std::max<int64_t>(0, clamped_cell(vy * ih));
    const int64_t r1 = std::min<int64_t>(clamped_cell((static_cast<float>(oh) + vy) * ih) + 2, layer.height);
    for (int64_t r = r0; r < r1; ++r)
        for (int64_t c = c0; c < c1; ++c) {
            const int64_t index = c + r * static_cast<int64_t>(layer.width);
            if (index < 0 || index >= static_cast<int64_t>(layer.gids.size())) continue;
            const uint32_t gid = layer.gids[static_cast<size_t>(index)];
            if ((gid & kGidIdMask) == 0) continue;
            const SDL_FRect dst{static_cast<float>(c) * tw - vx, static_cast<float>(r) * th - vy, tw, th};
            draw_tile(m, gid, dst, layer.opacity);
        }
}

void draw_object_tiles(TiledMap& m, const TiledObjectGroup& group, float vx, float vy) {
    if (!group.visible) return;
    for (const TiledObject& o : group.objects)
        if ((o.gid & kGidIdMask) != 0)
            draw_tile(m, o.gid, SDL_FRect{o.x - vx, o.y - o.height - vy, o.width, o.height}, group.opacity);
}

void draw_image_layer(const TiledImageLayer& layer, float vx, float vy) {
    if (!layer.visible || !layer.texture) return;
    OpacityScope scope(layer.texture, layer.opacity);
    const SDL_FRect dst{layer.offset_x - vx, layer.offset_y - vy, layer.width, layer.height};
    SDL_RenderTexture(g_tiled.renderer, layer.texture, nullptr, &dst);
}

void draw_layer(TiledMap& m, TiledLayerKind kind, const std::string& name, float vx, float vy) {
    switch (kind) {
        case TiledLayerKind::TILES:
            if (auto it = m.tile_layers.find(name); it != m.tile_layers.end()) draw_tile_layer(m, it->second, vx, vy);
            break;
        case TiledLayerKind::OBJECTS:
            if (auto it = m.object_groups.find(name); it != m.object_groups.end())
                draw_object_tiles(m, it->second, vx, vy);
            break;
        case TiledLayerKind::IMAGE:
            if (auto it = m.image_layers.find(name); it != m.image_layers.end()) draw_image_layer(it->second, vx, vy);
            break;
    }
}

Value string_map(const std::map<std::string, std::string>& props) {
    Value out = value_new_object();
    for (const auto& [k, v] : props) object_set(out.obj(), k, value_from_string(v));
    return out;
}

Value int_pair(int64_t a, int64_t b) { return value_new_array({value_from_int64(a), value_from_int64(b)}); }

float farg(const Args& a, size_t i) { return static_cast<float>(a.num(i)); }

}  // namespace

void tiled_set_renderer(SDL_Renderer* renderer) { g_tiled.renderer = renderer; }

void tiled_forget_textures() {
    for (auto& [name, m] : g_tiled.maps) release_textures(m, false);
    g_tiled.renderer = nullptr;
}

void tiled_clear() {
    for (auto& [name, m] : g_tiled.maps) release_textures(m, true);
    g_tiled.maps.clear();
}

TiledMap* find_tiled_map(const std::string& name) { return find_map(name); }

void tiled_update(float seconds) {
    const float ms = seconds * 1000.0f;
    for (auto& [name, m] : g_tiled.maps)
        for (TiledTileset& ts : m.tilesets)
            for (auto& [id, anim] : ts.animations) advance_tiled_animation(anim, ms);
}

Value tiled_load_body(VM&, Args a) {
    require_screen("TILED.LOAD");
    const std::string name(a.str(0));
    const std::string path = resolve_asset_path(a.str(1));
    if (!g_tiled.renderer) return value_from_bool(false);
    TiledMap m;
    if (!load_tiled_map(path, name, kSdlIo, m)) {
        release_textures(m, true);  // the images of the tilesets read before the load ended
        return value_from_bool(false);
    }
    if (TiledMap* old = find_map(name)) release_textures(*old, true);
    g_tiled.maps[name] = std::move(m);
    return value_from_bool(true);
}

Value tiled_free_body(VM&, Args a) {
    auto it = g_tiled.maps.find(std::string(a.str(0)));
    if (it != g_tiled.maps.end()) {
        release_textures(it->second, true);
        g_tiled.maps.erase(it);
    }
    return Value();
}

Value tiled_update_body(VM&, Args a) {
    tiled_update(farg(a, 0));
    return Value();
}

Value tiled_draw_body(VM&, Args a) {
    require_screen("TILED.DRAW");
    const auto [vx, vy] = view_offset_args(a, 1);
    if (TiledMap* m = find_map(a.str(0)))
        for (const TiledLayerRef& ref : m->layer_order) draw_layer(*m, ref.kind, ref.name, vx, vy);
    return Value();
}

Value tiled_draw_layer_body(VM&, Args a) {
    require_screen("TILED.DRAW_LAYER");
    const auto [vx, vy] = view_offset_args(a, 2);
    TiledMap* m = find_map(a.str(0));
    if (!m) return Value();
    const std::string layer(a.str(1));
    if (m->tile_layers.count(layer)) draw_layer(*m, TiledLayerKind::TILES, layer, vx, vy);
    else if (m->object_groups.count(layer)) draw_layer(*m, TiledLayerKind::OBJECTS, layer, vx, vy);
    else draw_layer(*m, TiledLayerKind::IMAGE, layer, vx, vy);
    return Value();
}

Value tiled_layers_body(VM&, Args a) {
    std::vector<Value> names;
    if (const TiledMap* m = find_map(a.str(0)))
        for (const TiledLayerRef& ref : m->layer_order) names.push_back(value_from_string(ref.name));
    return value_new_array(std::move(names));
}

Value tiled_objects_body(VM&, Args a) {
    std::vector<Value> out;
    const TiledMap* m = find_map(a.str(0));
    if (!m) return value_new_array(std::move(out));
    auto group = m->object_groups.find(std::string(a.str(1)));
    if (group == m->object_groups.end()) return value_new_array(std::move(out));
    for (const TiledObject& o : group->second.objects) {
        Value v = value_new_object();
        ObjectObj* obj = v.obj();
        object_set(obj, "id", value_from_int64(o.id));
        object_set(obj, "name", value_from_string(o.name));
        object_set(obj, "type", value_from_string(o.type));
        object_set(obj, "x", value_from_double(o.x));
        object_set(obj, "y", value_from_double(o.y));
        object_set(obj, "width", value_from_double(o.width));
        object_set(obj, "height", value_from_double(o.height));
        object_set(obj, "gid", value_from_int64(static_cast<int64_t>(o.gid)));
        if (!o.properties.empty()) object_set(obj, "properties", string_map(o.properties));
        out.push_back(std::move(v));
    }
    return value_new_array(std::move(out));
}

// TILED.SIZE, TILED.TILE_SIZE.
Value tiled_size_body(VM&, Args a) {
    const TiledMap* m = find_map(a.str(0));
    if (!m) return int_pair(0, 0);
    if (std::string_view(a.name()) == "TILED.SIZE")
        return int_pair(static_cast<int64_t>(m->width) * m->tile_width, static_cast<int64_t>(m->height) * m->tile_height);
    return int_pair(m->tile_width, m->tile_height);
}

Value tiled_collides_body(VM&, Args a) {
    const Sprite& s = find_sprite("TILED.COLLIDES", static_cast<int32_t>(a.integer(0)));
    const TiledMap* m = find_map(a.str(1));
    return value_from_bool(m && tiled_collides(*m, std::string(a.str(2)), s.x, s.y, s.box_w(), s.box_h()));
}

Value tiled_properties_body(VM&, Args a) {
    const TiledMap* m = find_map(a.str(0));
    return m ? string_map(m->properties) : value_new_object();
}

Value tiled_tile_at_body(VM&, Args a) {
    const TiledMap* m = find_map(a.str(0));
    return value_from_int64(m ? tiled_tile_at(*m, std::string(a.str(1)), farg(a, 2), farg(a, 3)) : 0);
}

}  // namespace zvb
