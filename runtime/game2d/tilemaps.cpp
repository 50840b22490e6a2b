// Tilemaps: named grids of tile ids over one tileset image, drawn through the camera,
// with cell reads and writes, the tile under a point and the corner test of a sprite.
//
// A map whose tile width or height is 0 or less, or whose tileset is narrower than one
// tile (no tileset column), draws nothing, has no tile under any point (0) and collides
// with nothing. Positions whose cell quotient is huge or not finite lie outside the map.
#include <SDL3/SDL.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/builtin_api.h"
#include "game2d/camera.h"
#include "game2d/cells.h"
#include "game2d/game2d_bodies.h"
#include "game2d/sprites.h"
#include "game2d/tilemaps.h"
#include "graphics/graphics_state.h"
#include "graphics/media_parts.h"
#include "graphics/texture_drawing.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

// Every tilemap by name, kept for the life of the process; TILEMAP.CREATE assigns over a map of
// the same name and tilemaps_clear erases them all, so pointers from find_tilemap do not outlive a
// clear.
std::unordered_map<std::string, Tilemap>& g_tilemaps = process_lifetime<std::unordered_map<std::string, Tilemap>>();

// Looks the map up by name or raises a media error that names the calling builtin.
Tilemap& map_or_raise(const char* name, std::string_view map) {
    auto it = g_tilemaps.find(std::string(map));
    if (it == g_tilemaps.end()) raise_media(std::string(name) + ": unknown tilemap '" + std::string(map) + "'");
    return it->second;
}

// Builtins that take the map name as argument 0 go through here.
Tilemap& map_arg(const Args& a) { return map_or_raise(a.name(), a.str(0)); }

}  // namespace

bool Tilemap::usable() const { return tile_w > 0 && tile_h > 0 && columns >= 1; }

// Rows may differ in length, so the column is checked against this row's own size: column 5 of a
// 3-entry row gives nullptr even when the longest row has 8.
int32_t* Tilemap::cell(int64_t column, int64_t row) {
    if (row < 0 || row >= static_cast<int64_t>(rows.size())) return nullptr;
    std::vector<int32_t>& r = rows[static_cast<size_t>(row)];
    if (column < 0 || column >= static_cast<int64_t>(r.size())) return nullptr;
    return &r[static_cast<size_t>(column)];
}

// An unusable map, or a quotient cell_of cannot turn into a cell, answers 0 before any lookup.
int32_t Tilemap::tile_at(double x, double y) {
    int64_t c = 0, r = 0;
    if (!usable() || !cell_of(x / tile_w, c) || !cell_of(y / tile_h, r)) return 0;
    const int32_t* p = cell(c, r);
    return p ? *p : 0;
}

// Only the four corners are looked up, and a tile is solid when its id is above 0, so negative ids
// never hit.
bool Tilemap::box_hits(float x, float y, float w, float h) {
    if (!usable()) return false;
    const float inv_w = 1.0f / static_cast<float>(tile_w), inv_h = 1.0f / static_cast<float>(tile_h);
    // The far corners are at x + w - 1, so the box covers pixels x to x + w - 1: with 16-pixel
    // tiles, x 0 and w 16 give a right corner of 15, still column 0.
    const float corners[4][2] = {{x, y}, {x + w - 1, y}, {x, y + h - 1}, {x + w - 1, y + h - 1}};
    for (const auto& pt : corners) {
        int64_t c = 0, r = 0;
        // A corner with no cell is skipped rather than ending the test.
        if (!cell_of(pt[0] * inv_w, c) || !cell_of(pt[1] * inv_h, r)) continue;
        const int32_t* p = cell(c, r);
        if (p && *p > 0) return true;
    }
    return false;
}

void tilemaps_clear() { g_tilemaps.clear(); }

Tilemap* find_tilemap(const std::string& name) {
    auto it = g_tilemaps.find(name);
    return it == g_tilemaps.end() ? nullptr : &it->second;
}

