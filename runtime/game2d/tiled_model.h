// The model of a map read from Tiled's TMX and TSX files, and the loader that builds
// it from their text. The loader reaches files, textures and the log only through
// TiledIo, so the same code serves the TILED. builtins (SDL) and tests (plain text).
//
// Gids: the low 29 bits are the global tile id, bit 31 flips horizontally, bit 30
// vertically, bit 29 diagonally. A tile's picture and its collision shapes are flipped
// as Tiled does: the diagonal flip (x and y swapped, a mirror about the line from the
// top-left to the bottom-right corner) first, then the horizontal, then the vertical;
// Tiled's turn to the right is thus diagonal + horizontal, to the left diagonal +
// vertical.
//
// Where a tile stands (orthogonal maps): at its own size, turned by the diagonal flip,
// its bottom-left corner on its cell's, so that a tile larger than the map's cells
// reaches up and to the right (or stretched over the cell, for a tileset drawn at the
// grid's size). A tile is solid where its collision shapes are, or over its whole picture
// when it has none.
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

struct TiledPoint {
    float x = 0, y = 0;
};

struct TiledSize {
    float width = 0, height = 0;
};

// A rectangle in pixels: a tile's place in the world, a box tested against it.
struct TiledRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// A collision shape of a tile, in the pixels of the tile's own picture from its top-left
// corner, already turned by the object's rotation. Every kind is a list of points, so
// that the tile's flips map it point by point:
// - POLYGON: a closed outline (a rectangle is its four corners);
// - POLYLINE: an open line (a point object is a line of one point);
// - ELLIPSE: its centre and the ends of two conjugate half axes (any affine map of the
//   three points is the map of the ellipse).
struct TiledShape {
    enum class Kind { POLYGON, POLYLINE, ELLIPSE };
    Kind kind = Kind::POLYGON;
    std::vector<TiledPoint> points;
};

// A collection tile's image: its resolved path and the size its image element states (0
// when it states none).
struct TiledTileImage {
    std::string path;
    float width = 0, height = 0;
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
    // The atlas's border and the gap between its tiles, in pixels.
    int32_t margin = 0, spacing = 0;
    // The number of tiles the tileset holds; -1 when the file does not say.
    int32_t tile_count = -1;
    bool is_collection = true;
    // Tiles drawn stretched over the map's cells ("tilerendersize" "grid") rather than at
    // their own size.
    bool grid_size = false;
    SDL_Texture* texture = nullptr;
    std::map<int32_t, TiledTileImage> tile_images;
    std::map<int32_t, SDL_Texture*> tile_textures;  // collection tiles drawn so far
    std::map<int32_t, TiledAnimation> animations;
    std::map<int32_t, std::vector<TiledShape>> collision_shapes;
};

struct TiledTileLayer {
    std::string name;
    int32_t width = 0, height = 0;
    bool visible = true;
    float opacity = 1;
    std::vector<uint32_t> gids;
};

enum class TiledObjectShape { RECTANGLE, ELLIPSE, POINT, POLYGON, POLYLINE, TEXT };

struct TiledObject {
    int32_t id = 0;
    std::string name, type;
    float x = 0, y = 0, width = 0, height = 0;
    float rotation = 0;  // degrees clockwise about (x, y)
    bool visible = true;
    uint32_t gid = 0;    // with its flip bits
    TiledObjectShape shape = TiledObjectShape::RECTANGLE;
    std::vector<TiledPoint> points;  // polygons and polylines, from (x, y)
    std::string text;                // text objects
    std::map<std::string, std::string> properties;
};

