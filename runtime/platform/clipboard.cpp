// The clipboard. While the desktop's clipboard is reachable (the media installed it and
// a window is open), the text goes to and comes from it; every other call uses a store
// of this process. Every text written is kept in that store too: a program reads back
// what it last wrote once the window is gone (the desktop's copy goes with it) and on
// its other threads.
#include "platform/clipboard.h"
#include "platform/process_lifetime.h"

#include <atomic>
#include <mutex>

namespace zvb {

namespace {

struct LocalClipboard {
    std::mutex mutex;
    std::string text;
};

LocalClipboard& local_clipboard() {
    static LocalClipboard& c = process_lifetime<LocalClipboard>();
    return c;
}

std::atomic<const DesktopClipboard*> g_desktop{nullptr};

const DesktopClipboard* reachable_desktop() {
    const DesktopClipboard* d = g_desktop.load(std::memory_order_acquire);
    return d && d->reachable() ? d : nullptr;
}

}  // namespace

void set_desktop_clipboard(const DesktopClipboard* clipboard) { g_desktop.store(clipboard, std::memory_order_release); }

void clipboard_set_text(const std::string& text) {
    const std::string cut = text.substr(0, text.find('\0'));
    {
        LocalClipboard& c = local_clipboard();
        std::lock_guard<std::mutex> lock(c.mutex);
        c.text = cut;
    }
    // A failure leaves the desktop's clipboard as it was, like a clipboard held by
    // another program.
    if (const DesktopClipboard* d = reachable_desktop()) d->set_text(cut);
}

std::string clipboard_get_text() {
    if (const DesktopClipboard* d = reachable_desktop()) return d->get_text();
    LocalClipboard& c = local_clipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.text;
}

}  // namespace zvb
