// Tiled map queries: the tile under a point and the collision test of a box against a
// tile layer.
//
// A map with a tile width or height of 0 or less has no tile under any point and
// collides with nothing; huge and non-finite positions lie outside the map. The
// collision test calls SDL_HasRectIntersectionFloat, under which touching edges and
// boxes of size 0 do meet (unlike the strict test between sprites).
#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>

#include "game2d/cells.h"
#include "game2d/tiled_model.h"

namespace zvb {

uint32_t tiled_tile_at(const TiledMap& map, const std::string& layer_name, float x, float y) {
    auto it = map.tile_layers.find(layer_name);
    if (it == map.tile_layers.end() || map.tile_width <= 0 || map.tile_height <= 0) return 0;
    const TiledTileLayer& layer = it->second;
    int64_t c = 0, r = 0;
    if (!cell_of(x / static_cast<float>(map.tile_width), c) || c < 0 || c >= layer.width) return 0;
    if (!cell_of(y / static_cast<float>(map.tile_height), r) || r < 0 || r >= layer.height) return 0;
    const int64_t index = c + r * static_cast<int64_t>(layer.width);
    if (index < 0 || index >= static_cast<int64_t>(layer.gids.size())) return 0;
    return layer.gids[static_cast<size_t>(index)] & kGidIdMask;
}

bool tiled_collides(const TiledMap& map, const std::string& layer_name, float x, float y, float w, float h) {
    auto it = map.tile_layers.find(layer_name);
    if (it == map.tile_layers.end() || map.tile_width <= 0 || map.tile_height <= 0) return false;
    if (std::isnan(x) || std::isnan(y) || std::isnan(w) || std::isnan(h)) return false;
    const TiledTileLayer& layer = it->second;
    if (layer.width <= 0 || layer.gids.empty()) return false;
    const float tw = static_cast<float>(map.tile_width), th = static_cast<float>(map.tile_height);
    const float iw = 1.0f / tw, ih = 1.0f / th;
    const int64_t c0 = std::max<int64_t>(0, clamped_cell(x * iw));
    const int64_t c1 = std::min<int64_t>(clamped_cell((x + w) * iw), static_cast<int64_t>(layer.width) - 1);
    const int64_t r0 = std::max<int64_t>(0, clamped_cell(y * ih));
    const int64_t r1_layer = std::min<int64_t>(clamped_cell((y + h) * ih), static_cast<int64_t>(layer.height) - 1);
    // Rows past the end of the data hold no tiles: the walk stops there, however tall
    // the layer claims to be.
    const int64_t r_data = static_cast<int64_t>(layer.gids.size() - 1) / layer.width;
    const int64_t r1 = std::min(r1_layer, r_data);
    if (r1 < r0) return false;
    const SDL_FRect box{x, y, w, h};
    for (int64_t r = r0; r <= r1; ++r)
        for (int64_t c = c0; c <= c1; ++c) {
            const int64_t index = c + r * static_cast<int64_t>(layer.width);
            if (index < 0 || index >= static_cast<int64_t>(layer.gids.size())) continue;
            const uint32_t id = layer.gids[static_cast<size_t>(index)] & kGidIdMask;
            const TiledTileset* ts = id ? tileset_of(map, id) : nullptr;
            if (!ts) continue;
            const float cx = static_cast<float>(c) * tw, cy = static_cast<float>(r) * th;
            auto boxes = ts->collision_boxes.find(static_cast<int32_t>(id - static_cast<uint32_t>(ts->first_gid)));
            if (boxes == ts->collision_boxes.end()) {
                const SDL_FRect cell{cx, cy, tw, th};
                if (SDL_HasRectIntersectionFloat(&box, &cell)) return true;
                continue;
            }
            for (const TiledRect& b : boxes->second) {
                const SDL_FRect moved{cx + b.x, cy + b.y, b.width, b.height};
                if (SDL_HasRectIntersectionFloat(&box, &moved)) return true;
            }
        }
    return false;
}

}  // namespace zvb
