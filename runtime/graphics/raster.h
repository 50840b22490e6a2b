// Rasterizers for the shapes SDL has no call for: circles, ellipses, rounded
// rectangles and circle sectors, drawn with the renderer's colour as it is.
//
// Shapes whose radii fit (at most kExactRadiusLimit) are drawn point for point by the
// midpoint and row algorithms; larger ones are drawn from their exact curve over the
// rows and columns of the screen only, so no radius costs more than the screen's size.
// A non-finite radius draws nothing.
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

void raster_circle_filled(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float radius);
void raster_circle_outline(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float radius);
void raster_ellipse_filled(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float rx, float ry);
void raster_ellipse_outline(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float rx, float ry);
void raster_rounded_rect_filled(SDL_Renderer* r, const DrawBounds& b, float x, float y, float w, float h, float radius);
void raster_rounded_rect_outline(SDL_Renderer* r, const DrawBounds& b, float x, float y, float w, float h,
                                 float radius);
void raster_sector_filled(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float radius, float start_deg,
                          float end_deg);
void raster_sector_outline(SDL_Renderer* r, const DrawBounds& b, float cx, float cy, float radius, float start_deg,
                           float end_deg);

// The sector's segment count: one per 1/10 pixel of arc (at least `minimum`), capped.
long sector_segments(float span_radians, float radius, long minimum);

}  // namespace zvb
