// Loaded Tiled maps by the program's names: loading (images through SDL3_image),
// drawing whole maps or single layers through the camera, tile animations, queries,
// freeing, and the renderer's coming and going.
//
// Tiles are drawn where tiled_geometry.cpp places them (own size, bottom-left on the
// cell, flipped as Tiled flips them) and cut from an atlas past its margin and spacing;
// a gid whose tileset does not hold the tile draws nothing. Tile objects fill their
// rectangles, turned by their rotation about the bottom-left corner, hidden ones not at
// all, in the group's drawing order.
//
// Each map owns one texture per image file it names (TiledMap::images), handed to SDL
// once when the map is freed or replaced or its load fails. Textures belong to the
// renderer that made them. When SCREEN replaces the renderer, the manager forgets every
// texture without handing it to SDL again: atlas tiles and image layers then draw
// nothing, and collection tiles load again on their first draw.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/builtin_api.h"
#include "game2d/camera.h"
#include "game2d/game2d_bodies.h"
#include "game2d/sprites.h"
#include "game2d/tiled_manager.h"
#include "graphics/frame_present.h"
#include "graphics/graphics_state.h"
#include "graphics/image_loading.h"
#include "graphics/media_parts.h"
#include "graphics/texture_drawing.h"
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
    auto image = ts.tile_images.find(id);
    if (image == ts.tile_images.end() || !g_tiled.renderer) return nullptr;
    return ts.tile_textures[id] = tiled_image(m, image->second.path, kSdlIo, TiledImageUse::TILESET).texture;
}

// The tile a gid shows now: its tileset and the local id of its animation's current
// frame (of the tile itself when it has none); false when it shows nothing.
bool shown_tile(TiledMap& m, uint32_t gid, TiledTileset*& ts, int32_t& id) {
    ts = tiled_tile_of(m, gid, id);
    if (!ts) return false;
    if (auto anim = ts->animations.find(id); anim != ts->animations.end()) {
        const TiledAnimation& a = anim->second;
        if (static_cast<size_t>(a.current_frame) < a.frames.size()) id = a.frames[static_cast<size_t>(a.current_frame)].tile_id;
    }
    return tiled_tile_exists(*ts, id);
}

// Draws the picture of a shown tile as the quad says. An atlas tile is cut from its
// image past the margin, tiles spacing apart.
void draw_tile(TiledMap& m, TiledTileset& ts, int32_t id, const TiledQuad& quad, float opacity) {
    SDL_Texture* texture = nullptr;
    TexturePart src{};
    const TexturePart* srcp = nullptr;
    if (ts.is_collection) {
        texture = tile_texture(m, ts, id);
    } else if (ts.texture && ts.columns >= 1) {
        texture = ts.texture;
        const int64_t column = id % ts.columns, row = id / ts.columns;
        const int64_t w = ts.tile_width, h = ts.tile_height;
        src = TexturePart{static_cast<double>(ts.margin + column * (w + ts.spacing)),
                          static_cast<double>(ts.margin + row * (h + ts.spacing)), static_cast<double>(w),
                          static_cast<double>(h)};
        srcp = &src;
    }
    if (!texture) return;
    OpacityScope scope(texture, opacity);
    const SDL_FRect dst{quad.dst.x, quad.dst.y, quad.dst.width, quad.dst.height};
    if (quad.angle == 0 && !quad.flip_h && !quad.flip_v) {
        draw_texture(g_tiled.renderer, texture, srcp, area_of(dst));
        return;
    }
    int flip = SDL_FLIP_NONE;
    if (quad.flip_h) flip |= SDL_FLIP_HORIZONTAL;
    if (quad.flip_v) flip |= SDL_FLIP_VERTICAL;
    draw_texture_turned(g_tiled.renderer, texture, srcp, area_of(dst), quad.angle, nullptr,
                        static_cast<SDL_FlipMode>(flip));
}