struct TiledObjectGroup {
    std::string name;
    bool visible = true;
    float opacity = 1;
    std::vector<TiledObject> objects;
    // Indexes into objects in the order their tiles are drawn: by y, ties in document
    // order ("draworder" "topdown", Tiled's default), or in document order ("index").
    std::vector<uint32_t> drawing_order;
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

// How far around its cell a tile can reach, pictures and collision shapes, as offsets
// from the cell's top-left corner (a map of plain tiles reaches 0, 0, tile width, tile
// height): the cells to visit for a view or a box.
struct TiledReach {
    float left = 0, top = 0, right = 0, bottom = 0;
};

struct TiledMap {
    int32_t width = 0, height = 0;
    int32_t tile_width = 32, tile_height = 32;
    TiledReach reach;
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
// The most tiles a map or a layer may have: as many as a CSV layer within
// kTiledFileLimit can list, at two bytes a tile. A larger size is no map Tiled wrote.
constexpr int64_t kTiledMaxTiles = static_cast<int64_t>(kTiledFileLimit / 2);

// The whole TMX or TSX file when it is a regular file within kTiledFileLimit, else ""
// (a FIFO, a device, a directory, a missing or unreadable file) with the reason in
// `why` (the system's text, "not a regular file", "larger than N bytes", or "the file is
// empty" for a file that holds nothing): TiledIo's read_file for files on disk.
std::string read_tiled_file(const std::string& path, std::string& why);

// Builds a map from the TMX file at path (its name only for the log); false, with the
// log line, when the file is empty, refused by the XML reader (not well formed, or past
// its bounds) or has no map element at the top level, when a tile layer holds its tiles
// in another form than CSV (base64, compressed, XML elements, an infinite map's chunks),
// when the names of its class properties' members would take more than
// kXmlBytesPerTextByte bytes per byte of its files, or when the map and the tilesets it
// names pass kTiledFileLimit bytes together.
// `map_name` is the program's name for the summary line.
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
// The tileset holding the tile of a gid (flip bits ignored) and its local id, or nullptr
// when there is none: gid 0, no tileset, or an id the tileset does not hold (past its
// tile count, or a collection's tile without an image). Such a gid neither draws nor
// collides.
const TiledTileset* tiled_tile_of(const TiledMap& map, uint32_t gid, int32_t& local);
TiledTileset* tiled_tile_of(TiledMap& map, uint32_t gid, int32_t& local);
// Whether the tileset holds a tile of this local id.
bool tiled_tile_exists(const TiledTileset& ts, int32_t local);

// Advances one animation by ms milliseconds. Durations below 0 count as 0; an
// animation whose durations sum to 0 does not advance; whole cycles of a long step are
// dropped before stepping; a non-finite step changes nothing.
void advance_tiled_animation(TiledAnimation& anim, float ms);

// ---- Geometry (tiled_geometry.cpp): where tiles stand and how they are flipped.

// A tile's own size: a collection tile's image as its image element states it, else the
// tileset's tile size.
TiledSize tiled_tile_size(const TiledTileset& ts, int32_t local);
// The rectangle the tile of a gid covers in the cell (column, row) of a tile layer.
TiledRect tiled_cell_footprint(const TiledMap& map, const TiledTileset& ts, TiledSize own, uint32_t gid,
                               int64_t column, int64_t row);
// Where a point of a tile's picture (of its own size) lands when the picture, flipped by
// the gid's flags, fills the footprint.
TiledPoint tiled_place_point(TiledPoint p, TiledSize own, uint32_t gid, const TiledRect& footprint);
// How a renderer that flips and then turns about the middle of the destination draws a
// tile flipped by the gid's flags into the footprint: the destination (the footprint
// itself, or, for a diagonal flip, the footprint turned back by a quarter about its
// middle), a clockwise angle in degrees and the flips.
struct TiledQuad {
    TiledRect dst;
    double angle = 0;
    bool flip_h = false, flip_v = false;
};
TiledQuad tiled_tile_quad(const TiledRect& footprint, uint32_t gid);
// The point (x, y) turned by degrees clockwise about the pivot (exact at quarter turns;
// a turn that is not finite is none).
TiledPoint tiled_turn_point(double x, double y, float degrees, TiledPoint pivot);
// The quad turned further by degrees clockwise about the pivot (a tile object's
// bottom-left corner).
TiledQuad tiled_turn_quad(const TiledQuad& quad, float degrees, TiledPoint pivot);
// How far the map's tiles reach around their cells (TiledMap::reach).
TiledReach tiled_measure_reach(const TiledMap& map);

// ---- Queries (tiled_queries.cpp).

// The gid under a world point of a tile layer, without flip bits; 0 outside.
uint32_t tiled_tile_at(const TiledMap& map, const std::string& layer, float x, float y);
// Whether the box meets a tile of the layer: one of its collision shapes, or its
// picture's rectangle when it has none, flipped and placed as the tile is drawn. Edges
// that touch meet; a box of negative width or height meets nothing.
bool tiled_collides(const TiledMap& map, const std::string& layer, float x, float y, float w, float h);
// The cells, first to last of `count` along one axis, whose tiles reaching [lo, hi]
// around a cell's start (cell * size) can meet [from, to], edges that touch included;
// false when there are none (or a bound is not a number).
bool tiled_cell_range(double from, double to, double size, float lo, float hi, int64_t count, int64_t& first,
                      int64_t& last);
// Whether a shape meets the box (x, y, w, h), edges that touch included.
bool tiled_shape_meets_box(TiledShape::Kind kind, const std::vector<TiledPoint>& points, const TiledRect& box);

}  // namespace zvb
