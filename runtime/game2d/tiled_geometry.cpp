// Where Tiled tiles stand and how their flags flip them: a tile's own size, the
// rectangle it covers in a cell, the place of a point of its picture (collision shapes
// follow the picture point by point), the quad a renderer that flips and turns draws,
// and how far a map's tiles reach beyond their cells. Plain arithmetic over the model,
// shared by the drawing (SDL) and the queries; no SDL here.
//
// The flags as Tiled applies them to a picture of w x h pixels: the diagonal flip swaps x
// and y (the picture becomes h x w), then the horizontal flip mirrors x, then the
// vertical mirrors y. A renderer that first flips and then turns clockwise about the
// middle draws the diagonal flip as a quarter turn of the picture flipped vertically:
// with D, the flags (H, V) are drawn as a turn by 90 degrees with the flips (V, not H).
#include <algorithm>
#include <cmath>
#include <utility>

#include "game2d/tiled_model.h"

namespace zvb {

namespace {

// cos and sin of a clockwise turn in degrees, exact at quarter turns (where a computed
// 6e-17 would move a picture's edge across a pixel's middle).
std::pair<double, double> turn(double degrees) {
    const double quarters = degrees / 90;
    if (quarters == std::floor(quarters) && std::isfinite(quarters)) {
        static const std::pair<double, double> kQuarter[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        const double q = std::fmod(quarters, 4);
        return kQuarter[static_cast<int>(q < 0 ? q + 4 : q)];
    }
    const double r = degrees * 3.14159265358979323846 / 180;
    return {std::cos(r), std::sin(r)};
}

void widen(TiledReach& reach, float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    reach.left = std::min(reach.left, x);
    reach.right = std::max(reach.right, x);
    reach.top = std::min(reach.top, y);
    reach.bottom = std::max(reach.bottom, y);
}

constexpr uint32_t kFlagSets[] = {0,
                                  kGidFlipH,
                                  kGidFlipV,
                                  kGidFlipH | kGidFlipV,
                                  kGidFlipD,
                                  kGidFlipD | kGidFlipH,
                                  kGidFlipD | kGidFlipV,
                                  kGidFlipD | kGidFlipH | kGidFlipV};

}  // namespace

TiledSize tiled_tile_size(const TiledTileset& ts, int32_t local) {
    TiledSize size{static_cast<float>(ts.tile_width), static_cast<float>(ts.tile_height)};
    if (ts.is_collection) {
        auto it = ts.tile_images.find(local);
        if (it != ts.tile_images.end() && it->second.width > 0 && it->second.height > 0)
            size = TiledSize{it->second.width, it->second.height};
    }
    return TiledSize{std::max(size.width, 0.0f), std::max(size.height, 0.0f)};
}

TiledRect tiled_cell_footprint(const TiledMap& map, const TiledTileset& ts, TiledSize own, uint32_t gid,
                               int64_t column, int64_t row) {
    const double cw = map.tile_width, ch = map.tile_height;
    const double x = static_cast<double>(column) * cw, y = static_cast<double>(row) * ch;
    if (ts.grid_size)
        return TiledRect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(cw), static_cast<float>(ch)};
    if (gid & kGidFlipD) std::swap(own.width, own.height);
    return TiledRect{static_cast<float>(x), static_cast<float>(y + ch - own.height), own.width, own.height};
}

TiledPoint tiled_place_point(TiledPoint p, TiledSize own, uint32_t gid, const TiledRect& footprint) {
    double x = p.x, y = p.y, w = own.width, h = own.height;
    if (gid & kGidFlipD) {
        std::swap(x, y);
        std::swap(w, h);
    }
    if (gid & kGidFlipH) x = w - x;
    if (gid & kGidFlipV) y = h - y;
    const double sx = w > 0 ? footprint.width / w : 1, sy = h > 0 ? footprint.height / h : 1;
    return TiledPoint{static_cast<float>(footprint.x + x * sx), static_cast<float>(footprint.y + y * sy)};
}

TiledQuad tiled_tile_quad(const TiledRect& footprint, uint32_t gid) {
    TiledQuad q;
    const bool h = (gid & kGidFlipH) != 0, v = (gid & kGidFlipV) != 0;
    if (!(gid & kGidFlipD)) {
        q.dst = footprint;
        q.flip_h = h;
        q.flip_v = v;
        return q;
    }
    const double cx = footprint.x + footprint.width / 2.0, cy = footprint.y + footprint.height / 2.0;
    q.dst = TiledRect{static_cast<float>(cx - footprint.height / 2.0), static_cast<float>(cy - footprint.width / 2.0),
                      footprint.height, footprint.width};
    q.angle = 90;
    q.flip_h = v;
    q.flip_v = !h;
    return q;
}

TiledPoint tiled_turn_point(double x, double y, float degrees, TiledPoint pivot) {
    const auto [c, s] = turn(std::isfinite(degrees) ? degrees : 0);
    const double dx = x - pivot.x, dy = y - pivot.y;
    return TiledPoint{static_cast<float>(pivot.x + dx * c - dy * s), static_cast<float>(pivot.y + dx * s + dy * c)};
}

TiledQuad tiled_turn_quad(const TiledQuad& quad, float degrees, TiledPoint pivot) {
    if (degrees == 0 || !std::isfinite(degrees)) return quad;
    const double w = quad.dst.width, h = quad.dst.height;
    const TiledPoint middle = tiled_turn_point(quad.dst.x + w / 2, quad.dst.y + h / 2, degrees, pivot);
    TiledQuad out = quad;
    out.dst.x = static_cast<float>(middle.x - w / 2);
    out.dst.y = static_cast<float>(middle.y - h / 2);
    out.angle = quad.angle + degrees;
    return out;
}

TiledReach tiled_measure_reach(const TiledMap& map) {
    TiledReach reach{0, 0, static_cast<float>(map.tile_width), static_cast<float>(map.tile_height)};
    const auto reach_of = [&](const TiledTileset& ts, int32_t local, const std::vector<TiledShape>* shapes) {
        const TiledSize own = tiled_tile_size(ts, local);
        for (const uint32_t flags : kFlagSets) {
            const TiledRect f = tiled_cell_footprint(map, ts, own, flags, 0, 0);
            widen(reach, f.x, f.y);
            widen(reach, f.x + f.width, f.y + f.height);
            if (!shapes) continue;
            for (const TiledShape& shape : *shapes) {
                if (shape.kind == TiledShape::Kind::ELLIPSE && shape.points.size() == 3) {
                    // The box around centre c with half axes a and b.
                    const TiledPoint c = tiled_place_point(shape.points[0], own, flags, f);
                    const TiledPoint a = tiled_place_point(shape.points[1], own, flags, f);
                    const TiledPoint b = tiled_place_point(shape.points[2], own, flags, f);
                    const double ax = a.x - c.x, ay = a.y - c.y, bx = b.x - c.x, by = b.y - c.y;
                    const float ex = static_cast<float>(std::hypot(ax, bx));
                    const float ey = static_cast<float>(std::hypot(ay, by));
                    widen(reach, c.x - ex, c.y - ey);
                    widen(reach, c.x + ex, c.y + ey);
                    continue;
                }
                for (const TiledPoint& p : shape.points) {
                    const TiledPoint at = tiled_place_point(p, own, flags, f);
                    widen(reach, at.x, at.y);
                }
            }
        }
    };
    for (const TiledTileset& ts : map.tilesets) {
        reach_of(ts, -1, nullptr);  // the tileset's tile size
        for (const auto& [local, image] : ts.tile_images) reach_of(ts, local, nullptr);
        for (const auto& [local, shapes] : ts.collision_shapes) reach_of(ts, local, &shapes);
    }
    return reach;
}

}  // namespace zvb
