// What the graphics files offer one another: the draw colour, the image table, the
// font, the points texture and the event drain. Each is owned by one file; the parts
// that hold state for the window take part as its clients (window_clients.h), added
// by the media set-up.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>

#include "engine/convert.h"
#include "engine/value.h"
#include "graphics/window_clients.h"

namespace zvb {

struct VM;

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
// Forgets the textures with the renderer, empties the table at the teardown.
const WindowClient& image_table_window_client();
// What has been drawn since the last present, in the logical rectangle `area` (null: the
// whole screen) clipped to the screen, one pixel per logical pixel whatever the window's
// scale, opaque as shown. Null with SDL's error set when the read fails, the window is too small to show
// a pixel of the screen, or nothing of the rectangle is on the screen.
SDL_Surface* read_frame_pixels(const SDL_Rect* area);
// Pixels read back from the frame as the window shows them: a surface with an alpha
// channel is replaced by an opaque copy (null with SDL's error set when that fails).
// Takes the surface; null stays null.
SDL_Surface* opaque_pixels(SDL_Surface* pixels);
// The source rectangle to give SDL for drawing the part `part` of a texture (a tile, a
// sprite's frame, a region), such that the picture shows no pixel from outside it, at
// any scale and position: images are sampled at whole pixels (nearest), but a renderer
// that interpolates the position it samples may land a hair outside the part at its
// edges, so there the part is taken a small fraction of a pixel inside them.
SDL_FRect drawn_part(SDL_Renderer* r, const SDL_FRect& part);

// ---- text.cpp: the current font.
void load_default_font(float size);
void close_font_library();
// Loads the default font for a new screen, closes the font library at the teardown.
const WindowClient& font_window_client();

// ---- plotting.cpp: the points texture of GFX.PLOT_POINTS_TEX.
void destroy_points_texture();
void release_points_pixels();
// Drops the texture with the renderer, and its pixels too at the teardown.
const WindowClient& points_window_client();

// ---- input.cpp: the event drain and the window services.
// SCREENFLIP: after the present; PUMP: the key builtins and GFX.POLLEVENT; SERVE: a
// wait (SLEEP, GFX.DELAY).
enum class DrainForm { SCREENFLIP, PUMP, SERVE };
// Drains SDL's pending events into the event log (event_log.h) and the key, each event
// shown to the window's clients first; the log keeps them for GFX.POLLEVENT once the
// program has polled in the window, and a close request always, which also reads as the
// Escape key. In the SCREENFLIP form a close request, or one that a wait drained before,
// tears the media down and ends the drain; returns whether it did. A wait keeps a close
// request for the next SCREENFLIP.
bool drain_events(DrainForm form);
void install_window_services();
// Forgets the events kept for GFX.POLLEVENT, that the program polled and the close
// requests no reader took, when a new window opens, and ends the joystick subsystem, which
// JOY.COUNT started, with the window's video.
const WindowClient& input_window_client();

// ---- window.cpp: shows an event to every client; whether one keeps it from the
// program.
bool window_clients_keep_event(const SDL_Event& e);
// The builtin running on the machine read the window's events: the program's handlers
// hear of those that are theirs when the builtin has given the window's lock back
// (run_on_window_thread), also once the window closed on a close request.
void deliver_after_call(VM& vm);
// A close request taken by SCREENFLIP: the media are torn down, and the close is kept
// for the machine whose SCREEN made the window, until its GFX.POLLEVENT reads it, a
// SCREEN opens another window or the machine ends.
void close_on_request();
// Whether close_on_request closed the machine's window and the machine has not read
// that close yet; and the reading of it, true once.
bool close_unread_by(const void* vm);
bool take_unread_close(const void* vm);

}  // namespace zvb
