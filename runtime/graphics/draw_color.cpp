// The program's draw colour and DRAWCOLOR. Whatever draws in a colour of its own gives
// the renderer this colour back before it returns (restore_draw_color).
#include <SDL3/SDL.h>

#include "engine/builtin_api.h"
#include "graphics/graphics_bodies.h"
#include "graphics/graphics_state.h"
#include "graphics/media_parts.h"

namespace zvb {

namespace {
Rgba g_draw_color{255, 255, 255, 255};
}  // namespace

Rgba& current_draw_color() { return g_draw_color; }

void restore_draw_color() {
    if (SDL_Renderer* r = graphics_state().renderer)
        SDL_SetRenderDrawColor(r, g_draw_color.r, g_draw_color.g, g_draw_color.b, g_draw_color.a);
}

bool read_colour_row(const Value& row, Rgba& out) {
    if (row.type != ValueType::ARRAY) return false;
    const std::vector<Value>& items = value_as_array(row)->items;
    if (items.size() < 3) return false;
    out = Rgba{colour_byte(items[0]), colour_byte(items[1]), colour_byte(items[2]), 255};
    return true;
}

// Works without a screen: then it only stores the colour.
Value drawcolor_body(VM&, Args a) {
    g_draw_color = Rgba{colour_byte(a[0]), colour_byte(a[1]), colour_byte(a[2]),
                        a.has(3) ? colour_byte(a[3]) : uint8_t{255}};
    restore_draw_color();
    return Value();
}

}  // namespace zvb
