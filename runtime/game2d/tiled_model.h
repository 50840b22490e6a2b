// The model of a map read from Tiled's TMX and TSX files, and the loader that builds
// it from their text. The loader reaches files, textures and the log only through
// TiledIo, so the same code serves the TILED. builtins (SDL) and tests (plain text).
//
// Gids: the low 29 bits are the global tile id, bit 31 flips horizontally, bit 30
// vertically, bit 29 diagonally (drawn as a quarter turn clockwise).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Texture;

namespace zvb {

constexpr uint32_t kGidIdMask = 0x1FFFFFFF;
constexpr uint32_t kGidFlipH = 0x80000000u, kGidFlipV = 0x40000000u, kGidFlipD = 0x20000000u;

struct TiledFrame {
    int32_t tile_id = 0;
    int32_t duration_ms = 100;
};

struct TiledAnimation {
    std::vector<TiledFrame> frames;  // never empty
    int32_t current_frame = 0;
    float elapsed_ms = 0;
};

struct TiledRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// An image file as one map holds it: its texture, loaded the first time the map names
// the file and shared by every tileset, image layer and collection tile naming it, or
// nullptr with the reason when the file could not be loaded (not tried again while the
// map keeps the entry).
struct TiledImage {
    SDL_Texture* texture = nullptr;
    float width = 0, height = 0;
    std::string error;
};

// Textures below are the map's images' (TiledMap::images), never owned where they stand.
struct TiledTileset {
    int32_t first_gid = 1;
    std::string name;
    int32_t tile_width = 32, tile_height = 32;
    int32_t columns = 0;
    bool is_collection = true;
    SDL_Texture* texture = nullptr;
    std::map<int32_t, std::string> tile_images;
    std::map<int32_t, SDL_Texture*> tile_textures;  // collection tiles drawn so far
    std::map<int32_t, TiledAnimation> animations;
    std::map<int32_t, std::vector<TiledRect>> collision_boxes;
};

struct TiledTileLayer {
    std::string name;
    int32_t width = 0, height = 0;
    bool visible = true;
    float opacity = 1;
    std::vector<uint32_t> gids;
};

struct TiledObject {
    int32_t id = 0;
    std::string name, type;
    float x = 0, y = 0, width = 0, height = 0;
    uint32_t gid = 0;
    std::map<std::string, std::string> properties;
};

struct TiledObjectGroup {
    std::string name;
    bool visible = true;
    float opacity = 1;
    std::vector<TiledObject> objects;
};

struct TiledImageLayer {
    std::string name;
    bool visible = true;
    float opacity = 1;
    SDL_Texture* texture = nullptr;
    float offset_x = 0, offset_y = 0;
    float width = 0, height = 0;
};

enum class TiledLayerKind : int32_t { TILES = 0, OBJECTS = 1, IMAGE = 2 };

struct TiledLayerRef {
    TiledLayerKind kind;
    std::string name;
};

struct TiledMap {
    int32_t width = 0, height = 0;
    int32_t tile_width = 32, tile_height = 32;
    std::map<std::string, std::string> properties;
    std::vector<TiledTileset> tilesets;  // ascending first_gid
    std::map<std::string, TiledTileLayer> tile_layers;
    std::map<std::string, TiledObjectGroup> object_groups;
    std::map<std::string, TiledImageLayer> image_layers;
    std::vector<TiledLayerRef> layer_order;
    // By resolved path: the one texture of each image file the map names, so the map's
    // image memory is at most one texture per distinct file. The map's owner destroys
    // them, once, when it frees or replaces the map, and forgets them when the renderer
    // goes (which took them along).
    std::map<std::string, TiledImage> images;
};

// What the loader needs from outside.
struct TiledIo {
    // The whole file, or "" when it cannot be read or is empty, with the reason in `why`.
    std::string (*read_file)(const std::string& path, std::string& why);
    // A texture of the image file with its size, or nullptr (error text in `error`).
    SDL_Texture* (*load_texture)(const std::string& path, float& width, float& height, std::string& error);
    void (*log)(const std::string& line);
};

// What a map uses an image file for, named in the line that reports its failure.
enum class TiledImageUse { TILESET, LAYER };

// The map's image of the file at a resolved path: loaded through io the first time
// the map names the file, the same entry after (a failure included). A file that fails
// is reported once, when the map first names it: "Error loading tileset image: PATH
// (REASON)" for an atlas or a collection tile, "Error loading layer image: ..." for an
// image layer.
const TiledImage& tiled_image(TiledMap& map, const std::string& path, const TiledIo& io, TiledImageUse use);

// 64 MiB: a TMX or TSX file of this size holds CSV layers of some ten million tiles,
// far beyond any map a game draws. It bounds each file and all the files of one load
// together; the XML tree of a file takes at most kXmlBytesPerTextByte times its size.
constexpr size_t kTiledFileLimit = size_t{64} << 20;

// The whole TMX or TSX file when it is a regular file within kTiledFileLimit, else ""
// (a FIFO, a device, a directory, a missing or unreadable file) with the reason in
// `why` (the system's text, "not a regular file", "larger than N bytes", or "the file is
// empty" for a file that holds nothing): TiledIo's read_file for files on disk.
std::string read_tiled_file(const std::string& path, std::string& why);

// Builds a map from the TMX file at path (its name only for the log); false, with the
// log line, when the file is empty, refused by the XML reader's bounds or has no map
// element at the top level, or when the map and the tilesets it names pass
// kTiledFileLimit bytes together. `map_name` is the program's name for the summary line.
bool load_tiled_map(const std::string& path, const std::string& map_name, const TiledIo& io, TiledMap& out);

// The CSV tile data of a layer: unsigned 32-bit values wrapping modulo 2^32, '-'
// negating; bytes that are neither digits, '-' nor separators are skipped.
std::vector<uint32_t> parse_csv_tiles(std::string_view text);

// The parent directory of a path, split at '/' and '\'; "" for a bare file name.
std::string parent_directory(const std::string& path);
// base joined with relative, made absolute and normal; the plain join when that fails.
std::string resolve_relative_path(const std::string& base, const std::string& relative);

// The tileset of a global tile id (the last with first_gid <= id), or nullptr.
const TiledTileset* tileset_of(const TiledMap& map, uint32_t global_id);
TiledTileset* tileset_of(TiledMap& map, uint32_t global_id);

// Advances one animation by ms milliseconds. Durations below 0 count as 0; an
// animation whose durations sum to 0 does not advance; whole cycles of a long step are
// dropped before stepping; a non-finite step changes nothing.
void advance_tiled_animation(TiledAnimation& anim, float ms);

// The gid under a world point of a tile layer, without flip bits; 0 outside.
uint32_t tiled_tile_at(const TiledMap& map, const std::string& layer, float x, float y);
// Whether the box meets a non-empty tile's cell or one of its collision boxes.
bool tiled_collides(const TiledMap& map, const std::string& layer, float x, float y, float w, float h);

}  // namespace zvb
