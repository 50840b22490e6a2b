// The shape builtins PSET, LINE, RECT, CIRCLE, ELLIPSE, ROUNDED_RECT and CIRCLE_SECTOR,
// each in its single form (one shape from plain numbers) and its batch form (an array
// of rows, one shape per row). A per-call colour is drawn opaque and the program's draw
// colour is given back afterwards; a batch always draws opaque, in the draw colour's
// r, g, b unless a colour list names another. Coordinates are read as doubles and kept
// so until the shape is cut to the screen (raster.h).
#include <SDL3/SDL.h>

#include "engine/builtin_api.h"
#include "graphics/graphics_bodies.h"
#include "graphics/graphics_state.h"
#include "graphics/media_parts.h"
#include "graphics/raster.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

// Marks one shape's pixels from its coordinates, outlined or filled.
using ShapeDraw = void (*)(ShapePixels&, const double* c, bool fill);

struct Shape {
    const char* name;
    size_t coords;  // numbers per shape
    bool has_fill;  // takes a fill flag
    ShapeDraw draw;
};

const Shape kPoint{"PSET", 2, false, [](ShapePixels& px, const double* c, bool) { raster_point(px, c[0], c[1]); }};
const Shape kLine{"LINE", 4, false,
                  [](ShapePixels& px, const double* c, bool) { raster_line(px, c[0], c[1], c[2], c[3]); }};
const Shape kRect{"RECT", 4, true,
                  [](ShapePixels& px, const double* c, bool fill) { raster_rect(px, c[0], c[1], c[2], c[3], fill); }};
const Shape kCircle{"CIRCLE", 3, true, [](ShapePixels& px, const double* c, bool fill) {
                        (fill ? raster_circle_filled : raster_circle_outline)(px, c[0], c[1], c[2]);
                    }};
const Shape kEllipse{"ELLIPSE", 4, true, [](ShapePixels& px, const double* c, bool fill) {
                         (fill ? raster_ellipse_filled : raster_ellipse_outline)(px, c[0], c[1], c[2], c[3]);
                     }};
const Shape kRoundedRect{"ROUNDED_RECT", 5, true, [](ShapePixels& px, const double* c, bool fill) {
                             raster_rounded_rect(px, c[0], c[1], c[2], c[3], c[4], fill);
                         }};
const Shape kSector{"CIRCLE_SECTOR", 5, true, [](ShapePixels& px, const double* c, bool fill) {
                        (fill ? raster_sector_filled : raster_sector_outline)(px, c[0], c[1], c[2], c[3], c[4]);
                    }};

constexpr size_t kMostCoords = 5;

bool is_batch(Args& a) {
    if (a[0].type != ValueType::ARRAY) return false;
    const std::vector<Value>& rows = a.items(0);
    return !rows.empty() && rows[0].type == ValueType::ARRAY;
}

// A single form that lacks coordinates raises the count error before anything is drawn.
void draw_single(const Shape& s, Args& a) {
    SDL_Renderer* r = graphics_state().renderer;
    double c[kMostCoords];
    for (size_t i = 0; i < s.coords; ++i) c[i] = value_to_double(a[i]);
    const bool own_colour = a.size() >= s.coords + 3;
    bool fill = false;
    if (own_colour) {
        SDL_SetRenderDrawColor(r, colour_byte(a[s.coords]), colour_byte(a[s.coords + 1]), colour_byte(a[s.coords + 2]),
                               255);
        if (s.has_fill && a.has(s.coords + 3)) fill = value_truthy(a[s.coords + 3]);
    } else if (s.has_fill && a.has(s.coords)) {
        fill = value_truthy(a[s.coords]);
    }
    ShapePixels& px = ShapePixels::start();
    s.draw(px, c, fill);
    px.draw();
    if (own_colour) restore_draw_color();
}

// Rows of one colour in a row are gathered together and drawn once: the batch draws
// opaque, so a pixel that several of them light looks as it would drawn row by row.
void draw_batch(const Shape& s, Args& a) {
    bool fill = false;
    size_t colour_arg = 1;
    if (s.has_fill) {
        fill = a.has(1) && value_truthy(a[1]);
        colour_arg = 2;
    }
    static const std::vector<Value>& kNoColours = process_lifetime<const std::vector<Value>>();
    const std::vector<Value>& colours =
        a.has(colour_arg) && a[colour_arg].type == ValueType::ARRAY ? a.items(colour_arg) : kNoColours;
    const std::vector<Value>& rows = a.items(0);
    const Rgba base = current_draw_color();
    ShapePixels& px = ShapePixels::start();
    double c[kMostCoords];
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<Value>& row = value_as_array(rows[i])->items;
        if (row.size() < s.coords) continue;
        Rgba colour{base.r, base.g, base.b, 255};
        if (!colours.empty()) read_colour_row(colours[i % colours.size()], colour);
        px.opaque_colour(colour.r, colour.g, colour.b);
        for (size_t k = 0; k < s.coords; ++k) c[k] = value_to_double(row[k]);
        s.draw(px, c, fill);
    }
    px.draw();
    restore_draw_color();
}

Value draw_shape(const Shape& s, Args a) {
    require_screen(s.name);
    if (is_batch(a))
        draw_batch(s, a);
    else
        draw_single(s, a);
    return Value();
}

}  // namespace

Value pset_body(VM&, Args a) { return draw_shape(kPoint, a); }
Value line_body(VM&, Args a) { return draw_shape(kLine, a); }
Value rect_body(VM&, Args a) { return draw_shape(kRect, a); }
Value circle_body(VM&, Args a) { return draw_shape(kCircle, a); }
Value ellipse_body(VM&, Args a) { return draw_shape(kEllipse, a); }
Value rounded_rect_body(VM&, Args a) { return draw_shape(kRoundedRect, a); }
Value circle_sector_body(VM&, Args a) { return draw_shape(kSector, a); }

}  // namespace zvb