void draw_tile_layer(TiledMap& m, const TiledTileLayer& layer, float vx, float vy) {
    if (!layer.visible || m.tile_width <= 0 || m.tile_height <= 0 || layer.width <= 0) return;
    vx = std::floor(vx);
    vy = std::floor(vy);
    if (std::isnan(vx) || std::isnan(vy)) return;
    int ow = 0, oh = 0;
    SDL_GetCurrentRenderOutputSize(g_tiled.renderer, &ow, &oh);
    int64_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    if (!tiled_cell_range(vx, static_cast<double>(vx) + ow, m.tile_width, m.reach.left, m.reach.right, layer.width, c0,
                          c1) ||
        !tiled_cell_range(vy, static_cast<double>(vy) + oh, m.tile_height, m.reach.top, m.reach.bottom, layer.height,
                          r0, r1))
        return;
    // Row by row, left to right (Tiled's "right-down"): a tile reaching into the row above
    // is drawn over it.
    for (int64_t r = r0; r <= r1; ++r)
        for (int64_t c = c0; c <= c1; ++c) {
            const int64_t index = c + r * static_cast<int64_t>(layer.width);
            if (index >= static_cast<int64_t>(layer.gids.size())) continue;
            const uint32_t gid = layer.gids[static_cast<size_t>(index)];
            TiledTileset* ts = nullptr;
            int32_t id = 0;
            if (!shown_tile(m, gid, ts, id)) continue;
            TiledRect at = tiled_cell_footprint(m, *ts, tiled_tile_size(*ts, id), gid, c, r);
            at.x -= vx;
            at.y -= vy;
            draw_tile(m, *ts, id, tiled_tile_quad(at, gid), layer.opacity);
        }
}

// A tile object's tile fills the object's rectangle, whose bottom-left corner is its
// position, turned by its rotation about that corner.
void draw_object_tiles(TiledMap& m, const TiledObjectGroup& group, float vx, float vy) {
    if (!group.visible) return;
    for (const uint32_t i : group.drawing_order) {
        const TiledObject& o = group.objects[i];
        TiledTileset* ts = nullptr;
        int32_t id = 0;
        if (!o.visible || !shown_tile(m, o.gid, ts, id)) continue;
        const TiledRect at{o.x - vx, o.y - o.height - vy, o.width, o.height};
        draw_tile(m, *ts, id, tiled_turn_quad(tiled_tile_quad(at, o.gid), o.rotation, TiledPoint{o.x - vx, o.y - vy}),
                  group.opacity);
    }
}

void draw_image_layer(const TiledImageLayer& layer, float vx, float vy) {
    if (!layer.visible || !layer.texture) return;
    OpacityScope scope(layer.texture, layer.opacity);
    const SDL_FRect dst{layer.offset_x - vx, layer.offset_y - vy, layer.width, layer.height};
    draw_texture(g_tiled.renderer, layer.texture, nullptr, area_of(dst));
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

// One object of TILED.OBJECTS: the eight keys every object has, then those that say
// more than a plain rectangle does, each only where it applies, then its properties.
Value object_value(const TiledObject& o) {
    static const char* const kShapes[] = {"rectangle", "ellipse", "point", "polygon", "polyline", "text"};
    Value v = value_new_object();
    ObjectObj* obj = v.obj();
    object_set(obj, "id", value_from_int64(o.id));
    object_set(obj, "name", value_from_string(o.name));
    object_set(obj, "type", value_from_string(o.type));
    object_set(obj, "x", value_from_double(o.x));
    object_set(obj, "y", value_from_double(o.y));
    object_set(obj, "width", value_from_double(o.width));
    object_set(obj, "height", value_from_double(o.height));
    object_set(obj, "gid", value_from_int64(static_cast<int64_t>(o.gid & kGidIdMask)));
    for (const auto& [flag, key] : {std::pair{kGidFlipH, "flip_h"}, std::pair{kGidFlipV, "flip_v"},
                                    std::pair{kGidFlipD, "flip_d"}})
        if ((o.gid & kGidIdMask) && (o.gid & flag)) object_set(obj, key, value_from_bool(true));
    if (o.rotation != 0) object_set(obj, "rotation", value_from_double(o.rotation));
    if (!o.visible) object_set(obj, "visible", value_from_bool(false));
    if (o.shape != TiledObjectShape::RECTANGLE)
        object_set(obj, "shape", value_from_string(kShapes[static_cast<int>(o.shape)]));
    if (o.shape == TiledObjectShape::POLYGON || o.shape == TiledObjectShape::POLYLINE) {
        std::vector<Value> points;
        points.reserve(o.points.size());
        for (const TiledPoint& p : o.points)
            points.push_back(value_new_array({value_from_double(p.x), value_from_double(p.y)}));
        object_set(obj, "points", value_new_array(std::move(points)));
    }
    if (o.shape == TiledObjectShape::TEXT) object_set(obj, "text", value_from_string(o.text));
    if (!o.properties.empty()) object_set(obj, "properties", string_map(o.properties));
    return v;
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
    for (const TiledObject& o : group->second.objects) out.push_back(object_value(o));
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
