// Presenting the window's frame and the bound on held-back drawing (frame_present.h).
// The wait is glFinish, called through SDL's GL loader with the renderer's context
// current (SDL_RenderPresent leaves it current on this thread).
#include "graphics/frame_present.h"

#include <SDL3/SDL_opengl.h>

#include <cstring>

namespace zvb {

namespace {

// Presents between two waits. Each wait wakes the driver's drawing threads, which on a
// light frame costs as much as the frame itself; one in 8 costs no measurable frame
// rate and holds back at most 8 frames of drawing (well under a megabyte).
constexpr unsigned kFramesQueued = 8;

using GlFinish = void(APIENTRY*)(void);

GlFinish g_finish = nullptr;  // set while the renderer's presents need the bound
unsigned g_presents = 0;      // since the last wait

// The renderers that draw through OpenGL (ES) on the offscreen driver's pbuffer.
bool presents_into_pbuffer(SDL_Renderer* renderer) {
    const char* video = SDL_GetCurrentVideoDriver();
    const char* name = SDL_GetRendererName(renderer);
    if (!video || !name || std::strcmp(video, "offscreen") != 0) return false;
    return std::strcmp(name, "opengl") == 0 || std::strcmp(name, "opengles2") == 0;
}

}  // namespace

void frame_present_renderer_created(SDL_Renderer* renderer) {
    g_presents = 0;
    g_finish = presents_into_pbuffer(renderer) ? reinterpret_cast<GlFinish>(SDL_GL_GetProcAddress("glFinish"))
                                               : nullptr;
}

void frame_present_renderer_destroying() {
    g_finish = nullptr;
    g_presents = 0;
}

void present_frame(SDL_Renderer* renderer) {
    SDL_RenderPresent(renderer);
    if (g_finish && ++g_presents >= kFramesQueued) {
        g_finish();
        g_presents = 0;
    }
}

}  // namespace zvb
