// OS.SCREENSHOT over the desktop's capture and the image file writers.
#include "desktop/screenshot.h"

#include "desktop/image_files.h"
#include "desktop/screen_capture.h"

namespace zvb {

Value screenshot_body(VM&, Args a) {
    if (!a[0].is_string() || a.str(0).empty()) return value_from_int64(kImageCannotOpen);
    std::string mode(a.has(1) ? a.str(1) : std::string_view());
    for (char& c : mode)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    CaptureArea area = CaptureArea::Window;
    if (mode.empty() || mode == "screen" || mode == "fullscreen" || mode == "full")
        area = CaptureArea::Screen;
    else if (mode == "client" || mode == "content" || mode == "windowcontent")
        area = CaptureArea::Client;
    std::string title(a.has(2) ? a.str(2) : std::string_view());
    PixelImage image;
    int rc = capture_desktop(area, title, image);
    if (rc != kCaptureOk) return value_from_int64(rc);
    std::string path(a.str(0));
    return value_from_int64(write_image_file(path, image_format_for_path(path), image));
}

}  // namespace zvb
