// Presenting the window's frame, with a bound on the drawing a GL driver may hold back.
// On SDL's offscreen video driver (the headless setting) the OpenGL renderers draw into
// an EGL pbuffer, where handing a frame over (eglSwapBuffers) is no event to the
// driver: nothing ends its frame and nothing waits for it, so a driver that queues
// drawing until something does (Mesa's llvmpipe) keeps every unpaced frame's commands,
// tens of kilobytes a frame, into gigabytes. There, every kFramesQueued-th present waits
// until the driver has drawn everything so far. Other drivers and renderers present as
// SDL does.
//
// Used on the window's thread, between the renderer's creation and its destruction.
#pragma once

#include <SDL3/SDL.h>

namespace zvb {

// A renderer was made for the window: learns whether its presents need the bound.
void frame_present_renderer_created(SDL_Renderer* renderer);
// The renderer is about to be destroyed.
void frame_present_renderer_destroying();
// Presents the renderer's frame (SDL_RenderPresent), within the bound.
void present_frame(SDL_Renderer* renderer);

}  // namespace zvb
