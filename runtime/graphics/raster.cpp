// The shape rasterizers: midpoint circles, ellipses by rows and by the midpoint
// method, rounded rectangles and sectors as triangle fans; and their screen-bounded
// forms for radii beyond kExactRadiusLimit (see raster.h).
#include "graphics/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zvb {

namespace {

constexpr float kDegToRad = 0.017453294f;
constexpr double kSegmentsPerRadianPixel = 10.185916357881302;  // 32 / pi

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

void point(SDL_Renderer* r, float x, float y) { SDL_RenderPoint(r, x, y); }
void line(SDL_Renderer* r, float x1, float y1, float x2, float y2) { SDL_RenderLine(r, x1, y1, x2, y2); }

// ---- Screen-bounded forms: work in proportion to the screen, not to the shape.

// Integer offsets d from `centre` with centre + d inside [lo, hi] and |d| <= extent.
bool offsets_in(double centre, double extent, double lo, double hi, long& first, long& last) {
    const double a = std::max(std::ceil(lo - centre), -std::floor(extent));
    const double b = std::min(std::floor(hi - centre), std::floor(extent));
    if (!(a <= b)) return false;
    first = static_cast<long>(a);
    last = static_cast<long>(b);
    return true;
}

// A horizontal run cut to the bounds.
void bounded_hline(SDL_Renderer* r, const DrawBounds& b, double x1, double x2, double y) {
    if (x1 > x2) std::swap(x1, x2);
    x1 = std::max(x1, static_cast<double>(b.left));
    x2 = std::min(x2, static_cast<double>(b.right));
    if (x1 <= x2) line(r, static_cast<float>(x1), static_cast<float>(y), static_cast<float>(x2), static_cast<float>(y));
}
void bounded_vline(SDL_Renderer* r, const DrawBounds& b, double x, double y1, double y2) {
    if (y1 > y2) std::swap(y1, y2);
    y1 = std::max(y1, static_cast<double>(b.top));
    y2 = std::min(y2, static_cast<double>(b.bottom));
    if (y1 <= y2) line(r, static_cast<float>(x), static_cast<float>(y1), static_cast<float>(x), static_cast<float>(y2));
}
void bounded_point(SDL_Renderer* r, const DrawBounds& b, double x, double y) {
    if (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom)
        point(r, static_cast<float>(x), static_cast<float>(y));
}

// An ellipse (a circle when rx == ry) over the screen's rows: one run per row, or the
// two ends of the run for the outline, and for the outline the same over the columns
// so that steep parts of the curve stay closed.
void bounded_ellipse(SDL_Renderer* r, const DrawBounds& b, double cx, double cy, double rx, double ry, bool fill) {
    long first, last;
    if (offsets_in(cy, ry, b.top, b.bottom, first, last)) {
        for (long d = first; d <= last; ++d) {
            const double t = 1.0 - (static_cast<double>(d) * d) / (ry * ry);
            const double half = rx * std::sqrt(std::max(0.0, t));
            if (fill) {
                bounded_hline(r, b, cx - half, cx + half, cy + d);
            } else {
                bounded_point(r, b, cx - half, cy + d);
                bounded_point(r, b, cx + half, cy + d);
            }
        }
    }
    if (fill || !offsets_in(cx, rx, b.left, b.right, first, last)) return;
    for (long d = first; d <= last; ++d) {
        const double t = 1.0 - (static_cast<double>(d) * d) / (rx * rx);
        const double half = ry * std::sqrt(std::max(0.0, t));
        bounded_point(r, b, cx + d, cy - half);
        bounded_point(r, b, cx + d, cy + half);
    }
}

// A rounded rectangle with a large corner radius over the screen's rows (and, for the
// outline, its columns).
void bounded_rounded_rect(SDL_Renderer* r, const DrawBounds& b, double x, double y, double w, double h, double rad,
                          bool fill) {
    const double left = x + rad, right = x + w - rad, top = y + rad, bottom = y + h - rad;
    // The half-width beyond the straight part at a distance d past it.
    auto bulge = [rad](double d) { return std::sqrt(std::max(0.0, rad * rad - d * d)); };
    long first, last;
    if (offsets_in(y + h * 0.5, h * 0.5, b.top, b.bottom, first, last)) {
        for (long d = first; d <= last; ++d) {
            const double row = y + h * 0.5 + d;
            const double past = row < top ? top - row : row > bottom ? row - bottom : 0.0;
            const double half = bulge(past);
            if (fill) {
                bounded_hline(r, b, left - half, right + half, row);
            } else {
                bounded_point(r, b, left - half, row);
                bounded_point(r, b, right + half, row);
            }
        }
    }
    if (fill || !offsets_in(x + w * 0.5, w * 0.5, b.left, b.right, first, last)) return;
    for (long d = first; d <= last; ++d) {
        const double col = x + w * 0.5 + d;
        const double past = col < left ? left - col : col > right ? col - right : 0.0;
        const double half = bulge(past);
        bounded_point(r, b, col, top - half);
        bounded_point(r, b, col, bottom + half);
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

// A sector of a large radius: the filled form by runs of the screen's pixels inside
// it, the outline by the circle's screen points inside the sweep and the two radii cut
// to the screen.
void bounded_sector(SDL_Renderer* r, const DrawBounds& b, double cx, double cy, double radius, double a0, double span,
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
                if (!inside && open) line(r, static_cast<float>(run), static_cast<float>(y), static_cast<float>(x - 1),
                                          static_cast<float>(y));
                open = inside;
            }
        }
        return;
    }
    long first, last;
    auto arc_point = [&](double x, double y) {
        if (in_sweep(std::atan2(y - cy, x - cx), a0, span)) bounded_point(r, b, x, y);
    };
    if (offsets_in(cy, radius, b.top, b.bottom, first, last))
        for (long d = first; d <= last; ++d) {
            const double half = std::sqrt(std::max(0.0, radius * radius - static_cast<double>(d) * d));
            arc_point(cx - half, cy + d);
            arc_point(cx + half, cy + d);
        }
    if (offsets_in(cx, radius, b.left, b.right, first, last))
        for (long d = first; d <= last; ++d) {
            const double half = std::sqrt(std::max(0.0, radius * radius - static_cast<double>(d) * d));
            arc_point(cx + d, cy - half);
            arc_point(cx + d, cy + half);
        }
    for (double a : {a0, a0 + span}) {
        double x1 = cx, y1 = cy, x2 = cx + radius * std::cos(a), y2 = cy + radius * std::sin(a);
        if (clip_segment(b, x1, y1, x2, y2))
            line(r, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
    }
}

// The point at an angle (radians) on the circle.
SDL_FPoint on_circle(float cx, float cy, float radius, float t) {
    return SDL_FPoint{cx + radius * std::cos(t), cy + radius * std::sin(t)};
}

}  // namespace

