// The clipboard. Without a video subsystem there is no desktop clipboard to reach,
// so the text is kept in a store of this process: a program always reads back what
// it wrote. The desktop's clipboard belongs here once a video subsystem is up.
#include "platform/clipboard.h"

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

}  // namespace

void clipboard_set_text(const std::string& text) {
    LocalClipboard& c = local_clipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.text = text.substr(0, text.find('\0'));
}

std::string clipboard_get_text() {
    LocalClipboard& c = local_clipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.text;
}

}  // namespace zvb
