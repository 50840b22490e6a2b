// What the window, the frame cycle and the event drain call of the GUI, through its
// client record: its start with SCREEN, its frame steps in SCREENFLIP, the events it
// sees first, its teardown, the textures it may still draw. The GUI. builtins' rows
// are in media_rows/gui.def.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>

#include "graphics/window_clients.h"

namespace zvb {

// Starts Dear ImGui on the window and renderer with its first frame open; nothing when
// it runs already. Sizes and text grow with a scale above 1.
void gui_init(SDL_Window* window, SDL_Renderer* renderer, float scale);
// After SCREENFLIP presented: the logical presentation comes back, the next frame opens.
void gui_new_frame();
// Before SCREENFLIP presents: ends the scopes left open and draws the frame unscaled.
void gui_render(SDL_Renderer* renderer);
// Hands an event to the GUI; whether its backend took it (false while the GUI is down).
bool gui_process_event(const SDL_Event& e);
// The test of every drain: hands the event to the GUI and answers whether the GUI keeps it
// from the program's readers (a key while a GUI item has the keyboard, a mouse event at a
// point over a GUI window).
bool gui_skips_polled_event(const SDL_Event& e);
// Ends Dear ImGui and its backends (their textures go before the renderer does).
void gui_shutdown();
// Takes a texture that is being released when the open GUI frame draws it, to destroy
// it once that frame has rendered; false (the caller destroys it) otherwise.
bool gui_takes_texture(SDL_Texture* texture);

// The GUI as a client of the window: started with a new renderer, ended before it
// goes and at the teardown, rendered around the present, fed the window's events.
const WindowClient& gui_window_client();

// Where GUI.IMAGE finds a sprite's texture (null: no such sprite or no image); answers
// the source it replaces.
using GuiSpriteTextureFn = SDL_Texture* (*)(int64_t id);
GuiSpriteTextureFn gui_set_sprite_texture_source(GuiSpriteTextureFn fn);

}  // namespace zvb
