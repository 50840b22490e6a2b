// Tiled tiles over time and by gid: the tileset a global tile id belongs to, the tiles
// a tileset holds, and the stepping of tile animations. No SDL here: the loader's fuzz
// target uses it too.
#include <algorithm>
#include <cmath>

#include "game2d/tiled_model.h"

namespace zvb {

namespace {

template <class Map, class Set>
Set* find_tileset(Map& map, uint32_t global_id) {
    Set* found = nullptr;
    for (Set& ts : map.tilesets) {
        if (static_cast<int64_t>(ts.first_gid) > static_cast<int64_t>(global_id)) break;
        found = &ts;
    }
    return found;
}

}  // namespace

const TiledTileset* tileset_of(const TiledMap& map, uint32_t global_id) {
    return find_tileset<const TiledMap, const TiledTileset>(map, global_id);
}
TiledTileset* tileset_of(TiledMap& map, uint32_t global_id) {
    return find_tileset<TiledMap, TiledTileset>(map, global_id);
}

bool tiled_tile_exists(const TiledTileset& ts, int32_t local) {
    if (local < 0) return false;
    if (ts.is_collection) return ts.tile_images.count(local) != 0;
    return ts.columns >= 1 && (ts.tile_count < 0 || local < ts.tile_count);
}

namespace {

template <class Map, class Set>
Set* find_tile(Map& map, uint32_t gid, int32_t& local) {
    const uint32_t global = gid & kGidIdMask;
    Set* ts = global ? tileset_of(map, global) : nullptr;
    if (!ts) return nullptr;
    local = static_cast<int32_t>(global - static_cast<uint32_t>(ts->first_gid));
    return tiled_tile_exists(*ts, local) ? ts : nullptr;
}

}  // namespace

const TiledTileset* tiled_tile_of(const TiledMap& map, uint32_t gid, int32_t& local) {
    return find_tile<const TiledMap, const TiledTileset>(map, gid, local);
}
TiledTileset* tiled_tile_of(TiledMap& map, uint32_t gid, int32_t& local) {
    return find_tile<TiledMap, TiledTileset>(map, gid, local);
}

void advance_tiled_animation(TiledAnimation& anim, float ms) {
    if (!std::isfinite(ms) || anim.frames.empty()) return;
    double total = 0;
    for (const TiledFrame& f : anim.frames) total += std::max(f.duration_ms, 0);
    if (total <= 0) return;
    double elapsed = static_cast<double>(anim.elapsed_ms) + ms;
    if (elapsed >= total) elapsed = std::fmod(elapsed, total);
    anim.elapsed_ms = static_cast<float>(elapsed);
    if (static_cast<size_t>(anim.current_frame) >= anim.frames.size()) anim.current_frame = 0;
    // Less than one cycle is left, so one pass over the frames (twice, for float
    // rounding) is the most the loop can take.
    for (size_t turns = 0; turns < 2 * anim.frames.size(); ++turns) {
        const float d = static_cast<float>(std::max(anim.frames[static_cast<size_t>(anim.current_frame)].duration_ms, 0));
        if (anim.elapsed_ms < d) break;
        anim.elapsed_ms -= d;
        anim.current_frame = (anim.current_frame + 1) % static_cast<int32_t>(anim.frames.size());
    }
}

}  // namespace zvb
