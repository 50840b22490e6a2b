// Gathering the pixels of shapes as bits of the screen and handing them to SDL as
// rectangles of whole pixels (shape_pixels.h).
#include "graphics/shape_pixels.h"

#include <algorithm>
#include <cmath>

#include "graphics/frame_present.h"
#include "graphics/graphics_state.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

// The most bits the marks may take at once: 32 MiB, a screen of 16384 x 16384 pixels, the
// largest texture renderers commonly take. A larger screen is gathered in bands of rows.
constexpr uint64_t kMostPixelBits = uint64_t{1} << 28;
// Rectangles handed to SDL in one call: SDL allocates each call's vertices at once.
constexpr size_t kRectsPerCall = 16384;
// Past this length a point along a segment, found by its fraction of the length, may lie
// off its line by 2^-53 of the length: a 2^-27 of a pixel here, whole rows and columns
// for a segment between two ends far off (from -1e300 to 1e300 every fraction through
// the screen is the same double, 0.5). Longer than any screen is wide.
constexpr double kLongSegment = 67108864.0;  // 2^26

// a * b - c * d to within a few units of the last place of the result, however nearly
// the products cancel (Kahan's difference of products: the rounding of c * d recovered by
// a fused multiply-add).
double difference_of_products(double a, double b, double c, double d) {
    const double w = c * d;
    const double e = std::fma(-c, d, w);
    return std::fma(a, b, -w) + e;
}

// Cuts a long segment to the bounds from its exact line: the line through both ends, as
// v * du = u * dv + k on its main axis u (the one it moves along faster), with the
// constant k kept to all its digits, so each cut end lies where the line crosses its bound
// to a fraction of a pixel, however far off the ends are. The ends are first scaled by a
// power of two (exactly) so that their products stay within a double.
bool clip_long_segment(const DrawBounds& b, double& x1, double& y1, double& x2, double& y2) {
    const double most = std::max({std::fabs(x1), std::fabs(y1), std::fabs(x2), std::fabs(y2)});
    const int shift = most > 0x1p500 ? std::ilogb(most) - 500 : 0;
    const auto down = [shift](double v) { return std::ldexp(v, -shift); };
    const auto up = [shift](double v) { return std::ldexp(v, shift); };
    const bool steep = std::fabs(down(y2) - down(y1)) > std::fabs(down(x2) - down(x1));
    double u1 = down(x1), v1 = down(y1), u2 = down(x2), v2 = down(y2);
    double lo = down(b.left), hi = down(b.right), v_lo = down(b.top), v_hi = down(b.bottom);
    if (steep) {
        std::swap(u1, v1);
        std::swap(u2, v2);
        std::swap(lo, v_lo);
        std::swap(hi, v_hi);
    }
    const double du = u2 - u1, dv = v2 - v1, k = difference_of_products(u2, v1, u1, v2);
    lo = std::max(lo, std::min(u1, u2));
    hi = std::min(hi, std::max(u1, u2));
    // The bound across that cut lo or hi, where one did: the end lies on it exactly.
    double lo_across = NAN, hi_across = NAN;
    if (dv != 0) {  // where the line is within the bounds across
        const double run = du / dv, start = -k / dv;  // u = v * run + start
        double a = std::fma(v_lo, run, start), z = std::fma(v_hi, run, start), a_across = v_lo, z_across = v_hi;
        if (a > z) {
            std::swap(a, z);
            std::swap(a_across, z_across);
        }
        if (a > lo) lo = a, lo_across = a_across;
        if (z < hi) hi = z, hi_across = z_across;
    } else if (!(v_lo <= v1 && v1 <= v_hi)) {
        return false;
    }
    if (!(lo <= hi)) return false;
    // An end within the bounds stays as it was given; a cut one lies on the line.
    const auto end_at = [&](double u, double across, double& x, double& y) {
        double point[2] = {u, !std::isnan(across) ? across
                              : dv == 0           ? v1
                                                  : std::clamp(std::fma(u, dv / du, k / du), v_lo, v_hi)};
        if (steep) std::swap(point[0], point[1]);
        x = up(point[0]);
        y = up(point[1]);
    };
    const bool forward = u1 <= u2;
    if (!(lo <= u1 && u1 <= hi)) end_at(forward ? lo : hi, forward ? lo_across : hi_across, x1, y1);
    if (!(lo <= u2 && u2 <= hi)) end_at(forward ? hi : lo, forward ? hi_across : lo_across, x2, y2);
    return true;
}

