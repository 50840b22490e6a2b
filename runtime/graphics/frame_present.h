// Presenting the window's frame, and the bounds on the drawing a GL driver may hold back.
//
// On SDL's offscreen video driver (the headless setting) the OpenGL renderers draw into
// an EGL pbuffer, where handing a frame over (eglSwapBuffers) is no event to the
// driver: nothing ends its frame and nothing waits for it, so a driver that queues
// drawing until something does (Mesa's llvmpipe) keeps every unpaced frame's commands,
// tens of kilobytes a frame, into gigabytes. There, every kFramesQueued-th present waits
// until the driver has drawn everything so far. Other drivers and renderers present as
// SDL does.
//
// A texture destroyed after it was drawn, before anything ended the frame, is freed by
// such a driver only once that drawing is done: a program that makes, draws and gives
// back textures without presenting (each TEXT call makes one) would leave them all to
// the driver, hundreds of megabytes for large ones. On every OpenGL renderer, once the
// textures given back since the driver last finished a frame (a wait, or a present
// where presents end its frame) pass kReleasedBytesHeld, the driver is waited for too.
//
// What a frame's drawing holds until the frame is presented is bounded too: SDL keeps
// every command of a frame in its queue (a rectangle or a copy of a texture each), and a
// GL driver each command it was handed, until the present. Once kMostQueuedDraws draws
// are queued since the last present, SDL's queue is carried out (SDL_FlushRenderer),
// and a GL driver's waited for as above.
//
// Used on the window's thread, between the renderer's creation and its destruction.
#pragma once

#include <SDL3/SDL.h>

#include <cstddef>

namespace zvb {

// A renderer was made for the window: learns whether its presents and its textures need
// the bounds.
void frame_present_renderer_created(SDL_Renderer* renderer);
// The renderer is about to be destroyed.
void frame_present_renderer_destroying();
// Presents the renderer's frame (SDL_RenderPresent), within the bound.
void present_frame(SDL_Renderer* renderer);
// `count` draws were handed to SDL for the frame: carries out what SDL and the driver
// hold once they pass the bound.
void draws_queued(SDL_Renderer* renderer, size_t count);
// Destroys a texture of the renderer that the program gave back (SDL_DestroyTexture),
// within the bound; nothing for null.
void give_back_texture(SDL_Texture* texture);

}  // namespace zvb
