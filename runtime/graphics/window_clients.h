// The window's clients: the parts that draw with the window's renderer, see its events
// or hold media state that the teardown releases. The window knows none of them by
// name: each hands it one record of the moments it wants to hear of, and the window
// calls the clients in the order they were added. The media set-up adds them in the
// order of the media teardown, so the teardown is that order.
//
// Every callback is optional (null: not interested) and runs on the machine's thread.
#pragma once

#include <SDL3/SDL.h>

namespace zvb {

struct WindowClient {
    // SCREEN made a window and its renderer; `scale` is the one SCREEN was given.
    void (*renderer_created)(SDL_Window* window, SDL_Renderer* renderer, float scale) = nullptr;
    // The renderer is about to be destroyed (SCREEN again, the teardown); the
    // textures made on it go with it.
    void (*renderer_destroying)() = nullptr;
    // An event taken from SDL's queue. True when the client keeps it from the program:
    // GFX.POLLEVENT then passes over it (SCREENFLIP queues every event all the same).
    bool (*event)(const SDL_Event& event) = nullptr;
    // SCREENFLIP: the frame is about to be presented, and has been.
    void (*before_present)(SDL_Renderer* renderer) = nullptr;
    void (*after_present)() = nullptr;
    // A texture is being released. True when the client still draws it in the open
    // frame and destroys it itself once that frame is presented.
    bool (*takes_texture)(SDL_Texture* texture) = nullptr;
    // The client's step of the media teardown.
    void (*teardown)() = nullptr;
    // The teardown is about to end the video that SCREEN started: what the client runs
    // on SDL (audio streams, joysticks) ends now.
    void (*video_ending)() = nullptr;
    // The process is ending (close_media_for_exit): before the teardown, the client
    // takes whatever lock its own builtins hold, for the rest of the process, and ends
    // what it runs on SDL.
    void (*process_ending)() = nullptr;
};

// The media's last teardown as the process exits, installed with atexit by the first
// SCREEN and the first SOUND.INIT. It waits for whatever another thread is doing with
// the window or the sound, tears everything down, ends SDL, and keeps the window's lock
// (and through its clients the sound's) for the rest of the process: a thread that goes
// on calling media builtins (a host returned from main without joining it, its thread
// still running END or the next program) waits there until the process is gone, never
// reaching SDL ended under it. Once is enough; later calls do nothing.
void close_media_for_exit();
// Registers close_media_for_exit with atexit (SCREEN and SOUND.INIT, each once).
void close_media_at_exit();
// Registers it again once it was registered, as the process begins to exit: it then runs
// before whatever exit handlers the media's libraries registered since.
void close_media_first_at_exit();

// Adds a client after those added before it. The record must live as long as the
// process.
void window_add_client(const WindowClient& client);

// Destroys a texture of the renderer, unless a client takes it over.
void window_release_texture(SDL_Texture* texture);

// True while the teardown runs because the user asked to close the window (a close
// request that SCREENFLIP took), not the program (GFX.CLOSE, END, a new SCREEN): for the
// clients whose builtins say so afterwards.
bool window_closing_on_request();

}  // namespace zvb
