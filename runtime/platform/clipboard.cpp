// The clipboard. While SDL's video subsystem is up (a window is open), the text goes
// to and comes from the desktop's clipboard through SDL. SDL reaches that clipboard
// only on the thread that runs video, and there is none without video, so every
// other call uses a store of this process. Every text written is kept in that store
// too: a program reads back what it last wrote once video is gone (the desktop's
// copy goes with SDL's window) and on its other threads.
#include "platform/clipboard.h"

#include <SDL3/SDL.h>

#include <mutex>

namespace zvb {

namespace {

struct LocalClipboard {
    std::mutex mutex;
    std::string text;
};

LocalClipboard& local_clipboard() {
    static LocalClipboard c;
    return c;
}

bool desktop_clipboard_reachable() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_IsMainThread(); }

}  // namespace

void clipboard_set_text(const std::string& text) {
    const std::string cut = text.substr(0, text.find('\0'));
    {
        LocalClipboard& c = local_clipboard();
        std::lock_guard<std::mutex> lock(c.mutex);
        c.text = cut;
    }
    // A failure leaves the desktop's clipboard as it was, like a clipboard held by
    // another program.
    if (desktop_clipboard_reachable()) SDL_SetClipboardText(cut.c_str());
}

std::string clipboard_get_text() {
    if (desktop_clipboard_reachable()) {
        if (!SDL_HasClipboardText()) return "";
        char* text = SDL_GetClipboardText();
        std::string out = text ? text : "";
        SDL_free(text);
        return out;
    }
    LocalClipboard& c = local_clipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.text;
}

}  // namespace zvb