// Cuts the segment to the bounds (Liang-Barsky); false when nothing is left. A cut end
// lies on its bound exactly, and its other coordinate is worked out from the end of the
// segment nearer to it, so that a segment from the screen to 1e300 keeps the digits of
// the end on the screen, and one along a row or a column its row or column. A segment
// longer than kLongSegment is cut from its exact line.
bool clip_segment(const DrawBounds& b, double& x1, double& y1, double& x2, double& y2) {
    if (!(std::max(std::fabs(x2 - x1), std::fabs(y2 - y1)) <= kLongSegment))
        return clip_long_segment(b, x1, y1, x2, y2);
    double t0 = 0, t1 = 1;
    int side0 = -1, side1 = -1;  // the bound that cut each end: left, right, top, bottom
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - b.left, b.right - x1, y1 - b.top, b.bottom - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0 && t > t0) {
            t0 = t;
            side0 = i;
        } else if (p[i] > 0 && t < t1) {
            t1 = t;
            side1 = i;
        }
    }
    if (!(t0 <= t1)) return false;
    const double bound[4] = {b.left, b.right, b.top, b.bottom};
    const double ox1 = x1, oy1 = y1, ox2 = x2, oy2 = y2;
    const auto cut = [&](double t, int side, double& x, double& y) {
        if (side < 0) return;
        x = t <= 0.5 ? ox1 + t * dx : ox2 - (1 - t) * dx;
        y = t <= 0.5 ? oy1 + t * dy : oy2 - (1 - t) * dy;
        (side < 2 ? x : y) = bound[side];
    };
    cut(t0, side0, x1, y1);
    cut(t1, side1, x2, y2);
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

ShapePixels& g_pixels = process_lifetime<ShapePixels>();

}  // namespace

// On a screen its window shows at a scale, a pixel's edges fall between window pixels,
// and renderers round them differently: the software renderer cuts each edge and size
// down (the rows of a shape scaled up by 1.5 left a window row between them, and scaled
// down by 0.7 fell on one row and blended there twice), others take the window pixels
// whose centres a rectangle holds, a centre on its edge going either way. Edges a quarter
// of a window pixel past those centres round alike everywhere.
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
    if (count <= 0) return;
    SDL_RenderFillRects(r, rects, count);
    draws_queued(r, static_cast<size_t>(count));
}

ShapePixels& ShapePixels::start() {
    const GraphicsState& g = graphics_state();
    ShapePixels& p = g_pixels;
    p.renderer_ = g.renderer;
    p.bounds_ = DrawBounds{-1.0, -1.0, g.logical_width + 1.0, g.logical_height + 1.0};
    p.fit_screen(g.logical_width, g.logical_height);
    p.coloured_ = false;
    // Marks a call left behind when it was left by an error are no one's.
    if (p.top_ <= p.bottom_) {
        for (long y = p.top_; y <= p.bottom_; ++y) {
            uint64_t* row = &p.bits_[static_cast<size_t>(y - p.band_top_) * p.words_];
            std::fill(row + p.first_word_, row + p.last_word_ + 1, uint64_t{0});
        }
        p.bottom_ = p.top_ - 1;
    }
    return p;
}

void ShapePixels::fit_screen(int32_t width, int32_t height) {
    if (width == width_ && height == height_ && !bits_.empty()) return;
    width_ = std::max<int32_t>(width, 0);
    height_ = std::max<int32_t>(height, 0);
    words_ = (static_cast<size_t>(width_) + 63) / 64;
    const uint64_t row_bits = std::max<uint64_t>(words_ * 64, 64);
    band_rows_ = static_cast<long>(std::clamp<uint64_t>(kMostPixelBits / row_bits, 1, std::max(height_, 1)));
    band_top_ = 0;
    top_ = 0;
    bottom_ = -1;
    bits_.assign(words_ * static_cast<size_t>(band_rows_), 0);
}

void ShapePixels::release() {
    std::vector<uint64_t>().swap(bits_);
    std::vector<Run>().swap(runs_);
    std::vector<Open>().swap(open_);
    std::vector<Open>().swap(next_open_);
    std::vector<SDL_FRect>().swap(rects_);
    width_ = height_ = 0;
    top_ = 0;
    bottom_ = -1;
}

// Only a screen larger than the bits hold has bands: the marks so far are drawn, and the
// band moves on to the row, in the direction the shape goes.
void ShapePixels::move_band(long y) {
    draw();
    const long last_top = std::max<long>(height_ - band_rows_, 0);
    band_top_ = std::clamp<long>(y < band_top_ ? y - band_rows_ + 1 : y, 0, last_top);
}

