// Turtle graphics: one pen per process that moves along a heading and draws lines in
// its own colour, recording each so TURTLE.DRAW can paint the whole path again. The
// turtle starts lazily, at the centre of the first screen it meets, and survives
// teardowns and new screens. Positions and headings are doubles, and a heading's
// direction is exact at right angles (degrees.h), so a square's sides are straight and
// it closes where it began.
#include <SDL3/SDL.h>

#include <vector>

#include "engine/builtin_api.h"
#include "graphics/degrees.h"
#include "graphics/graphics_bodies.h"
#include "graphics/graphics_state.h"
#include "graphics/media_parts.h"
#include "graphics/raster.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

struct TurtleSegment {
    double x1, y1, x2, y2;
    uint8_t r, g, b;
};

struct TurtleState {
    double x = 0, y = 0;
    double heading = 0;  // degrees; 0 points up, growing clockwise
    bool pen_down = true;
    uint8_t r = 255, g = 255, b = 255;
    bool started = false;
    std::vector<TurtleSegment> segments;
};

TurtleState& g_turtle = process_lifetime<TurtleState>();

void go_home() {
    const GraphicsState& gs = graphics_state();
    g_turtle.x = gs.logical_width * 0.5;
    g_turtle.y = gs.logical_height * 0.5;
    g_turtle.heading = 0;
}

// The lazy start: only once, and only while a screen is open.
void start_turtle() {
    if (g_turtle.started || !screen_is_open()) return;
    go_home();
    g_turtle.pen_down = true;
    g_turtle.r = g_turtle.g = g_turtle.b = 255;
    g_turtle.started = true;
}

// Draws segments, those of one colour in a row together.
void draw_segments(const TurtleSegment* first, size_t count) {
    ShapePixels& px = ShapePixels::start();
    for (size_t i = 0; i < count; ++i) {
        const TurtleSegment& s = first[i];
        px.opaque_colour(s.r, s.g, s.b);
        raster_line(px, s.x1, s.y1, s.x2, s.y2);
    }
    px.draw();
    restore_draw_color();
}

}  // namespace

// TURTLE.FORWARD and TURTLE.BACKWARD.
Value turtle_move_body(VM&, Args a) {
    require_screen(a.name());
    start_turtle();
    const bool backward = a.name()[7] == 'B';
    const double d = backward ? -a.num(0) : a.num(0);
    TurtleState& t = g_turtle;
    const Direction way = direction_of(t.heading - 90.0);
    const double nx = t.x + way.cos * d, ny = t.y + way.sin * d;
    if (t.pen_down) {
        const TurtleSegment s{t.x, t.y, nx, ny, t.r, t.g, t.b};
        draw_segments(&s, 1);
        t.segments.push_back(s);
    }
    t.x = nx;
    t.y = ny;
    return Value();
}

// TURTLE.LEFT, TURTLE.RIGHT and TURTLE.SETHEADING.
Value turtle_turn_body(VM&, Args a) {
    start_turtle();
    const double degrees = a.num(0);
    switch (a.name()[7]) {
        case 'L': g_turtle.heading -= degrees; break;
        case 'R': g_turtle.heading += degrees; break;
        default: g_turtle.heading = degrees; break;
    }
    return Value();
}

// TURTLE.PENUP and TURTLE.PENDOWN.
Value turtle_pen_body(VM&, Args a) {
    start_turtle();
    g_turtle.pen_down = a.name()[10] == 'D';
    return Value();
}

Value turtle_setpos_body(VM&, Args a) {
    start_turtle();
    g_turtle.x = a.num(0);
    g_turtle.y = a.num(1);
    return Value();
}

Value turtle_home_body(VM&, Args) {
    start_turtle();
    go_home();
    return Value();
}

Value turtle_set_color_body(VM&, Args a) {
    start_turtle();
    g_turtle.r = colour_byte(a[0]);
    g_turtle.g = colour_byte(a[1]);
    g_turtle.b = colour_byte(a[2]);
    return Value();
}

Value turtle_clear_body(VM&, Args) {
    g_turtle.segments.clear();
    return Value();
}

Value turtle_draw_body(VM&, Args) {
    require_screen("TURTLE.DRAW");
    draw_segments(g_turtle.segments.data(), g_turtle.segments.size());
    return Value();
}

}  // namespace zvb