// Arguments: 0 the name, 1 the tileset image id, 2 the rows, 3 and 4 the tile size.
Value tilemap_create_body(VM&, Args a) {
    Tilemap m;
    m.image_id = static_cast<int32_t>(a.integer(1));
    ImageEntry* e = image_table_find(m.image_id);
    if (!e) raise_media("TILEMAP.CREATE: invalid tileset image id");
    m.tile_w = static_cast<int32_t>(a.integer(3));
    m.tile_h = static_cast<int32_t>(a.integer(4));
    float tw = 0, th = 0;
    // Without a texture the width stays 0, giving 0 columns and an unusable map.
    if (e->texture) SDL_GetTextureSize(e->texture, &tw, &th);
    int64_t cols = 0;
    // A 96-pixel-wide tileset with 32-pixel tiles gives 3 columns.
    m.columns = m.tile_w > 0 && cell_of(tw / static_cast<float>(m.tile_w), cols) ? static_cast<int32_t>(cols) : 0;
    if (a[2].is_array())
        for (const Value& row : a.items(2)) {
            std::vector<int32_t> cells;
            // A row that is not an array still adds an empty row, so later row indexes keep their
            // places.
            if (row.is_array())
                for (const Value& v : value_as_array(row)->items) cells.push_back(static_cast<int32_t>(value_to_int64(v)));
            m.width = std::max<int32_t>(m.width, static_cast<int32_t>(cells.size()));
            m.rows.push_back(std::move(cells));
        }
    g_tilemaps[std::string(a.str(0))] = std::move(m);
    return Value();
}

Value tilemap_draw_body(VM&, Args a) {
    require_screen("TILEMAP.DRAW");
    const Tilemap& m = map_arg(a);
    const auto [dx, dy] = view_offset_args(a, 1);
    ImageEntry* e = image_table_find(m.image_id);
    if (!e || !e->texture || !m.usable()) return Value();
    SDL_Renderer* r = graphics_state().renderer;
    const int64_t tw = m.tile_w, th = m.tile_h;
    for (size_t row = 0; row < m.rows.size(); ++row)
        for (size_t col = 0; col < m.rows[row].size(); ++col) {
            const int64_t k = m.rows[row][col];
            if (k <= 0) continue;
            // Tile k comes from tileset cell k - 1 in row-major order: with 3 columns, k 5 is cell
            // 4, column 1 and row 1, so it is read at (tw, th).
            const TexturePart src{static_cast<double>(tw * ((k - 1) % m.columns)),
                                  static_cast<double>(((k - 1) / m.columns) * th), static_cast<double>(tw),
                                  static_cast<double>(th)};
            // Cells are laid out at column times tile width, shifted by the view offset.
            const SDL_FRect dst{static_cast<float>(tw * static_cast<int64_t>(col)) - dx,
                                static_cast<float>(th * static_cast<int64_t>(row)) - dy, static_cast<float>(tw),
                                static_cast<float>(th)};
            draw_texture(r, e->texture, &src, area_of(dst));
        }
    return Value();
}

Value tilemap_set_body(VM&, Args a) {
    // A write outside any row's entries is dropped without an error.
    if (int32_t* p = map_arg(a).cell(a.integer(1), a.integer(2))) *p = static_cast<int32_t>(a.integer(3));
    return Value();
}

// A read outside the entries gives 0, the same as an empty cell.
Value tilemap_get_body(VM&, Args a) {
    const int32_t* p = map_arg(a).cell(a.integer(1), a.integer(2));
    return value_from_int64(p ? *p : 0);
}

Value tilemap_size_body(VM&, Args a) {
    const Tilemap& m = map_arg(a);
    // Gives [longest row, row count].
    return value_new_array({value_from_int64(m.width), value_from_int64(static_cast<int64_t>(m.rows.size()))});
}

// Unlike the other builtins, the sprite id comes first and the map name second.
Value tilemap_collides_body(VM&, Args a) {
    const Sprite& s = find_sprite("TILEMAP.COLLIDES", static_cast<int32_t>(a.integer(0)));
    Tilemap& m = map_or_raise("TILEMAP.COLLIDES", a.str(1));
    return value_from_bool(m.box_hits(s.x, s.y, s.box_w(), s.box_h()));
}

Value tilemap_tile_at_body(VM&, Args a) { return value_from_int64(map_arg(a).tile_at(a.num(1), a.num(2))); }

}  // namespace zvb
