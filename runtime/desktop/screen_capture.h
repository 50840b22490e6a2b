// Copying pixels of the desktop: the whole screen, one window with its frame, or a
// window's client area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvb {

// Pixels as blue, green, red, alpha bytes, rows top to bottom, no padding. Alpha is
// always 255: captured pixels are opaque.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};

enum class CaptureArea { Screen, Window, Client };

// Results of a capture, the screenshot's own codes.
constexpr int kCaptureOk = 0;
constexpr int kCaptureNoWindow = -2;  // no such window, or its rectangle cannot be read
constexpr int kCaptureFailed = -3;    // no display, or the pixels cannot be read
constexpr int kCaptureEmpty = -5;     // the area has no width or no height

// Captures the area. The window modes take the top-level window titled exactly
// `title`, or the active window when the title is empty. Without a display the
// screen mode fails with kCaptureFailed and the window modes find no window.
int capture_desktop(CaptureArea area, const std::string& title, PixelImage& out);

}  // namespace zvb
