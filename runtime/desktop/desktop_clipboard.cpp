// The desktop's clipboard through SDL (see desktop_clipboard.h).
#include "desktop/desktop_clipboard.h"

#include <SDL3/SDL.h>

namespace zvb {

namespace {

bool reachable() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_IsMainThread(); }

void set_text(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

// One read: SDL's test for text reads the whole text too, so asking it first would
// fetch another program's text twice (and wait twice for one that does not answer).
std::string get_text() {
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

const DesktopClipboard kDesktopClipboard{reachable, set_text, get_text};

}  // namespace

const DesktopClipboard& desktop_clipboard() { return kDesktopClipboard; }

}  // namespace zvb
