// What the window, the frame cycle and the event drain call of the GUI: its start with
// SCREEN, its frame steps in SCREENFLIP, the events it sees first, its teardown, the
// textures it may still draw, and the registration of the GUI. builtins.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>

namespace zvb {

struct VM;

// Starts Dear ImGui on the window and renderer with its first frame open; nothing when
// it runs already. Sizes and text grow with a scale above 1.
void gui_init(SDL_Window* window, SDL_Renderer* renderer, float scale);
// After SCREENFLIP presented: the logical presentation comes back, the next frame opens.
void gui_new_frame();
// Before SCREENFLIP presents: ends the scopes left open and draws the frame unscaled.
void gui_render(SDL_Renderer* renderer);
// Hands an event to the GUI; whether its backend took it (false while the GUI is down).
bool gui_process_event(const SDL_Event& e);
// GFX.POLLEVENT's test: hands the event to the GUI and answers whether the program
// should not see it (a key while a field has focus, the mouse over a GUI window).
bool gui_skips_polled_event(const SDL_Event& e);
// Ends Dear ImGui and its backends (their textures go before the renderer does).
void gui_shutdown();
// Destroys a texture, or keeps it until the open GUI frame that draws it has rendered.
void gui_release_texture(SDL_Texture* texture);

// Where GUI.IMAGE finds a sprite's texture (null: no such sprite or no image).
using GuiSpriteTextureFn = SDL_Texture* (*)(int64_t id);
void gui_set_sprite_texture_source(GuiSpriteTextureFn fn);

void register_gui_builtins(VM& vm);

}  // namespace zvb
