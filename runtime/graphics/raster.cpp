// The shape rasterizers: lines by Bresenham's steps, midpoint circles, ellipses by rows
// and by the midpoint method, rounded rectangles by the pixel centres they enclose,
// sectors as triangle fans and arcs; and the screen-bounded forms for radii beyond
// kExactRadiusLimit (see raster.h). Everything but the filled sector, which SDL draws as
// triangles that do not overlap, is gathered in a PixelRuns and drawn from there.
#include "graphics/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zvb {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kTurnDegrees = 360.0;
constexpr double kSegmentsPerRadianPixel = 10.185916357881302;  // 32 / pi
// Pixel indices far outside any screen are held at this distance, so that a coordinate
// of 1e30 converts without overflow and is still cut away.
constexpr double kFarPixel = 1e12;

bool finite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// The pixel that holds a point-like coordinate.
long pixel_of(double v) { return static_cast<long>(std::clamp(std::floor(v), -kFarPixel, kFarPixel)); }
// The first pixel whose centre lies at or past the edge of an area.
long first_centre_from(double edge) {
    return static_cast<long>(std::clamp(std::ceil(edge - 0.5), -kFarPixel, kFarPixel));
}

// Cuts the segment to the bounds (Liang-Barsky); false when nothing is left.
bool clip_segment(const DrawBounds& b, double& x1, double& y1, double& x2, double& y2) {
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - b.left, b.right - x1, y1 - b.top, b.bottom - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
    x2 = x1 + t1 * dx;
    y2 = y1 + t1 * dy;
    x1 += t0 * dx;
    y1 += t0 * dy;
    return true;
}

// A screen pixel's edges on one axis, moved to where the window shows them: past the
// centres of the window pixels the screen pixel holds by a quarter of a window pixel.
// False when it holds no window pixel's centre (a screen scaled down).
bool to_window_pixels(float& at, float& size, double scale) {
    const double first = std::ceil(at * scale - 0.5), end = std::ceil((static_cast<double>(at) + size) * scale - 0.5);
    if (!(first < end)) return false;
    at = static_cast<float>((first + 0.25) / scale);
    size = static_cast<float>((end - first + 0.125) / scale);
    return true;
}

// Fills rectangles of whole screen pixels. On a screen its window shows at a scale, a
// pixel's edges fall between window pixels, and renderers round them differently: the
// software renderer cuts each edge and size down (the rows of a shape scaled up by 1.5
// left a window row between them, and scaled down by 0.7 fell on one row and blended
// there twice), others take the window pixels whose centres a rectangle holds, a centre
// on its edge going either way. Edges a quarter of a window pixel past those centres
// round alike everywhere, so each screen pixel shows on the window pixels whose centres
// it holds, on every renderer. The rectangles are changed in place.
// The scale at which the window shows the screen on each axis; false when it shows it
// pixel for pixel (or the renderer draws into a picture of its own).
bool window_scale(SDL_Renderer* r, double& sx, double& sy) {
    int logical_w = 0, logical_h = 0;
    SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
    SDL_FRect window{};
    SDL_GetRenderLogicalPresentation(r, &logical_w, &logical_h, &mode);
    SDL_GetRenderLogicalPresentationRect(r, &window);
    if (mode == SDL_LOGICAL_PRESENTATION_DISABLED || logical_w <= 0 || logical_h <= 0 ||
        (window.w == static_cast<float>(logical_w) && window.h == static_cast<float>(logical_h)))
        return false;
    sx = window.w / logical_w;
    sy = window.h / logical_h;
    return true;
}

void fill_whole_pixels(SDL_Renderer* r, SDL_FRect* rects, int count) {
    double sx = 1, sy = 1;
    if (window_scale(r, sx, sy)) {
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            SDL_FRect k = rects[i];
            if (to_window_pixels(k.x, k.w, sx) && to_window_pixels(k.y, k.h, sy)) rects[kept++] = k;
        }
        count = kept;
    }
    if (count > 0) SDL_RenderFillRects(r, rects, count);
}

