// Fuzz target of building a Tiled map from TMX and TSX text: the input up to the first
// NUL byte is the map file, the rest is served for every tileset file it names; a path
// ending ".png" gives a stand-in texture (never drawn), any other path fails. Whatever
// the text, the map builds or is refused with a log line, each image path is loaded
// once, every texture the map's tilesets and image layers hold is one of its images,
// its tile animations step to an end, and every tile of every layer is placed, flipped
// and tested against boxes (collisions over the whole layer and beyond) without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "game2d/tiled_model.h"

namespace {

std::string g_tmx, g_tsx;

std::string read_file(const std::string& path, std::string&) {
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".tsx") == 0 ? g_tsx : g_tmx;
}
std::set<std::string> g_loaded;

SDL_Texture* stand_in_texture(const std::string& path, float& w, float& h, std::string& error) {
    if (!g_loaded.insert(path).second) std::abort();  // the map loads an image file twice
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".png") != 0) {
        error = "not an image";
        return nullptr;
    }
    w = h = 16;
    return reinterpret_cast<SDL_Texture*>(static_cast<uintptr_t>(g_loaded.size()) << 4);
}

// Whether the texture is null or one of the map's images.
bool held_by_map(const zvb::TiledMap& map, const SDL_Texture* t) {
    if (!t) return true;
    for (const auto& [path, image] : map.images)
        if (image.texture == t) return true;
    return false;
}
void no_log(const std::string&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    g_tmx = input.substr(0, cut);
    g_tsx = cut == std::string::npos ? "" : input.substr(cut + 1);
    g_loaded.clear();
    zvb::TiledMap map;
    const zvb::TiledIo io{read_file, stand_in_texture, no_log};
    if (!zvb::load_tiled_map("/fuzz/map.tmx", "fuzz", io, map)) return 0;
    if (map.images.size() != g_loaded.size()) std::abort();
    for (const zvb::TiledTileset& ts : map.tilesets)
        if (!held_by_map(map, ts.texture)) std::abort();
    for (const auto& [name, layer] : map.image_layers)
        if (!held_by_map(map, layer.texture)) std::abort();
    for (zvb::TiledTileset& ts : map.tilesets)
        for (auto& [id, anim] : ts.animations) {
            zvb::advance_tiled_animation(anim, 1e9f);
            zvb::advance_tiled_animation(anim, 16.0f);
        }
    size_t placed = 0;
    for (const auto& [name, layer] : map.tile_layers) {
        for (size_t i = 0; i < layer.gids.size() && placed < 4096; ++i) {
            const uint32_t gid = layer.gids[i];
            int32_t local = 0;
            const zvb::TiledTileset* ts = zvb::tiled_tile_of(map, gid, local);
            if (!ts) continue;
            ++placed;
            const zvb::TiledSize own = zvb::tiled_tile_size(*ts, local);
            const int64_t w = layer.width > 0 ? layer.width : 1;
            const zvb::TiledRect f = zvb::tiled_cell_footprint(map, *ts, own, gid, static_cast<int64_t>(i) % w,
                                                               static_cast<int64_t>(i) / w);
            (void)zvb::tiled_turn_quad(zvb::tiled_tile_quad(f, gid), 30, zvb::TiledPoint{f.x, f.y});
            if (auto shapes = ts->collision_shapes.find(local); shapes != ts->collision_shapes.end())
                for (const zvb::TiledShape& shape : shapes->second)
                    for (const zvb::TiledPoint& p : shape.points) (void)zvb::tiled_place_point(p, own, gid, f);
        }
        for (const float x : {-1e30f, -40.0f, 0.0f, 7.5f, 100.0f})
            (void)zvb::tiled_collides(map, name, x, x / 2, 16, 300);
        (void)zvb::tiled_tile_at(map, name, 3, 3);
    }
    return 0;
}
