// OS.SCREENSHOT: a capture of the desktop written to an image file.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// OS.SCREENSHOT(path, mode, title): the result codes of screen_capture.h and
// image_files.h, never an error of its own. The mode names the area: empty, "screen",
// "fullscreen" or "full" the whole screen; "client", "content" or "windowcontent" a
// window's client area; anything else a window with its frame.
Value screenshot_body(VM&, Args a);

}  // namespace zvb
