// Drawing textures cut to the screen (texture_drawing.h).
#include "graphics/texture_drawing.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "graphics/degrees.h"
#include "graphics/frame_present.h"
#include "graphics/graphics_state.h"
#include "graphics/media_parts.h"

namespace zvb {

namespace {

// A piece of a draw on one axis: the texels [s0, s0 + sw] over the pixels [d0, d0 + dw].
// `single`: one whole texel, which shows one colour however far it is stretched.
struct Piece {
    double s0, sw, d0, dw;
    bool single;
};

// Whether the draw reaches past [v0, v1], the part of the axis the screen shows, by more
// than half its length; only then is it cut.
bool reaches_far(const Piece& whole, double v0, double v1) {
    const double margin = (v1 - v0) / 2;
    return whole.d0 < v0 - margin || whole.d0 + whole.dw > v1 + margin;
}

// The pieces of the draw that [v0, v1] shows: at a cut edge the texel there, stretched to
// the edge; between, the texels shown whole, which keep the draw's own scale. None when
// nothing of it shows.
int cut_axis(const Piece& whole, double v0, double v1, Piece out[3]) {
    const double d1 = whole.d0 + whole.dw;
    const double lo = std::max(whole.d0, v0), hi = std::min(d1, v1);
    if (!(lo < hi)) return 0;
    const bool cut_lo = whole.d0 < v0, cut_hi = d1 > v1;
    const double per_pixel = whole.sw / whole.dw;
    const auto texel_at = [&](double x) { return whole.s0 + (x - whole.d0) * per_pixel; };
    const auto pixel_at = [&](double u) { return whole.d0 + (u - whole.s0) / per_pixel; };
    int n = 0;
    double from = whole.s0, to = whole.s0 + whole.sw, from_x = whole.d0, to_x = d1;
    if (cut_lo) {
        const double t = std::floor(texel_at(lo));
        const double edge = std::min(pixel_at(t + 1), hi);
        out[n++] = Piece{t, 1, lo, edge - lo, true};
        from = t + 1;
        from_x = edge;
    }
    if (cut_hi) {
        const double t = std::ceil(texel_at(hi)) - 1;
        if (!cut_lo || t >= from) {
            const double edge = std::max(pixel_at(t), lo);
            out[n++] = Piece{t, 1, edge, hi - edge, true};
            to = t;
            to_x = edge;
        } else {
            to = from;
        }
    }
    if (from < to) out[n++] = Piece{from, to - from, from_x, to_x - from_x, false};
    return n;
}

// Mirrors a piece's pixels about the centre of [d0, d0 + dw].
Piece mirrored(Piece p, double d0, double dw) {
    p.d0 = 2 * d0 + dw - (p.d0 + p.dw);
    return p;
}

SDL_FRect rect_of(const Piece& x, const Piece& y) {
    return SDL_FRect{static_cast<float>(x.s0), static_cast<float>(y.s0), static_cast<float>(x.sw),
                     static_cast<float>(y.sw)};
}

// The source of a piece: a single texel is taken a hair inside, as drawn_part takes a
// part, so that no renderer samples its neighbour at the stretched edge.
SDL_FRect piece_source(SDL_Renderer* r, const Piece& x, const Piece& y) {
    const SDL_FRect plain = rect_of(x, y);
    if (!x.single && !y.single) return plain;
    SDL_FRect inside = drawn_part(r, plain);
    if (!x.single) {
        inside.x = plain.x;
        inside.w = plain.w;
    }
    if (!y.single) {
        inside.y = plain.y;
        inside.h = plain.h;
    }
    return inside;
}

struct Turn {
    double angle;          // degrees clockwise
    double cx, cy;         // the point turned about, on the screen
    SDL_FlipMode flip;
};

// Cuts the part [s0, s0 + sw] of an axis to the texture's [0, size], moving the pixels
// [d0, d0 + dw] it maps onto in proportion (from the far end where the axis is
// mirrored); false when no texel of the texture lies inside. A renderer cuts the part and
// keeps the pixels, stretching what is left over them.
bool cut_to_texture(double& s0, double& sw, double size, double& d0, double& dw, bool mirrored) {
    if (!std::isfinite(s0) || !std::isfinite(sw) || !(sw > 0)) return false;
    const double lo = std::max(s0, 0.0), hi = std::min(s0 + sw, size);
    if (!(lo < hi)) return false;
    if (lo == s0 && hi == s0 + sw) return true;
    double f0 = (lo - s0) / sw, f1 = (hi - s0) / sw;
    if (mirrored) std::tie(f0, f1) = std::make_pair(1 - f1, 1 - f0);
    const double e0 = d0 + dw * f0, e1 = d0 + dw * f1;
    s0 = lo, sw = hi - lo, d0 = e0, dw = e1 - e0;
    return true;
}

// Draws the texture's `src` into `dst`, turned (`turn`) or not, cut on each axis that
// reaches far past the screen as the draw sees it.
void draw_cut(SDL_Renderer* r, SDL_Texture* t, const TexturePart* asked, ScreenArea dst, const Turn* turn) {
    if (!std::isfinite(dst.x) || !std::isfinite(dst.y) || !std::isfinite(dst.w) || !std::isfinite(dst.h)) return;
    float tw = 0, th = 0;
    SDL_GetTextureSize(t, &tw, &th);
    SDL_FRect part{0, 0, tw, th};
    const SDL_FRect* src = nullptr;
    if (asked) {
        TexturePart p = *asked;
        if (!cut_to_texture(p.x, p.w, tw, dst.x, dst.w, turn && (turn->flip & SDL_FLIP_HORIZONTAL)) ||
            !cut_to_texture(p.y, p.h, th, dst.y, dst.h, turn && (turn->flip & SDL_FLIP_VERTICAL)))
            return;
        part = drawn_part(r, SDL_FRect{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.w),
                                       static_cast<float>(p.h)});
        src = &part;
    }
    const Piece x{part.x, part.w, dst.x, dst.w, false}, y{part.y, part.h, dst.y, dst.h, false};
    const GraphicsState& g = graphics_state();
    // The screen as the draw sees it: before the turn, the box of the screen turned back.
    double left = 0, top = 0, right = g.logical_width, bottom = g.logical_height;
    if (turn) {
        const Direction back = direction_of(-turn->angle);
        left = top = INFINITY;
        right = bottom = -INFINITY;
        for (double sx : {0.0, static_cast<double>(g.logical_width)})
            for (double sy : {0.0, static_cast<double>(g.logical_height)}) {
                const double ox = sx - turn->cx, oy = sy - turn->cy;
                const double bx = turn->cx + ox * back.cos - oy * back.sin, by = turn->cy + ox * back.sin + oy * back.cos;
                left = std::min(left, bx), right = std::max(right, bx);
                top = std::min(top, by), bottom = std::max(bottom, by);
            }
    }
    // Cut a pixel past the screen on every side: a renderer rounds the edges of what it is
    // given (the software one lost the screen's last column to a piece from 40.5 ending on
    // it), and an edge off the screen rounds where nothing shows.
    left -= 1, top -= 1, right += 1, bottom += 1;
    const bool usable = dst.w > 0 && dst.h > 0 && part.w > 0 && part.h > 0;
    const bool cut_x = usable && reaches_far(x, left, right), cut_y = usable && reaches_far(y, top, bottom);
    const auto one = [&](const SDL_FRect* s, const ScreenArea& a) {
        const SDL_FRect d{static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.w),
                          static_cast<float>(a.h)};
        if (turn) {
            const SDL_FPoint pivot{static_cast<float>(turn->cx - d.x), static_cast<float>(turn->cy - d.y)};
            SDL_RenderTextureRotated(r, t, s, &d, turn->angle, &pivot, turn->flip);
        } else {
            SDL_RenderTexture(r, t, s, &d);
        }
        draws_queued(r, 1);
    };
    if (!cut_x && !cut_y) return one(src, dst);
    // A mirrored axis is cut as the picture lies before the mirror, and its pieces mirrored.
    const bool flip_x = turn && (turn->flip & SDL_FLIP_HORIZONTAL), flip_y = turn && (turn->flip & SDL_FLIP_VERTICAL);
    const auto pieces = [](const Piece& whole, bool cut, bool flip, double v0, double v1, Piece out[3]) {
        if (!cut) {
            out[0] = whole;
            return 1;
        }
        if (!flip) return cut_axis(whole, v0, v1, out);
        const double m = 2 * whole.d0 + whole.dw;
        const int n = cut_axis(whole, m - v1, m - v0, out);
        for (int i = 0; i < n; ++i) out[i] = mirrored(out[i], whole.d0, whole.dw);
        return n;
    };
    Piece xs[3], ys[3];
    const int nx = pieces(x, cut_x, flip_x, left, right, xs), ny = pieces(y, cut_y, flip_y, top, bottom, ys);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            const SDL_FRect s = piece_source(r, xs[i], ys[j]);
            one(&s, ScreenArea{xs[i].d0, ys[j].d0, xs[i].dw, ys[j].dw});
        }
}

}  // namespace

void draw_texture(SDL_Renderer* r, SDL_Texture* t, const TexturePart* src, const ScreenArea& dst) {
    draw_cut(r, t, src, dst, nullptr);
}

void draw_texture_turned(SDL_Renderer* r, SDL_Texture* t, const TexturePart* src, const ScreenArea& dst, double angle,
                         const SDL_FPoint* pivot, SDL_FlipMode flip) {
    // Within one turn, exactly: renderers work the turn out in their own precision (a GL
    // one in floats), so 1E300 degrees drew a picture on one renderer and nothing on another.
    const Turn turn{std::fmod(angle, 360.0), dst.x + (pivot ? pivot->x : dst.w / 2),
                    dst.y + (pivot ? pivot->y : dst.h / 2), flip};
    draw_cut(r, t, src, dst, &turn);
}

}  // namespace zvb
