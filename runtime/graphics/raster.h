// Rasterizers for the shapes: lines, rectangles, circles, ellipses, rounded rectangles
// and circle sectors, drawn with the renderer's colour as it is.
//
// Every shape is drawn as a set of pixels in which each pixel appears once: the steps of
// a rasterizer that reach a pixel again (the symmetric halves of a circle meeting, the
// segments of an arc sharing their ends) are merged before anything reaches SDL, so a
// translucent shape has one even tint. The pixels go to SDL as filled rectangles of
// whole pixels, which every renderer draws alike, also scaled to the window.
//
// A point-like coordinate (a line's end, a circle's centre) lights the pixel that holds
// it; the edges of an area (a rectangle, a rounded rectangle) take the pixels whose
// centres they enclose, so RECT x, y, w, h covers columns x to x + w - 1 for whole
// numbers. A negative width or height extends the box to the left or upwards.
//
// Circles and ellipses whose radii fit (at most kExactRadiusLimit) are drawn point for
// point by the midpoint and row algorithms; larger ones, and everything cut to the
// screen, from their exact curve over the rows and columns of the screen only, so no
// shape costs more than the screen's size. A non-finite coordinate or radius draws
// nothing.
#pragma once

#include <SDL3/SDL.h>

namespace zvb {

// Beyond this radius a shape would cost steps in proportion to its size; it is then
// drawn over the screen's rows and columns instead.
constexpr float kExactRadiusLimit = 32768.0f;
// Sector angles may be of any size, so the segment count is capped: a full turn of a
// radius up to about 2,000 pixels gets its exact count, larger ones segments longer
// than a tenth of a pixel.
constexpr long kMaxSectorSegments = 1L << 17;

// The area shapes are cut to: the logical screen with a margin of one pixel.
struct DrawBounds {
    float left, top, right, bottom;
};

// The open screen's bounds.
DrawBounds screen_draw_bounds();

// Points, each lighting the pixel that holds it (on a scaled screen the window pixels
// that pixel covers, as for the shapes). Non-finite points draw nothing.
void raster_points(SDL_Renderer* r, const SDL_FPoint* points, int count);
void raster_line(SDL_Renderer* r, const DrawBounds& b, double x1, double y1, double x2, double y2);
void raster_rect(SDL_Renderer* r, const DrawBounds& b, double x, double y, double w, double h, bool fill);
void raster_circle_filled(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float radius);
void raster_circle_outline(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float radius);
void raster_ellipse_filled(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float rx, float ry);
void raster_ellipse_outline(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float rx, float ry);
// The corner radius is cut to half the shorter side; a negative one counts as 0.
void raster_rounded_rect(SDL_Renderer* r, const DrawBounds& b, double x, double y, double w, double h, double radius,
                         bool fill);
// Angles in degrees, clockwise on the screen; the sweep goes from start to end (backwards
// when end is the smaller), and a sweep of a full turn or more is the whole disc.
void raster_sector_filled(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float radius, double start_deg,
                          double end_deg);
void raster_sector_outline(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float radius, double start_deg,
                           double end_deg);

// The sector's segment count: one per 1/10 pixel of arc (at least `minimum`), capped.
long sector_segments(float span_radians, float radius, long minimum);

}  // namespace zvb
