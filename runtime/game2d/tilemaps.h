// Tilemaps: a named grid of tile ids over one tileset image of the image table. Tile
// id k > 0 shows tileset cell k - 1 row-major; 0 is empty; negative ids are kept but
// neither drawn nor solid. Rows may differ in length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvb {

struct Tilemap {
    int32_t image_id = 0;
    int32_t tile_w = 0, tile_h = 0;
    int32_t columns = 0;  // tileset cells per row, fixed at creation
    std::vector<std::vector<int32_t>> rows;
    int32_t width = 0;  // the longest row

    // Whether cell arithmetic has a meaning: a positive tile size and a tileset column.
    bool usable() const;
    // The cell, or nullptr where its row has no entry.
    int32_t* cell(int64_t column, int64_t row);
    // The tile id under a world point; 0 outside the map.
    int32_t tile_at(double x, double y);
    // Whether a corner of the box lies on a solid tile.
    bool box_hits(float x, float y, float w, float h);
};

Tilemap* find_tilemap(const std::string& name);
void tilemaps_clear();

}  // namespace zvb