void ShapePixels::run(long y, long x1, long x2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y < 0 || y >= height_) return;
    x1 = std::max(x1, 0L);
    x2 = std::min(x2, static_cast<long>(width_) - 1);
    if (x1 > x2) return;
    if (y < band_top_ || y >= band_top_ + band_rows_) move_band(y);
    uint64_t* row = &bits_[static_cast<size_t>(y - band_top_) * words_];
    const size_t w1 = static_cast<size_t>(x1) >> 6, w2 = static_cast<size_t>(x2) >> 6;
    const uint64_t from = ~uint64_t{0} << (x1 & 63), to = ~uint64_t{0} >> (63 - (x2 & 63));
    if (w1 == w2) {
        row[w1] |= from & to;
    } else {
        row[w1] |= from;
        std::fill(row + w1 + 1, row + w2, ~uint64_t{0});
        row[w2] |= to;
    }
    if (top_ > bottom_) {
        top_ = bottom_ = y;
        first_word_ = w1;
        last_word_ = w2;
        return;
    }
    top_ = std::min(top_, y);
    bottom_ = std::max(bottom_, y);
    first_word_ = std::min(first_word_, w1);
    last_word_ = std::max(last_word_, w2);
}

void ShapePixels::span(double y, double x1, double x2) {
    if (all_finite({y, x1, x2})) run(pixel_of(y), pixel_of(x1), pixel_of(x2));
}

void ShapePixels::segment(double x1, double y1, double x2, double y2) {
    if (!all_finite({x1, y1, x2, y2}) || !clip_segment(bounds_, x1, y1, x2, y2)) return;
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

// The runs of marked pixels of row y, in order, into runs_; the row's marks are cleared.
void ShapePixels::row_runs(long y) {
    runs_.clear();
    uint64_t* row = &bits_[static_cast<size_t>(y - band_top_) * words_];
    long start = -1;
    for (size_t w = first_word_; w <= last_word_; ++w) {
        const uint64_t bits = row[w];
        row[w] = 0;
        const long base = static_cast<long>(w) * 64;
        int at = 0;
        while (at < 64) {
            if (start < 0) {
                const uint64_t rest = bits >> at;
                if (rest == 0) break;
                at += __builtin_ctzll(rest);
                start = base + at;
            }
            const uint64_t gaps = ~bits >> at;
            if (gaps == 0) break;  // the run goes on into the next word
            at += __builtin_ctzll(gaps);
            runs_.push_back(Run{static_cast<int32_t>(start), static_cast<int32_t>(base + at - 1)});
            start = -1;
        }
    }
    if (start >= 0) runs_.push_back(Run{static_cast<int32_t>(start), static_cast<int32_t>(last_word_ * 64 + 63)});
}

void ShapePixels::add_rect(const Open& o, long bottom) {
    rects_.push_back(SDL_FRect{static_cast<float>(o.x1), static_cast<float>(o.top), static_cast<float>(o.x2 - o.x1 + 1),
                               static_cast<float>(bottom - o.top)});
    if (rects_.size() >= kRectsPerCall) send_rects();
}

void ShapePixels::send_rects() {
    if (!rects_.empty()) fill_whole_pixels(renderer_, rects_.data(), static_cast<int>(rects_.size()));
    rects_.clear();
}

// Row by row over the box of the marks; a run equal to one of the row above continues its
// rectangle, the others close theirs. The rectangles do not overlap, so their order is free.
void ShapePixels::draw() {
    if (top_ > bottom_) return;
    open_.clear();
    for (long y = top_; y <= bottom_ + 1; ++y) {
        if (y <= bottom_) row_runs(y);
        else runs_.clear();
        next_open_.clear();
        size_t i = 0;
        for (const Run& run : runs_) {
            while (i < open_.size() && (open_[i].x1 < run.x1 || (open_[i].x1 == run.x1 && open_[i].x2 < run.x2)))
                add_rect(open_[i++], y);
            if (i < open_.size() && open_[i].x1 == run.x1 && open_[i].x2 == run.x2) {
                next_open_.push_back(open_[i++]);
            } else {
                next_open_.push_back(Open{run.x1, run.x2, y});
            }
        }
        while (i < open_.size()) add_rect(open_[i++], y);
        open_.swap(next_open_);
    }
    send_rects();
    bottom_ = top_ - 1;
}

void ShapePixels::opaque_colour(uint8_t r, uint8_t g, uint8_t b) {
    if (coloured_ && r == red_ && g == green_ && b == blue_) return;
    draw();
    coloured_ = true;
    red_ = r, green_ = g, blue_ = b;
    SDL_SetRenderDrawColor(renderer_, r, g, b, 255);
}

const WindowClient& shape_pixels_window_client() {
    static const WindowClient client = [] {
        WindowClient c;
        c.teardown = [] { g_pixels.release(); };
        return c;
    }();
    return client;
}

}  // namespace zvb