// The pixels of one shape as runs of a row, cut to the bounds. Merged before they are
// drawn, so that a pixel that several steps of a rasterizer reach is drawn once. One per
// thread, reused, so that a batch of many small shapes allocates nothing per shape.
class PixelRuns {
public:
    void begin(const DrawBounds& b) {
        runs_.clear();
        bounds_ = b;
        left_ = pixel_of(b.left);
        right_ = pixel_of(b.right);
        top_ = pixel_of(b.top);
        bottom_ = pixel_of(b.bottom);
    }
    // Columns x1 to x2 (in either order) of row y.
    void run(long y, long x1, long x2) {
        if (x1 > x2) std::swap(x1, x2);
        if (y < top_ || y > bottom_) return;
        x1 = std::max(x1, left_);
        x2 = std::min(x2, right_);
        if (x1 <= x2) runs_.push_back(Run{y, x1, x2});
    }
    // The pixels from the one that holds (x1, y) to the one that holds (x2, y).
    void span(double y, double x1, double x2) {
        if (finite({y, x1, x2})) run(pixel_of(y), pixel_of(x1), pixel_of(x2));
    }
    void dot(double x, double y) { span(y, x, x); }
    // The pixels of the line between two points, cut to the bounds first.
    void segment(double x1, double y1, double x2, double y2) {
        if (!finite({x1, y1, x2, y2}) || !clip_segment(bounds_, x1, y1, x2, y2)) return;
        long x = pixel_of(x1), y = pixel_of(y1);
        const long xe = pixel_of(x2), ye = pixel_of(y2);
        const long dx = std::labs(xe - x), dy = -std::labs(ye - y);
        const long sx = x < xe ? 1 : -1, sy = y < ye ? 1 : -1;
        long err = dx + dy, start = x;
        while (x != xe || y != ye) {
            const long e2 = 2 * err;
            long nx = x, ny = y;
            if (e2 >= dy) {
                err += dy;
                nx += sx;
            }
            if (e2 <= dx) {
                err += dx;
                ny += sy;
            }
            if (ny != y) {
                run(y, start, x);
                start = nx;
            }
            x = nx;
            y = ny;
        }
        run(y, start, x);
    }
    void draw(SDL_Renderer* r) {
        if (runs_.empty()) return;
        std::sort(runs_.begin(), runs_.end(),
                  [](const Run& a, const Run& b) { return a.y != b.y ? a.y < b.y : a.x1 < b.x1; });
        rects_.clear();
        Run open = runs_[0];
        auto close = [this, &open] {
            rects_.push_back(SDL_FRect{static_cast<float>(open.x1), static_cast<float>(open.y),
                                       static_cast<float>(open.x2 - open.x1 + 1), 1.0f});
        };
        for (size_t i = 1; i < runs_.size(); ++i) {
            const Run& n = runs_[i];
            if (n.y == open.y && n.x1 <= open.x2 + 1) {
                open.x2 = std::max(open.x2, n.x2);
            } else {
                close();
                open = n;
            }
        }
        close();
        fill_whole_pixels(r, rects_.data(), static_cast<int>(rects_.size()));
    }

private:
    struct Run {
        long y, x1, x2;
    };
    std::vector<Run> runs_;
    std::vector<SDL_FRect> rects_;
    DrawBounds bounds_{};
    long left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
};

PixelRuns& runs_for_shape(const DrawBounds& b) {
    thread_local PixelRuns runs;
    runs.begin(b);
    return runs;
}