void raster_circle_filled(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float radius) {
    if (!std::isfinite(radius) || radius <= -1.0f) return;
    if (!fits(radius)) return bounded_ellipse(r, b, cx, cy, radius, radius, true);
    midpoint_steps(static_cast<int>(radius), [&](float X, float Y) {
        line(r, cx - X, cy + Y, cx + X, cy + Y);
        line(r, cx - X, cy - Y, cx + X, cy - Y);
        line(r, cx - Y, cy + X, cx + Y, cy + X);
        line(r, cx - Y, cy - X, cx + Y, cy - X);
    });
}

void raster_circle_outline(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float radius) {
    if (!std::isfinite(radius) || radius <= -1.0f) return;
    if (!fits(radius)) return bounded_ellipse(r, b, cx, cy, radius, radius, false);
    midpoint_steps(static_cast<int>(radius), [&](float X, float Y) {
        const SDL_FPoint p[8] = {{cx + X, cy + Y}, {cx - X, cy + Y}, {cx + X, cy - Y}, {cx - X, cy - Y},
                                 {cx + Y, cy + X}, {cx - Y, cy + X}, {cx + Y, cy - X}, {cx - Y, cy - X}};
        SDL_RenderPoints(r, p, 8);
    });
}

void raster_ellipse_filled(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float rx, float ry) {
    if (!std::isfinite(rx) || !std::isfinite(ry) || ry < 0.0f) return;
    if (!fits(rx) || !fits(ry)) return bounded_ellipse(r, b, cx, cy, std::fabs(rx), ry, true);
    if (ry == 0.0f) {  // a flat ellipse is its horizontal diameter
        line(r, cx - rx, cy, cx + rx, cy);
        return;
    }
    const float inv = 1.0f / (ry * ry);
    const int last = static_cast<int>(ry);
    for (int i = static_cast<int>(-ry); i <= last; ++i) {
        const float half = rx * std::sqrt(1.0f - static_cast<float>(i * i) * inv);
        line(r, cx - half, cy + static_cast<float>(i), cx + half, cy + static_cast<float>(i));
    }
}

