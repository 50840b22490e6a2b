// The clipboard's text.
#pragma once

#include <string>

#include "platform/export.h"

namespace zvb {

// Puts the text on the clipboard, cut at its first NUL.
void clipboard_set_text(const std::string& text);
// The clipboard's text, or "" when it holds none.
std::string clipboard_get_text();

// The desktop's clipboard, which only a window system reaches: the media install it
// (desktop/desktop_clipboard.h). Until they do, and whenever `reachable` says no, the
// clipboard is a store of this process.
struct DesktopClipboard {
    bool (*reachable)();  // from the calling thread, now
    void (*set_text)(const std::string& text);
    std::string (*get_text)();
};
// The table must outlive its use; null goes back to the process's store alone.
ZVB_EXPORT void set_desktop_clipboard(const DesktopClipboard* clipboard);

}  // namespace zvb
