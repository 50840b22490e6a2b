// The shape rasterizers: lines by Bresenham's steps, midpoint circles, ellipses by rows
// and by the midpoint method, rounded rectangles by the pixel centres they enclose,
// sectors as the circles cut to their sweep; and
// the screen-bounded forms for radii beyond kExactRadiusLimit (see raster.h). Each marks
// its pixels in the ShapePixels it is given.
#include "graphics/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "graphics/degrees.h"

namespace zvb {

namespace {

constexpr double kTurnDegrees = 360.0;

// The first pixel whose centre lies at or past the edge of an area.
long first_centre_from(double edge) {
    return static_cast<long>(std::clamp(std::ceil(edge - 0.5), -kFarPixel, kFarPixel));
}

// The midpoint circle steps for an integer radius: calls step(X, Y) for each.
template <class Step>
void midpoint_steps(int radius, Step step) {
    if (radius < 0) return;
    int x = radius, y = 0, d = 1 - x;
    while (x >= y) {
        step(static_cast<double>(x), static_cast<double>(y));
        ++y;
        if (d < 0) {
            d += 2 * y + 1;
        } else {
            --x;
            d += 2 * (y - x) + 1;
        }
    }
}

// Integer offsets d from `centre` with centre + d inside [lo, hi] and |d| <= extent.
bool offsets_in(double centre, double extent, double lo, double hi, long& first, long& last) {
    const double a = std::max(std::ceil(lo - centre), -std::floor(extent));
    const double b = std::min(std::floor(hi - centre), std::floor(extent));
    if (!(a <= b)) return false;
    first = static_cast<long>(a);
    last = static_cast<long>(b);
    return true;
}

// The half-chord of a unit-free ellipse at offset d from its centre along an axis of
// the given radius: 1 at the centre, 0 at the end of the axis (also for a radius of 0).
double chord(double d, double radius) {
    if (d == 0) return 1.0;
    const double t = d / radius;
    return std::sqrt(std::max(0.0, 1.0 - t * t));
}

// An ellipse (a circle when rx == ry) over the screen's rows: one run per row, or the
// two ends of the run for the outline, and for the outline the same over the columns
// so that steep parts of the curve stay closed.
void bounded_ellipse(ShapePixels& px, double cx, double cy, double rx, double ry, bool fill) {
    const DrawBounds& b = px.bounds();
    long first, last;
    if (offsets_in(cy, ry, b.top, b.bottom, first, last)) {
        for (long d = first; d <= last; ++d) {
            const double half = rx * chord(static_cast<double>(d), ry);
            if (fill) {
                px.span(cy + d, cx - half, cx + half);
            } else {
                px.dot(cx - half, cy + d);
                px.dot(cx + half, cy + d);
            }
        }
    }
    if (fill || !offsets_in(cx, rx, b.left, b.right, first, last)) return;
    for (long d = first; d <= last; ++d) {
        const double half = ry * chord(static_cast<double>(d), rx);
        px.dot(cx + d, cy - half);
        px.dot(cx + d, cy + half);
    }
}

bool fits(double radius) { return std::fabs(radius) <= kExactRadiusLimit; }

// A box given by a corner and a signed size: its first and last pixel on one axis. Its
// two edges are the corner and the corner plus the size, each worked out once, so that
// a far edge takes nothing from the near one (the corner moved by the size and then
// back lost the size's last digits: 90 - 1e18 + 1e18 is 128).
bool box_pixels(double at, double size, long& first, long& last) {
    const double near = size < 0 ? at + size : at, far = size < 0 ? at : at + size;
    first = first_centre_from(near);
    last = first_centre_from(far) - 1;
    return first <= last;
}

// Columns x1..x2 of rows y1..y2 (inclusive), the rows cut to the bounds.
void fill_pixels(ShapePixels& px, long x1, long y1, long x2, long y2) {
    y1 = std::max(y1, pixel_of(px.bounds().top));
    y2 = std::min(y2, pixel_of(px.bounds().bottom));
    for (long y = y1; y <= y2; ++y) px.run(y, x1, x2);
}

// A sector's sides: the directions of its two radii, from the one the sweep starts at
// clockwise to the other (a sweep backwards covers what the sweep forwards from its end
// does), and the angle between them, at most a full turn.
struct SectorSides {
    Direction from, to;
    double extent;  // degrees, 0 to 360
};
SectorSides sector_sides(double start_deg, double end_deg) {
    double span = end_deg - start_deg;
    if (!(std::fabs(span) < kTurnDegrees)) span = kTurnDegrees;
    const double first = span < 0 ? end_deg : start_deg, extent = std::fabs(span);
    return SectorSides{direction_of(first), direction_of(first + extent), extent};
}

// The offsets x on the row at offset d from a sector's centre that hold its points, as
// up to two intervals (an empty one has lo > hi). Within half a turn a point lies
// clockwise of the first radius and anticlockwise of the second; past it, either; a
// sweep of no extent is its one radius.
struct RowCut {
    double lo[2], hi[2];
};
RowCut sector_row_cut(const SectorSides& s, double d) {
    RowCut cut{{-INFINITY, INFINITY}, {INFINITY, -INFINITY}};
    if (s.extent >= kTurnDegrees) return cut;
    // a x + b >= 0 as the interval [lo, hi] of x.
    const auto half_line = [](double a, double b, double& lo, double& hi) {
        lo = -INFINITY;
        hi = INFINITY;
        if (a > 0) lo = -b / a;
        else if (a < 0) hi = -b / a;
        else if (b < 0) lo = INFINITY;
    };
    double lo1, hi1, lo2, hi2;
    half_line(-s.from.sin, s.from.cos * d, lo1, hi1);  // clockwise of the first
    half_line(s.to.sin, -s.to.cos * d, lo2, hi2);      // anticlockwise of the second
    if (s.extent > kTurnDegrees / 2) {
        cut = RowCut{{lo1, lo2}, {hi1, hi2}};
    } else {
        cut.lo[0] = std::max(lo1, lo2);
        cut.hi[0] = std::min(hi1, hi2);
        if (s.extent == 0) {  // and ahead of the centre, not behind it
            double lo3, hi3;
            half_line(s.from.cos, s.from.sin * d, lo3, hi3);
            cut.lo[0] = std::max(cut.lo[0], lo3);
            cut.hi[0] = std::min(cut.hi[0], hi3);
        }
    }
    return cut;
}

bool in_cut(const RowCut& cut, double x) {
    return (cut.lo[0] <= x && x <= cut.hi[0]) || (cut.lo[1] <= x && x <= cut.hi[1]);
}

// Marks the pixels of the sector's part of the row at offset d, whose disc's chord is
// [-half, half].
void sector_row(ShapePixels& px, const SectorSides& s, double cx, double cy, double d, double half) {
    const RowCut cut = sector_row_cut(s, d);
    for (int i = 0; i < 2; ++i) {
        const double lo = std::max(cut.lo[i], -half), hi = std::min(cut.hi[i], half);
        if (lo <= hi) px.span(cy + d, cx + lo, cx + hi);
    }
}

}  // namespace

void raster_point(ShapePixels& px, double x, double y) { px.dot(x, y); }

void raster_line(ShapePixels& px, double x1, double y1, double x2, double y2) { px.segment(x1, y1, x2, y2); }

void raster_rect(ShapePixels& px, double x, double y, double w, double h, bool fill) {
    long x1, x2, y1, y2;
    if (!all_finite({x, y, w, h}) || !box_pixels(x, w, x1, x2) || !box_pixels(y, h, y1, y2)) return;
    if (fill) return fill_pixels(px, x1, y1, x2, y2);
    fill_pixels(px, x1, y1, x2, y1);
    fill_pixels(px, x1, y2, x2, y2);
    fill_pixels(px, x1, y1, x1, y2);
    fill_pixels(px, x2, y1, x2, y2);
}

void raster_circle_filled(ShapePixels& px, double cx, double cy, double radius) {
    if (!all_finite({cx, cy, radius}) || radius <= -1.0) return;
    if (!fits(radius)) return bounded_ellipse(px, cx, cy, radius, radius, true);
    midpoint_steps(static_cast<int>(radius), [&](double X, double Y) {
        px.span(cy + Y, cx - X, cx + X);
        px.span(cy - Y, cx - X, cx + X);
        px.span(cy + X, cx - Y, cx + Y);
        px.span(cy - X, cx - Y, cx + Y);
    });
}

void raster_circle_outline(ShapePixels& px, double cx, double cy, double radius) {
    if (!all_finite({cx, cy, radius}) || radius <= -1.0) return;
    if (!fits(radius)) return bounded_ellipse(px, cx, cy, radius, radius, false);
    midpoint_steps(static_cast<int>(radius), [&](double X, double Y) {
        for (double sx : {X, -X})
            for (double sy : {Y, -Y}) {
                px.dot(cx + sx, cy + sy);
                px.dot(cx + sy, cy + sx);
            }
    });
}

void raster_ellipse_filled(ShapePixels& px, double cx, double cy, double rx, double ry) {
    if (!all_finite({cx, cy, rx, ry}) || ry < 0.0) return;
    if (!fits(rx) || !fits(ry)) return bounded_ellipse(px, cx, cy, std::fabs(rx), ry, true);
    const int last = static_cast<int>(ry);  // a flat ellipse is its horizontal diameter
    for (int i = -last; i <= last; ++i) {
        const double half = rx * chord(i, ry);
        px.span(cy + static_cast<double>(i), cx - half, cx + half);
    }
}

// An ellipse thinner than a pixel on either axis is drawn from its exact curve, which
// makes it the line of its longer diameter, as the filled form draws it. The midpoint
// method keeps its own numbers in floats.
void raster_ellipse_outline(ShapePixels& px, double cx, double cy, double rx_in, double ry_in) {
    if (!all_finite({cx, cy, rx_in, ry_in}) || ry_in < 0.0) return;
    rx_in = std::fabs(rx_in);
    if (!fits(rx_in) || !fits(ry_in) || rx_in < 1.0 || ry_in < 1.0)
        return bounded_ellipse(px, cx, cy, rx_in, ry_in, false);
    const float rx = static_cast<float>(rx_in), ry = static_cast<float>(ry_in);
    const float a2 = rx * rx, b2 = ry * ry;
    float x = 0, y = ry, px_ = 0, py = 2 * a2 * ry;
    auto plot4 = [&] {
        px.dot(cx + x, cy + y);
        px.dot(cx - x, cy + y);
        px.dot(cx + x, cy - y);
        px.dot(cx - x, cy - y);
    };
    // Each region advances x or y by one per step; the guard only ends loops that float
    // rounding could keep from converging.
    long guard = 2L * (static_cast<long>(rx) + static_cast<long>(ry)) + 64;
    float p = b2 - a2 * ry + 0.25f * a2;
    do {
        plot4();
        px_ += 2 * b2;
        x += 1;
        if (p < 0) {
            p += b2 + px_;
        } else {
            y -= 1;
            py -= 2 * a2;
            p += b2 + px_ - py;
        }
    } while (px_ < py && --guard > 0);
    p = b2 * (x + 0.5f) * (x + 0.5f) + a2 * (y - 1) * (y - 1) - a2 * b2;
    while (y >= 0 && --guard > 0) {
        plot4();
        py -= 2 * a2;
        y -= 1;
        if (p > 0) {
            p += a2 - py;
        } else {
            x += 1;
            px_ += 2 * ry * ry;
            p += px_ + a2 - py;
        }
    }
}

// The pixels whose centres lie inside the rounded box, row by row; the outline is those
// of them with a neighbour above, below or beside outside the shape. Only the rows of
// the screen (and one beyond, for the outline) are looked at.
void raster_rounded_rect(ShapePixels& px, double x, double y, double w, double h, double radius, bool fill) {
    long top, bottom, left, right;  // the box's rows; its columns only to see that it has any
    if (!all_finite({x, y, w, h, radius}) || !box_pixels(x, w, left, right) || !box_pixels(y, h, top, bottom)) return;
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    const double rad = std::clamp(radius, 0.0, std::min(w, h) * 0.5);
    auto row = [&](long py, long& first, long& last) {
        if (py < top || py > bottom) return false;
        const double yc = static_cast<double>(py) + 0.5;
        const double past = yc < y + rad ? y + rad - yc : yc > y + h - rad ? yc - (y + h - rad) : 0.0;
        const double inset = past > 0 ? rad - std::sqrt(std::max(0.0, rad * rad - past * past)) : 0.0;
        first = first_centre_from(x + inset);
        last = first_centre_from(x + w - inset) - 1;
        return first <= last;
    };
    const DrawBounds& b = px.bounds();
    const long from = std::max(top, pixel_of(b.top) - 1), to = std::min(bottom, pixel_of(b.bottom) + 1);
    for (long py = from; py <= to; ++py) {
        long first, last;
        if (!row(py, first, last)) continue;
        if (fill) {
            px.run(py, first, last);
            continue;
        }
        // The columns of the row whose four neighbours are all inside.
        long inner_first = first + 1, inner_last = last - 1, a, z;
        for (long next : {py - 1, py + 1}) {
            if (row(next, a, z)) {
                inner_first = std::max(inner_first, a);
                inner_last = std::min(inner_last, z);
            } else {
                inner_last = inner_first - 1;
            }
        }
        if (inner_first > inner_last) {
            px.run(py, first, last);
        } else {
            if (first < inner_first) px.run(py, first, inner_first - 1);
            if (inner_last < last) px.run(py, inner_last + 1, last);
        }
    }
}

// The rows of the disc, as CIRCLE fills it, cut to the sweep: a sector of a full turn is
// the filled circle. For a radius beyond the exact limit, the screen's rows only.
void raster_sector_filled(ShapePixels& px, double cx, double cy, double radius, double start_deg, double end_deg) {
    if (!all_finite({cx, cy, radius, start_deg, end_deg}) || radius <= -1.0) return;
    const SectorSides s = sector_sides(start_deg, end_deg);
    if (fits(radius)) {
        midpoint_steps(static_cast<int>(radius), [&](double X, double Y) {
            for (double d : {Y, -Y}) sector_row(px, s, cx, cy, d, X);
            for (double d : {X, -X}) sector_row(px, s, cx, cy, d, Y);
        });
        return;
    }
    const DrawBounds& b = px.bounds();
    long first, last;
    if (!offsets_in(cy, radius, b.top, b.bottom, first, last)) return;
    for (long d = first; d <= last; ++d) {
        const double dy = static_cast<double>(d);
        sector_row(px, s, cx, cy, dy, radius * chord(dy, radius));
    }
}

// The circle's points, as CIRCLE draws them, that lie in the sweep, and the two radii to
// the circle at the exact directions of the angles: a sector of a full turn is the circle
// and one radius.
void raster_sector_outline(ShapePixels& px, double cx, double cy, double radius, double start_deg, double end_deg) {
    if (!all_finite({cx, cy, radius, start_deg, end_deg}) || radius <= -1.0) return;
    const SectorSides s = sector_sides(start_deg, end_deg);
    const auto arc_point = [&](double dx, double dy) {
        if (in_cut(sector_row_cut(s, dy), dx)) px.dot(cx + dx, cy + dy);
    };
    double reach = radius;
    if (fits(radius)) {
        reach = std::trunc(radius);
        midpoint_steps(static_cast<int>(radius), [&](double X, double Y) {
            for (double sx : {X, -X})
                for (double sy : {Y, -Y}) {
                    arc_point(sx, sy);
                    arc_point(sy, sx);
                }
        });
    } else {
        const DrawBounds& b = px.bounds();
        long lo, hi;
        if (offsets_in(cy, radius, b.top, b.bottom, lo, hi))
            for (long d = lo; d <= hi; ++d) {
                const double half = radius * chord(static_cast<double>(d), radius);
                arc_point(-half, static_cast<double>(d));
                arc_point(half, static_cast<double>(d));
            }
        if (offsets_in(cx, radius, b.left, b.right, lo, hi))
            for (long d = lo; d <= hi; ++d) {
                const double half = radius * chord(static_cast<double>(d), radius);
                arc_point(static_cast<double>(d), -half);
                arc_point(static_cast<double>(d), half);
            }
    }
    for (const Direction& u : {s.from, s.to}) px.segment(cx, cy, cx + reach * u.cos, cy + reach * u.sin);
}

}  // namespace zvb