void raster_ellipse_outline(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float rx, float ry) {
    if (!std::isfinite(rx) || !std::isfinite(ry)) return;
    if (!fits(rx) || !fits(ry)) {
        if (ry >= 0.0f) bounded_ellipse(r, b, cx, cy, std::fabs(rx), ry, false);
        return;
    }
    const float a2 = rx * rx, b2 = ry * ry;
    float x = 0, y = ry, px = 0, py = 2 * a2 * ry;
    auto plot4 = [&] {
        const SDL_FPoint p[4] = {{cx + x, cy + y}, {cx - x, cy + y}, {cx + x, cy - y}, {cx - x, cy - y}};
        SDL_RenderPoints(r, p, 4);
    };
    // Each region advances x or y by one per step; the guard only ends loops that float
    // rounding could keep from converging.
    long guard = 2L * (static_cast<long>(std::fabs(rx)) + static_cast<long>(std::fabs(ry))) + 64;
    if (py > 0) {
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
    }
    float p = b2 * (x + 0.5f) * (x + 0.5f) + a2 * (y - 1) * (y - 1) - a2 * b2;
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
}

void raster_rounded_rect_filled(SDL_Renderer* r, const DrawBounds& b, float x, float y, float w, float h,
                                float radius) {
    const float rad = std::min({radius, w * 0.5f, h * 0.5f});
    if (!std::isfinite(rad)) return;
    if (!fits(rad)) return bounded_rounded_rect(r, b, x, y, w, h, rad, true);
    const SDL_FRect parts[3] = {{x, y + rad, w, h - 2 * rad}, {x + rad, y, w - 2 * rad, rad},
                                {x + rad, y + h - rad, w - 2 * rad, rad}};
    SDL_RenderFillRects(r, parts, 3);
    const float L = x + rad, R = x + w - rad, T = y + rad, B = y + h - rad;
    midpoint_steps(static_cast<int>(rad), [&](float X, float Y) {
        line(r, L - X, T - Y, R + X, T - Y);
        line(r, L - Y, T - X, R + Y, T - X);
        line(r, L - X, B + Y, R + X, B + Y);
        line(r, L - Y, B + X, R + Y, B + X);
    });
}

void raster_rounded_rect_outline(SDL_Renderer* r, const DrawBounds& b, float x, float y, float w, float h,
                                 float radius) {
    const float rad = std::min({radius, w * 0.5f, h * 0.5f});
    if (!std::isfinite(rad)) return;
    const float L = x + rad, R = x + w - rad, T = y + rad, B = y + h - rad;
    if (!fits(rad)) {
        bounded_hline(r, b, L, R, y);
        bounded_hline(r, b, L, R, y + h);
        bounded_vline(r, b, x, T, B);
        bounded_vline(r, b, x + w, T, B);
        return bounded_rounded_rect(r, b, x, y, w, h, rad, false);
    }
    line(r, L, y, R, y);
    line(r, L, y + h, R, y + h);
    line(r, x, T, x, B);
    line(r, x + w, T, x + w, B);
    midpoint_steps(static_cast<int>(rad), [&](float X, float Y) {
        const SDL_FPoint p[8] = {{R + X, T - Y}, {R + Y, T - X}, {L - X, T - Y}, {L - Y, T - X},
                                 {R + X, B + Y}, {R + Y, B + X}, {L - X, B + Y}, {L - Y, B + X}};
        SDL_RenderPoints(r, p, 8);
    });
}

