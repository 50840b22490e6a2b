// Tiled map queries: the tile under a point and the collision test of a box against a
// tile layer.
//
// A map with a tile width or height of 0 or less has no tile under any point and
// collides with nothing; huge and non-finite positions lie outside the map. Shapes and
// boxes are closed: edges that touch meet (as SDL's float rectangles meet), a box of
// size 0 meets what it lies on, a box of negative width or height meets nothing. The
// test visits the cells whose tiles can reach the box (TiledMap::reach), so a tile
// larger than its cell, or a shape outside its picture, is met where it stands.
#include <algorithm>
#include <cmath>

#include "game2d/cells.h"
#include "game2d/tiled_model.h"

namespace zvb {

namespace {

struct Box {
    double x0, y0, x1, y1;
};

bool point_in_box(double x, double y, const Box& b) { return x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1; }

// Whether the segment from a to b meets the box (Liang-Barsky clipping, closed).
bool segment_meets_box(TiledPoint a, TiledPoint b, const Box& box) {
    double t0 = 0, t1 = 1;
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const auto clip = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double t = q / p;
        if (p < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    return clip(-dx, a.x - box.x0) && clip(dx, box.x1 - a.x) && clip(-dy, a.y - box.y0) && clip(dy, box.y1 - a.y);
}

// Even-odd rule.
bool point_in_polygon(double x, double y, const std::vector<TiledPoint>& p) {
    bool inside = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        const double xi = p[i].x, yi = p[i].y, xj = p[j].x, yj = p[j].y;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

bool polyline_meets_box(const std::vector<TiledPoint>& p, bool closed, const Box& box) {
    if (p.size() == 1) return point_in_box(p[0].x, p[0].y, box);
    for (size_t i = 0; i + 1 < p.size(); ++i)
        if (segment_meets_box(p[i], p[i + 1], box)) return true;
    return closed && p.size() > 2 && segment_meets_box(p.back(), p.front(), box);
}

// The squared distance from the origin to the segment a-b.
double origin_to_segment(double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
    const double t = len > 0 ? std::clamp(-(ax * dx + ay * dy) / len, 0.0, 1.0) : 0.0;
    const double x = ax + t * dx, y = ay + t * dy;
    return x * x + y * y;
}

// An ellipse of centre c and conjugate half axes a - c and b - c against the box: the
// box's corners taken into the frame where the ellipse is the unit disc make a
// parallelogram, which meets the disc when it holds the origin or an edge comes within
// 1 of it. An ellipse flat to a line or a point is its two axes as lines.
bool ellipse_meets_box(const std::vector<TiledPoint>& p, const Box& box) {
    const double cx = p[0].x, cy = p[0].y;
    const double ax = p[1].x - cx, ay = p[1].y - cy, bx = p[2].x - cx, by = p[2].y - cy;
    const double det = ax * by - bx * ay;
    if (!(std::fabs(det) > 1e-9 * (ax * ax + ay * ay + bx * bx + by * by))) {
        const auto end = [&](double sx, double sy) {
            return TiledPoint{static_cast<float>(cx + sx), static_cast<float>(cy + sy)};
        };
        return segment_meets_box(end(-ax, -ay), end(ax, ay), box) || segment_meets_box(end(-bx, -by), end(bx, by), box);
    }
    const double corners[4][2] = {{box.x0, box.y0}, {box.x1, box.y0}, {box.x1, box.y1}, {box.x0, box.y1}};
    double u[4], v[4];
    for (int i = 0; i < 4; ++i) {
        const double qx = corners[i][0] - cx, qy = corners[i][1] - cy;
        u[i] = (qx * by - qy * bx) / det;
        v[i] = (ax * qy - ay * qx) / det;
    }
    // The origin inside the parallelogram: on the same side of all four edges. A box of
    // no area (a segment or a point) has no inside, and its cross products are all 0
    // wherever the origin lies on its line: it meets the disc only where an edge comes
    // within 1 of the origin.
    if (box.x1 > box.x0 && box.y1 > box.y0) {
        int positive = 0, negative = 0;
        for (int i = 0, j = 3; i < 4; j = i++) {
            const double cross = (u[i] - u[j]) * (0 - v[j]) - (v[i] - v[j]) * (0 - u[j]);
            positive += cross >= 0;
            negative += cross <= 0;
        }
        if (positive == 4 || negative == 4) return true;
    }
    for (int i = 0, j = 3; i < 4; j = i++)
        if (origin_to_segment(u[j], v[j], u[i], v[i]) <= 1) return true;
    return false;
}

bool shape_meets(TiledShape::Kind kind, const std::vector<TiledPoint>& p, const Box& box) {
    if (p.empty()) return false;
    switch (kind) {
        case TiledShape::Kind::POLYGON:
            return polyline_meets_box(p, true, box) ||
                   point_in_polygon((box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2, p);
        case TiledShape::Kind::POLYLINE:
            return polyline_meets_box(p, false, box);
        case TiledShape::Kind::ELLIPSE:
            return p.size() == 3 && ellipse_meets_box(p, box);
    }
    return false;
}

Box box_of(const TiledRect& r) { return Box{r.x, r.y, static_cast<double>(r.x) + r.width, static_cast<double>(r.y) + r.height}; }

bool boxes_meet(const Box& a, const Box& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

}  // namespace

bool tiled_cell_range(double from, double to, double size, float lo, float hi, int64_t count, int64_t& first,
                      int64_t& last) {
    // A layer's size is the file's: a negative count has no cells (and no bounds to clamp to).
    if (count <= 0) return false;
    const double a = std::ceil((from - hi) / size), b = std::floor((to - lo) / size);
    if (std::isnan(a) || std::isnan(b)) return false;
    const double end = static_cast<double>(count);
    first = static_cast<int64_t>(std::clamp(a, 0.0, end));
    last = static_cast<int64_t>(std::clamp(b, -1.0, end - 1));
    return first <= last;
}

bool tiled_shape_meets_box(TiledShape::Kind kind, const std::vector<TiledPoint>& points, const TiledRect& box) {
    if (!(box.width >= 0) || !(box.height >= 0)) return false;
    return shape_meets(kind, points, box_of(box));
}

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
    if (std::isnan(x) || std::isnan(y) || !(w >= 0) || !(h >= 0)) return false;
    const TiledTileLayer& layer = it->second;
    if (layer.width <= 0 || layer.gids.empty()) return false;
    const Box box{x, y, static_cast<double>(x) + w, static_cast<double>(y) + h};
    // Rows past the end of the data hold no tiles: the walk stops there, however tall
    // the layer claims to be.
    const int64_t rows = std::min<int64_t>(layer.height, static_cast<int64_t>(layer.gids.size() - 1) / layer.width + 1);
    int64_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    const TiledReach& reach = map.reach;
    if (!tiled_cell_range(box.x0, box.x1, map.tile_width, reach.left, reach.right, layer.width, c0, c1) ||
        !tiled_cell_range(box.y0, box.y1, map.tile_height, reach.top, reach.bottom, rows, r0, r1))
        return false;
    std::vector<TiledPoint> placed;
    for (int64_t r = r0; r <= r1; ++r)
        for (int64_t c = c0; c <= c1; ++c) {
            const int64_t index = c + r * static_cast<int64_t>(layer.width);
            if (index >= static_cast<int64_t>(layer.gids.size())) continue;
            const uint32_t gid = layer.gids[static_cast<size_t>(index)];
            int32_t local = 0;
            const TiledTileset* ts = tiled_tile_of(map, gid, local);
            if (!ts) continue;
            const TiledSize own = tiled_tile_size(*ts, local);
            const TiledRect footprint = tiled_cell_footprint(map, *ts, own, gid, c, r);
            auto shapes = ts->collision_shapes.find(local);
            if (shapes == ts->collision_shapes.end()) {
                if (boxes_meet(box, box_of(footprint))) return true;
                continue;
            }
            for (const TiledShape& shape : shapes->second) {
                placed.clear();
                for (const TiledPoint& p : shape.points) placed.push_back(tiled_place_point(p, own, gid, footprint));
                if (shape_meets(shape.kind, placed, box)) return true;
            }
        }
    return false;
}

}  // namespace zvb
