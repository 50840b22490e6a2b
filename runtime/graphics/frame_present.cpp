// Presenting the window's frame and the bounds on held-back drawing (frame_present.h).
// The wait is glFinish, called through SDL's GL loader with the renderer's context
// current (SDL_RenderPresent and SDL_DestroyTexture leave it current on this thread).
#include "graphics/frame_present.h"

#include <SDL3/SDL_opengl.h>

#include <cstddef>
#include <cstring>

namespace zvb {

namespace {

// Presents between two waits. Each wait wakes the driver's drawing threads, which on a
// light frame costs as much as the frame itself; one in 8 costs no measurable frame
// rate and holds back at most 8 frames of drawing (well under a megabyte).
constexpr unsigned kFramesQueued = 8;
// The pixels of the textures given back between two waits. A wait costs what the
// drawing queued so far costs, once; this many bytes of textures take far longer to
// make and upload than that.
constexpr size_t kReleasedBytesHeld = size_t{16} << 20;
// What a drawn texture holds in the driver besides its pixels, counted for each one
// given back: Mesa's llvmpipe keeps some 50 KB for a 32 x 32 sprite's, so thousands of
// small ones hold far more than their pixels.
constexpr size_t kTextureOverhead = size_t{64} << 10;

// Draws queued in a frame before SDL's queue is carried out: some 16 bytes each in SDL's
// queue, and some 600 in a GL driver's (Mesa's llvmpipe draws each rectangle apart), so
// about 10 MB besides what the driver keeps anyway. A frame of millions of rectangles
// takes no longer for it.
constexpr size_t kMostQueuedDraws = size_t{1} << 14;

using GlFinish = void(APIENTRY*)(void);

GlFinish g_finish = nullptr;  // set while the renderer draws through OpenGL
bool g_presents_bounded = false;  // its presents need the bound too
unsigned g_presents = 0;      // since the last wait
size_t g_released = 0;        // bytes of textures given back since the last wait (or,
                              // where a present ends the driver's frame, present)
size_t g_queued = 0;          // draws handed to SDL since the last present or flush

bool draws_through_gl(SDL_Renderer* renderer) {
    const char* name = SDL_GetRendererName(renderer);
    return name && (std::strcmp(name, "opengl") == 0 || std::strcmp(name, "opengles2") == 0);
}

void wait_for_driver() {
    g_finish();
    g_presents = 0;
    g_released = 0;
}

}  // namespace

void frame_present_renderer_created(SDL_Renderer* renderer) {
    g_presents = 0;
    g_released = 0;
    g_queued = 0;
    g_finish = draws_through_gl(renderer) ? reinterpret_cast<GlFinish>(SDL_GL_GetProcAddress("glFinish")) : nullptr;
    const char* video = SDL_GetCurrentVideoDriver();
    // On the offscreen driver the GL renderers draw into a pbuffer.
    g_presents_bounded = g_finish && video && std::strcmp(video, "offscreen") == 0;
}

void frame_present_renderer_destroying() {
    g_finish = nullptr;
    g_presents_bounded = false;
    g_presents = 0;
    g_released = 0;
    g_queued = 0;
}

void present_frame(SDL_Renderer* renderer) {
    SDL_RenderPresent(renderer);
    g_queued = 0;
    if (!g_presents_bounded)
        g_released = 0;
    else if (++g_presents >= kFramesQueued)
        wait_for_driver();
}

void draws_queued(SDL_Renderer* renderer, size_t count) {
    g_queued += count;
    if (g_queued < kMostQueuedDraws) return;
    g_queued = 0;
    SDL_FlushRenderer(renderer);
    if (g_finish) wait_for_driver();
}

void give_back_texture(SDL_Texture* texture) {
    if (!texture) return;
    float w = 0, h = 0;
    if (g_finish) SDL_GetTextureSize(texture, &w, &h);
    SDL_DestroyTexture(texture);
    if (!g_finish) return;
    g_released += static_cast<size_t>(w) * static_cast<size_t>(h) * 4 + kTextureOverhead;
    if (g_released >= kReleasedBytesHeld) wait_for_driver();
}

}  // namespace zvb