long sector_segments(float span_radians, float radius, long minimum) {
    const double n = std::fabs(static_cast<double>(span_radians)) * radius * kSegmentsPerRadianPixel;
    if (!(n < static_cast<double>(kMaxSectorSegments))) return kMaxSectorSegments;  // NaN too
    return std::max(minimum, static_cast<long>(n));
}

namespace {

// A sector's sweep in radians and its segments. False (nothing to draw) for a
// non-finite radius or angle; a radius beyond the exact limit is drawn bounded here.
struct Sweep {
    float a0, a1, span, step;
    long segments;
};
bool sweep_of(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float radius, float start_deg, float end_deg,
              bool fill, Sweep& s) {
    if (!std::isfinite(radius) || !std::isfinite(start_deg) || !std::isfinite(end_deg)) return false;
    s.a0 = start_deg * kDegToRad;
    s.a1 = end_deg * kDegToRad;
    s.span = s.a1 - s.a0;
    if (radius > kExactRadiusLimit) {
        bounded_sector(r, b, cx, cy, radius, s.a0, s.span, fill);
        return false;
    }
    s.segments = sector_segments(s.span, radius, fill ? 32 : 16);
    s.step = s.span / static_cast<float>(s.segments);
    return true;
}

}  // namespace

void raster_sector_filled(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float radius, float start_deg,
                          float end_deg) {
    Sweep s;
    if (!sweep_of(r, b, cx, cy, radius, start_deg, end_deg, true, s)) return;
    const float a0 = s.a0, step = s.step;
    const long segments = s.segments;
    Uint8 cr = 0, cg = 0, cb = 0, ca = 0;
    SDL_GetRenderDrawColor(r, &cr, &cg, &cb, &ca);
    const SDL_FColor colour{cr * 0.003921569f, cg * 0.003921569f, cb * 0.003921569f, ca * 0.003921569f};
    std::vector<SDL_Vertex> v;
    v.reserve(static_cast<size_t>(segments) * 3);
    for (long i = 0; i < segments; ++i) {
        v.push_back(SDL_Vertex{{cx, cy}, colour, {0, 0}});
        v.push_back(SDL_Vertex{on_circle(cx, cy, radius, a0 + static_cast<float>(i) * step), colour, {0, 0}});
        v.push_back(SDL_Vertex{on_circle(cx, cy, radius, a0 + static_cast<float>(i + 1) * step), colour, {0, 0}});
    }
    SDL_RenderGeometry(r, nullptr, v.data(), static_cast<int>(v.size()), nullptr, 0);
}

void raster_sector_outline(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float radius, float start_deg,
                           float end_deg) {
    Sweep s;
    if (!sweep_of(r, b, cx, cy, radius, start_deg, end_deg, false, s)) return;
    const float a0 = s.a0, a1 = s.a1, step = s.step;
    const long segments = s.segments;
    std::vector<SDL_FPoint> path;
    path.reserve(static_cast<size_t>(segments) + 4);
    path.push_back(SDL_FPoint{cx, cy});
    for (long i = 0; i <= segments; ++i) path.push_back(on_circle(cx, cy, radius, a0 + static_cast<float>(i) * step));
    path.push_back(on_circle(cx, cy, radius, a1));
    path.push_back(SDL_FPoint{cx, cy});
    SDL_RenderLines(r, path.data(), static_cast<int>(path.size()));
}

}  // namespace zvb