// The midpoint circle steps for an integer radius: calls step(X, Y) for each.
template <class Step>
void midpoint_steps(int radius, Step step) {
    if (radius < 0) return;
    int x = radius, y = 0, d = 1 - x;
    while (x >= y) {
        step(static_cast<float>(x), static_cast<float>(y));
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
void bounded_ellipse(PixelRuns& runs, const DrawBounds& b, double cx, double cy, double rx, double ry, bool fill) {
    long first, last;
    if (offsets_in(cy, ry, b.top, b.bottom, first, last)) {
        for (long d = first; d <= last; ++d) {
            const double half = rx * chord(static_cast<double>(d), ry);
            if (fill) {
                runs.span(cy + d, cx - half, cx + half);
            } else {
                runs.dot(cx - half, cy + d);
                runs.dot(cx + half, cy + d);
            }
        }
    }
    if (fill || !offsets_in(cx, rx, b.left, b.right, first, last)) return;
    for (long d = first; d <= last; ++d) {
        const double half = ry * chord(static_cast<double>(d), rx);
        runs.dot(cx + d, cy - half);
        runs.dot(cx + d, cy + half);
    }
}

bool fits(float radius) { return std::fabs(radius) <= kExactRadiusLimit; }

// Whether the direction t (radians) lies in the sweep from a0 over span.
bool in_sweep(double t, double a0, double span) {
    constexpr double kTurn = 6.283185307179586;
    if (std::fabs(span) >= kTurn) return true;
    double d = std::fmod(span >= 0 ? t - a0 : a0 - t, kTurn);
    if (d < 0) d += kTurn;
    return d <= std::fabs(span);
}

// A sector of a large radius: the filled form by runs of the screen's pixels inside
// it, the outline by the circle's screen points inside the sweep and the two radii.
void bounded_sector(PixelRuns& runs, const DrawBounds& b, double cx, double cy, double radius, double a0, double span,
                    bool fill) {
    if (fill) {
        const double r2 = radius * radius;
        for (double y = std::ceil(b.top); y <= b.bottom; ++y) {
            double run = 0;
            bool open = false;
            for (double x = std::ceil(b.left); x <= b.right + 1; ++x) {
                const double dx = x - cx, dy = y - cy;
                const bool inside = x <= b.right && dx * dx + dy * dy <= r2 && in_sweep(std::atan2(dy, dx), a0, span);
                if (inside && !open) run = x;
                if (!inside && open) runs.span(y, run, x - 1);
                open = inside;
            }
        }
        return;
    }
    long first, last;
    auto arc_point = [&](double x, double y) {
        if (in_sweep(std::atan2(y - cy, x - cx), a0, span)) runs.dot(x, y);
    };
    if (offsets_in(cy, radius, b.top, b.bottom, first, last))
        for (long d = first; d <= last; ++d) {
            const double half = radius * chord(static_cast<double>(d), radius);
            arc_point(cx - half, cy + d);
            arc_point(cx + half, cy + d);
        }
    if (offsets_in(cx, radius, b.left, b.right, first, last))
        for (long d = first; d <= last; ++d) {
            const double half = radius * chord(static_cast<double>(d), radius);
            arc_point(cx + d, cy - half);
            arc_point(cx + d, cy + half);
        }
    for (double a : {a0, a0 + span}) runs.segment(cx, cy, cx + radius * std::cos(a), cy + radius * std::sin(a));
}

// The point at an angle (radians) on the circle.
SDL_FPoint on_circle(double cx, double cy, double radius, double t) {
    return SDL_FPoint{static_cast<float>(cx + radius * std::cos(t)), static_cast<float>(cy + radius * std::sin(t))};
}

// Fills the pixels of columns x1..x2 and rows y1..y2 (inclusive), cut to the bounds.
void fill_pixels(SDL_Renderer* r, const DrawBounds& b, long x1, long y1, long x2, long y2) {
    x1 = std::max(x1, pixel_of(b.left));
    x2 = std::min(x2, pixel_of(b.right));
    y1 = std::max(y1, pixel_of(b.top));
    y2 = std::min(y2, pixel_of(b.bottom));
    if (x1 > x2 || y1 > y2) return;
    SDL_FRect rect{static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2 - x1 + 1),
                   static_cast<float>(y2 - y1 + 1)};
    fill_whole_pixels(r, &rect, 1);
}

// A box given by a corner and a signed size: its first and last pixel on one axis.
bool box_pixels(double at, double size, long& first, long& last) {
    if (size < 0) {
        at += size;
        size = -size;
    }
    first = first_centre_from(at);
    last = first_centre_from(at + size) - 1;
    return first <= last;
}

}  // namespace

void raster_line(SDL_Renderer* r, const DrawBounds& b, double x1, double y1, double x2, double y2) {
    PixelRuns& runs = runs_for_shape(b);
    runs.segment(x1, y1, x2, y2);
    runs.draw(r);
}

void raster_points(SDL_Renderer* r, const SDL_FPoint* points, int count) {
    double sx = 1, sy = 1;
    if (count <= 0) return;
    if (!window_scale(r, sx, sy)) {
        SDL_RenderPoints(r, points, count);
        return;
    }
    thread_local std::vector<SDL_FRect> pixels;
    pixels.clear();
    for (int i = 0; i < count; ++i)
        if (finite({points[i].x, points[i].y}))
            pixels.push_back(SDL_FRect{std::floor(points[i].x), std::floor(points[i].y), 1.0f, 1.0f});
    fill_whole_pixels(r, pixels.data(), static_cast<int>(pixels.size()));
}

