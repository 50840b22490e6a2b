// What the graphics files offer one another: the draw colour, the image table, the
// font, the points texture and the event drain. Each is owned by one file and only
// the window's set-up and teardown reach across.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>

#include "engine/value.h"

namespace zvb {

// ---- draw_color.cpp: the program's draw colour.
struct Rgba {
    uint8_t r, g, b, a;
};
Rgba& current_draw_color();  // opaque white at start; changed only by DRAWCOLOR
// Gives the renderer the program's draw colour again.
void restore_draw_color();
// A colour component: the low 8 bits of the value's integer.
inline uint8_t colour_byte(const Value& v) { return static_cast<uint8_t>(value_to_int64(v) & 0xFF); }
// A colour row: an ARRAY of at least three elements.
bool read_colour_row(const Value& row, Rgba& out);

// ---- images.cpp: the image table. An entry whose texture died with an old renderer
// keeps its id and holds no texture; it draws nothing.
struct ImageEntry {
    SDL_Texture* texture;  // null once its renderer is gone
};
int32_t image_table_add(SDL_Texture* texture);
ImageEntry* image_table_find(int32_t id);
void image_table_replace(int32_t id, SDL_Texture* texture);
void image_table_remove(int32_t id);
void image_table_clear();
// The renderer is about to go: every entry forgets its texture without touching it.
void image_table_forget_textures();
// What has been drawn since the last present, in the logical rectangle `area` (null: the
// whole screen) clipped to the screen, one pixel per logical pixel whatever the window's
// scale. Null with SDL's error set when the read fails or nothing of the rectangle is
// on the screen.
SDL_Surface* read_frame_pixels(const SDL_Rect* area);

// ---- text.cpp: the current font.
void load_default_font(float size);
void close_font_library();

// ---- plotting.cpp: the points texture of GFX.PLOT_POINTS_TEX.
void destroy_points_texture();
void release_points_pixels();

// ---- input.cpp: the event drain and the window services.
enum class DrainForm { SCREENFLIP, PUMP };
// Drains SDL's pending events into the queue and the key. In the SCREENFLIP form a quit
// request tears the media down and ends the drain; returns whether it did.
bool drain_events(DrainForm form);
void install_window_services();

}  // namespace zvb
