// Turtle graphics: one pen per process that moves along a heading and draws lines in
// its own colour, recording each so TURTLE.DRAW can paint the whole path again. The
// turtle starts lazily, at the centre of the first screen it meets, and survives
// teardowns and new screens.
#include <SDL3/SDL.h>

#include <cmath>
#include <vector>

#include "engine/builtin_api.h"
#include "graphics/graphics_bodies.h"
#include "graphics/graphics_state.h"
#include "graphics/media_parts.h"
#include "graphics/raster.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

struct TurtleSegment {
    float x1, y1, x2, y2;
    uint8_t r, g, b;
};

struct TurtleState {
    float x = 0, y = 0;
    float heading = 0;  // degrees; 0 points up, growing clockwise
    bool pen_down = true;
    uint8_t r = 255, g = 255, b = 255;
    bool started = false;
    std::vector<TurtleSegment> segments;
};

TurtleState& g_turtle = process_lifetime<TurtleState>();

void go_home() {
    const GraphicsState& gs = graphics_state();
    g_turtle.x = static_cast<float>(gs.logical_width) * 0.5f;
    g_turtle.y = static_cast<float>(gs.logical_height) * 0.5f;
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

float fnum(Args& a, size_t i) { return static_cast<float>(a.num(i)); }

void draw_segment(SDL_Renderer* r, const TurtleSegment& s) {
    SDL_SetRenderDrawColor(r, s.r, s.g, s.b, 255);
    raster_line(r, screen_draw_bounds(), s.x1, s.y1, s.x2, s.y2);
}

}  // namespace

// TURTLE.FORWARD and TURTLE.BACKWARD.
Value turtle_move_body(VM&, Args a) {
    require_screen(a.name());
    start_turtle();
    const bool backward = a.name()[7] == 'B';
    const float d = backward ? -fnum(a, 0) : fnum(a, 0);
    TurtleState& t = g_turtle;
    const float angle = (t.heading - 90.0f) * 0.017453294f;
    const float nx = t.x + std::cos(angle) * d, ny = t.y + std::sin(angle) * d;
    if (t.pen_down) {
        const TurtleSegment s{t.x, t.y, nx, ny, t.r, t.g, t.b};
        draw_segment(graphics_state().renderer, s);
        t.segments.push_back(s);
        restore_draw_color();
    }
    t.x = nx;
    t.y = ny;
    return Value();
}

// TURTLE.LEFT, TURTLE.RIGHT and TURTLE.SETHEADING.
Value turtle_turn_body(VM&, Args a) {
    start_turtle();
    const float degrees = fnum(a, 0);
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
    g_turtle.x = fnum(a, 0);
    g_turtle.y = fnum(a, 1);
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
    SDL_Renderer* r = graphics_state().renderer;
    for (const TurtleSegment& s : g_turtle.segments) draw_segment(r, s);
    restore_draw_color();
    return Value();
}

}  // namespace zvb