void raster_rect(SDL_Renderer* r, const DrawBounds& b, double x, double y, double w, double h, bool fill) {
    long x1, x2, y1, y2;
    if (!finite({x, y, w, h}) || !box_pixels(x, w, x1, x2) || !box_pixels(y, h, y1, y2)) return;
    if (fill) return fill_pixels(r, b, x1, y1, x2, y2);
    fill_pixels(r, b, x1, y1, x2, y1);
    if (y2 == y1) return;
    fill_pixels(r, b, x1, y2, x2, y2);
    fill_pixels(r, b, x1, y1 + 1, x1, y2 - 1);
    if (x2 != x1) fill_pixels(r, b, x2, y1 + 1, x2, y2 - 1);
}

void raster_circle_filled(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float radius) {
    if (!finite({cx, cy, radius}) || radius <= -1.0f) return;
    PixelRuns& runs = runs_for_shape(b);
    if (!fits(radius)) {
        bounded_ellipse(runs, b, cx, cy, radius, radius, true);
    } else {
        midpoint_steps(static_cast<int>(radius), [&](float X, float Y) {
            runs.span(cy + Y, cx - X, cx + X);
            runs.span(cy - Y, cx - X, cx + X);
            runs.span(cy + X, cx - Y, cx + Y);
            runs.span(cy - X, cx - Y, cx + Y);
        });
    }
    runs.draw(r);
}

void raster_circle_outline(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float radius) {
    if (!finite({cx, cy, radius}) || radius <= -1.0f) return;
    PixelRuns& runs = runs_for_shape(b);
    if (!fits(radius)) {
        bounded_ellipse(runs, b, cx, cy, radius, radius, false);
    } else {
        midpoint_steps(static_cast<int>(radius), [&](float X, float Y) {
            for (float sx : {X, -X})
                for (float sy : {Y, -Y}) {
                    runs.dot(cx + sx, cy + sy);
                    runs.dot(cx + sy, cy + sx);
                }
        });
    }
    runs.draw(r);
}

void raster_ellipse_filled(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float rx, float ry) {
    if (!finite({cx, cy, rx, ry}) || ry < 0.0f) return;
    PixelRuns& runs = runs_for_shape(b);
    if (!fits(rx) || !fits(ry)) {
        bounded_ellipse(runs, b, cx, cy, std::fabs(rx), ry, true);
    } else {  // a flat ellipse is its horizontal diameter
        const int last = static_cast<int>(ry);
        for (int i = -last; i <= last; ++i) {
            const double half = rx * chord(i, ry);
            runs.span(cy + static_cast<double>(i), cx - half, cx + half);
        }
    }
    runs.draw(r);
}

// An ellipse thinner than a pixel on either axis is drawn from its exact curve, which
// makes it the line of its longer diameter, as the filled form draws it.
void raster_ellipse_outline(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float rx, float ry) {
    if (!finite({cx, cy, rx, ry}) || ry < 0.0f) return;
    rx = std::fabs(rx);
    PixelRuns& runs = runs_for_shape(b);
    if (!fits(rx) || !fits(ry) || rx < 1.0f || ry < 1.0f) {
        bounded_ellipse(runs, b, cx, cy, rx, ry, false);
        return runs.draw(r);
    }
    const float a2 = rx * rx, b2 = ry * ry;
    float x = 0, y = ry, px = 0, py = 2 * a2 * ry;
    auto plot4 = [&] {
        runs.dot(cx + x, cy + y);
        runs.dot(cx - x, cy + y);
        runs.dot(cx + x, cy - y);
        runs.dot(cx - x, cy - y);
    };
    // Each region advances x or y by one per step; the guard only ends loops that float
    // rounding could keep from converging.
    long guard = 2L * (static_cast<long>(rx) + static_cast<long>(ry)) + 64;
    float p = b2 - a2 * ry + 0.25f * a2;
    do {
        plot4();
        px += 2 * b2;
        x += 1;
        if (p < 0) {
            p += b2 + px;
        } else {
            y -= 1;
            py -= 2 * a2;
            p += b2 + px - py;
        }
    } while (px < py && --guard > 0);
    p = b2 * (x + 0.5f) * (x + 0.5f) + a2 * (y - 1) * (y - 1) - a2 * b2;
    while (y >= 0 && --guard > 0) {
        plot4();
        py -= 2 * a2;
        y -= 1;
        if (p > 0) {
            p += a2 - py;
        } else {
            x += 1;
            px += 2 * ry * ry;
            p += px + a2 - py;
        }
    }
    runs.draw(r);
}

