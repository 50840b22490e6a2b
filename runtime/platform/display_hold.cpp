// The held X connection: one per process at most, used from the machine's thread.
#include "platform/display_hold.h"

#include <X11/Xlib.h>

namespace zvb {

namespace {

Display* g_held = nullptr;

}  // namespace

void hold_x_display() {
    if (!g_held) g_held = XOpenDisplay(nullptr);
}

void release_x_display() {
    if (!g_held) return;
    XCloseDisplay(g_held);
    g_held = nullptr;
}

}  // namespace zvb
