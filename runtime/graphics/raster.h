// Rasterizers for the shapes: points, lines, rectangles, circles, ellipses, rounded
// rectangles and circle sectors. Each marks its pixels in a ShapePixels (shape_pixels.h),
// which draws them, once each, when its caller says; so every renderer lights the same
// pixels, at every scale of the window.
//
// A point-like coordinate (a point, a line's end, a circle's centre) lights the pixel that
// holds it; the edges of an area (a rectangle, a rounded rectangle) take the pixels whose
// centres they enclose, so RECT x, y, w, h covers columns x to x + w - 1 for whole
// numbers. A negative width or height extends the box to the left or upwards. Circles,
// ellipses and sectors light the pixels that hold the points of their rows at whole
// offsets from the centre.
//
// Coordinates are doubles, and every shape is cut to the screen in doubles before its
// pixels are found: a shape reaching 1e300 pixels away shows its visible part, exactly.
// Circles and ellipses whose radii fit (at most kExactRadiusLimit) are drawn point for
// point by the midpoint and row algorithms; larger ones from their exact curve over the
// rows and columns of the screen only, so no shape costs more than the screen's size. A
// coordinate or radius that is not finite draws nothing.
#pragma once

#include "graphics/shape_pixels.h"

namespace zvb {

// Beyond this radius a shape would cost steps in proportion to its size; it is then
// drawn over the screen's rows and columns instead.
constexpr double kExactRadiusLimit = 32768.0;

void raster_point(ShapePixels& px, double x, double y);
void raster_line(ShapePixels& px, double x1, double y1, double x2, double y2);
void raster_rect(ShapePixels& px, double x, double y, double w, double h, bool fill);
void raster_circle_filled(ShapePixels& px, double cx, double cy, double radius);
void raster_circle_outline(ShapePixels& px, double cx, double cy, double radius);
void raster_ellipse_filled(ShapePixels& px, double cx, double cy, double rx, double ry);
void raster_ellipse_outline(ShapePixels& px, double cx, double cy, double rx, double ry);
// The corner radius is cut to half the shorter side; a negative one counts as 0.
void raster_rounded_rect(ShapePixels& px, double x, double y, double w, double h, double radius, bool fill);
// Angles in degrees, clockwise on the screen; the sweep goes from start to end (backwards
// when end is the smaller), and a sweep of a full turn or more is the whole disc. A sector
// is its circle's pixels (filled or outlined, as CIRCLE draws them) cut to its sweep by
// its two radii; the outline adds the radii.
void raster_sector_filled(ShapePixels& px, double cx, double cy, double radius, double start_deg, double end_deg);
void raster_sector_outline(ShapePixels& px, double cx, double cy, double radius, double start_deg, double end_deg);

}  // namespace zvb