// The pixels whose centres lie inside the rounded box, row by row; the outline is those
// of them with a neighbour above, below or beside outside the shape. Only the rows of
// the screen (and one beyond, for the outline) are looked at.
void raster_rounded_rect(SDL_Renderer* r, const DrawBounds& b, double x, double y, double w, double h, double radius,
                         bool fill) {
    long top, bottom, left, right;  // the box's rows; its columns only to see that it has any
    if (!finite({x, y, w, h, radius}) || !box_pixels(x, w, left, right) || !box_pixels(y, h, top, bottom)) return;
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
    PixelRuns& runs = runs_for_shape(b);
    const long from = std::max(top, pixel_of(b.top) - 1), to = std::min(bottom, pixel_of(b.bottom) + 1);
    for (long py = from; py <= to; ++py) {
        long first, last;
        if (!row(py, first, last)) continue;
        if (fill) {
            runs.run(py, first, last);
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
            runs.run(py, first, last);
        } else {
            if (first < inner_first) runs.run(py, first, inner_first - 1);
            if (inner_last < last) runs.run(py, inner_last + 1, last);
        }
    }
    runs.draw(r);
}

long sector_segments(float span_radians, float radius, long minimum) {
    const double n = std::fabs(static_cast<double>(span_radians)) * radius * kSegmentsPerRadianPixel;
    if (!(n < static_cast<double>(kMaxSectorSegments))) return kMaxSectorSegments;  // NaN too
    return std::max(minimum, static_cast<long>(n));
}

namespace {

// A sector's sweep in radians and its segments. False (nothing more to draw) for a
// non-finite radius or angle, and for a radius beyond the exact limit, which is drawn
// bounded here. A sweep is at most one turn; its start is taken within one turn.
struct Sweep {
    double a0, span, step;
    long segments;
};
bool sweep_of(PixelRuns& runs, const DrawBounds& b, float cx, float cy, float radius, double start_deg, double end_deg,
              bool fill, Sweep& s) {
    if (!finite({cx, cy, radius, start_deg, end_deg})) return false;
    double span_deg = end_deg - start_deg;
    if (!(std::fabs(span_deg) < kTurnDegrees)) span_deg = std::copysign(kTurnDegrees, span_deg);
    s.a0 = std::fmod(start_deg, kTurnDegrees) * kDegToRad;
    s.span = span_deg * kDegToRad;
    if (radius > kExactRadiusLimit) {
        bounded_sector(runs, b, cx, cy, radius, s.a0, s.span, fill);
        return false;
    }
    s.segments = sector_segments(static_cast<float>(s.span), radius, fill ? 32 : 16);
    s.step = s.span / static_cast<double>(s.segments);
    return true;
}

}  // namespace

void raster_sector_filled(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float radius, double start_deg,
                          double end_deg) {
    PixelRuns& runs = runs_for_shape(b);
    Sweep s;
    if (!sweep_of(runs, b, cx, cy, radius, start_deg, end_deg, true, s)) return runs.draw(r);
    Uint8 cr = 0, cg = 0, cb = 0, ca = 0;
    SDL_GetRenderDrawColor(r, &cr, &cg, &cb, &ca);
    const SDL_FColor colour{cr * 0.003921569f, cg * 0.003921569f, cb * 0.003921569f, ca * 0.003921569f};
    std::vector<SDL_Vertex> v;
    v.reserve(static_cast<size_t>(s.segments) * 3);
    for (long i = 0; i < s.segments; ++i) {
        v.push_back(SDL_Vertex{{cx, cy}, colour, {0, 0}});
        v.push_back(SDL_Vertex{on_circle(cx, cy, radius, s.a0 + static_cast<double>(i) * s.step), colour, {0, 0}});
        v.push_back(SDL_Vertex{on_circle(cx, cy, radius, s.a0 + static_cast<double>(i + 1) * s.step), colour, {0, 0}});
    }
    SDL_RenderGeometry(r, nullptr, v.data(), static_cast<int>(v.size()), nullptr, 0);
}

void raster_sector_outline(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float radius, double start_deg,
                           double end_deg) {
    PixelRuns& runs = runs_for_shape(b);
    Sweep s;
    if (sweep_of(runs, b, cx, cy, radius, start_deg, end_deg, false, s)) {
        SDL_FPoint last{cx, cy};
        for (long i = 0; i <= s.segments; ++i) {
            const SDL_FPoint next = on_circle(cx, cy, radius, s.a0 + static_cast<double>(i) * s.step);
            runs.segment(last.x, last.y, next.x, next.y);
            last = next;
        }
        runs.segment(last.x, last.y, cx, cy);
    }
    runs.draw(r);
}

}  // namespace zvb
