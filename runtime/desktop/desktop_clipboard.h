// The desktop's clipboard through SDL, for the runtime's clipboard (platform/clipboard.h).
#pragma once

#include "platform/clipboard.h"

namespace zvb {

// Reachable while SDL's video runs (a window is open) and only from the thread that
// runs it, where SDL reaches the desktop's clipboard.
const DesktopClipboard& desktop_clipboard();

}  // namespace zvb
