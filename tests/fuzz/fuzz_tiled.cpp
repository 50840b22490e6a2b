// Fuzz target of building a Tiled map from TMX and TSX text: the input up to the first
// NUL byte is the map file, the rest is served for every tileset file it names; images
// never load. Whatever the text, the map builds or is refused with a log line, and
// its tile animations step to an end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game2d/tiled_model.h"

namespace {

std::string g_tmx, g_tsx;

std::string read_file(const std::string& path) {
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".tsx") == 0 ? g_tsx : g_tmx;
}
SDL_Texture* no_texture(const std::string&, float&, float&, std::string& error) {
    error = "no images while fuzzing";
    return nullptr;
}
void no_log(const std::string&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    g_tmx = input.substr(0, cut);
    g_tsx = cut == std::string::npos ? "" : input.substr(cut + 1);
    zvb::TiledMap map;
    const zvb::TiledIo io{read_file, no_texture, no_log};
    if (!zvb::load_tiled_map("/fuzz/map.tmx", "fuzz", io, map)) return 0;
    for (zvb::TiledTileset& ts : map.tilesets)
        for (auto& [id, anim] : ts.animations) {
            zvb::advance_tiled_animation(anim, 1e9f);
            zvb::advance_tiled_animation(anim, 16.0f);
        }
    for (const auto& [name, layer] : map.tile_layers)
        for (uint32_t gid : layer.gids) (void)zvb::tileset_of(map, gid & zvb::kGidIdMask);
    return 0;
}
