// Screen capture on X11: XGetImage on the root window over the chosen area. Windows
// are found through the window manager's properties (_NET_CLIENT_LIST,
// _NET_ACTIVE_WINDOW), or by walking the window tree when no window manager runs.
// The display's connection is opened and closed per capture; X errors (a window
// that vanished) are caught by a handler installed for the capture, and captures are
// serialised because that handler belongs to the whole process.
#include "desktop/screen_capture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace zvb {

namespace {

// Depth of the tree walk that looks for a titled window without a window manager:
// top-level windows and the clients that reparenting managers put inside frames.
constexpr int kWindowSearchDepth = 3;

bool g_x_error = false;

int record_x_error(Display*, XErrorEvent*) {
    g_x_error = true;
    return 0;
}

// The display and the error handler for one capture.
class XSession {
public:
    XSession() : display_(XOpenDisplay(nullptr)) {
        if (display_) previous_ = XSetErrorHandler(record_x_error);
        g_x_error = false;
    }
    ~XSession() {
        if (!display_) return;
        XSync(display_, False);
        XCloseDisplay(display_);
        XSetErrorHandler(previous_);
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    Display* display() const { return display_; }
    // Whether an X error arrived since the last check.
    bool failed() {
        XSync(display_, False);
        bool f = g_x_error;
        g_x_error = false;
        return f;
    }

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

// The data of a window property of that type and format (8 or 32 bits): bytes, or
// the longs Xlib hands out for 32-bit items. False when the window lacks it.
bool read_property(Display* d, Window w, Atom prop, Atom type, int format, std::string& data, unsigned long& count) {
    if (prop == None || type == None) return false;
    Atom actual;
    int actual_format;
    unsigned long after;
    unsigned char* raw = nullptr;
    bool ok = XGetWindowProperty(d, w, prop, 0, 1 << 16, False, type, &actual, &actual_format, &count, &after,
                                 &raw) == Success &&
              raw && actual_format == format;
    if (ok) data.assign(reinterpret_cast<const char*>(raw), count * (format == 32 ? sizeof(long) : 1));
    if (raw) XFree(raw);
    return ok;
}

// A list of windows held by a property of the root window (_NET_CLIENT_LIST,
// _NET_ACTIVE_WINDOW), or an empty list.
std::vector<Window> window_property(Display* d, Window w, const char* name) {
    std::vector<Window> out;
    std::string data;
    unsigned long count = 0;
    if (!read_property(d, w, XInternAtom(d, name, True), XA_WINDOW, 32, data, count)) return out;
    for (unsigned long i = 0; i < count; ++i) {
        long item;
        std::memcpy(&item, data.data() + i * sizeof(long), sizeof item);
        out.push_back(static_cast<Window>(item));
    }
    return out;
}

// The window's title: _NET_WM_NAME (UTF-8), else WM_NAME.
bool window_title(Display* d, Window w, std::string& title) {
    unsigned long count = 0;
    if (read_property(d, w, XInternAtom(d, "_NET_WM_NAME", True), XInternAtom(d, "UTF8_STRING", True), 8, title,
                      count))
        return true;
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        title = name;
        XFree(name);
        return true;
    }
    return false;
}

bool has_title(Display* d, Window w, const std::string& title) {
    std::string t;
    return window_title(d, w, t) && t == title;
}

Window search_tree(Display* d, Window w, const std::string& title, int depth) {
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return None;
    Window found = None;
    // Topmost first, as a title search on the desktop would find it.
    for (unsigned int i = n; i-- > 0 && found == None;) {
        if (has_title(d, children[i], title))
            found = children[i];
        else if (depth > 1)
            found = search_tree(d, children[i], title, depth - 1);
    }
    if (children) XFree(children);
    return found;
}

Window find_window(Display* d, const std::string& title) {
    Window root = DefaultRootWindow(d);
    if (!title.empty()) {
        std::vector<Window> clients = window_property(d, root, "_NET_CLIENT_LIST");
        for (Window w : clients)
            if (has_title(d, w, title)) return w;
        return clients.empty() ? search_tree(d, root, title, kWindowSearchDepth) : None;
    }
    std::vector<Window> active = window_property(d, root, "_NET_ACTIVE_WINDOW");
    if (!active.empty() && active[0] != None) return active[0];
    Window focus = None;
    int revert;
    XGetInputFocus(d, &focus, &revert);
    return focus == PointerRoot || focus == root ? None : focus;
}

// The window's outermost ancestor below the root: the frame a window manager drew
// around it, or the window itself.
Window frame_of(Display* d, Window w) {
    for (;;) {
        Window root, parent, *children = nullptr;
        unsigned int n;
        if (!XQueryTree(d, w, &root, &parent, &children, &n)) return w;
        if (children) XFree(children);
        if (parent == root || parent == None) return w;
        w = parent;
    }
}

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

int window_area(XSession& x, CaptureArea mode, const std::string& title, Area& area) {
    Display* d = x.display();
    Window w = find_window(d, title);
    if (w == None) return kCaptureNoWindow;
    if (mode == CaptureArea::Window) w = frame_of(d, w);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, w, &attrs) || x.failed()) return kCaptureNoWindow;
    Window child;
    int left = 0, top = 0;
    if (!XTranslateCoordinates(d, w, attrs.root, 0, 0, &left, &top, &child) || x.failed()) return kCaptureNoWindow;
    area.x = left;
    area.y = top;
    area.width = attrs.width;
    area.height = attrs.height;
    if (mode == CaptureArea::Window) {  // the border around the frame counts
        area.x -= attrs.border_width;
        area.y -= attrs.border_width;
        area.width += 2 * attrs.border_width;
        area.height += 2 * attrs.border_width;
    }
    return kCaptureOk;
}

// Bits of a pixel value under a mask, scaled to 0..255.
uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = __builtin_ctzl(mask);
    unsigned long max = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

int read_pixels(XSession& x, const Area& area, PixelImage& out) {
    Display* d = x.display();
    Window root = DefaultRootWindow(d);
    XWindowAttributes rattrs;
    if (!XGetWindowAttributes(d, root, &rattrs)) return kCaptureFailed;
    out.width = area.width;
    out.height = area.height;
    out.bgra.assign(static_cast<size_t>(area.width) * static_cast<size_t>(area.height) * 4, 0);
    for (size_t i = 3; i < out.bgra.size(); i += 4) out.bgra[i] = 255;
    // Only the part on the screen is read; the rest stays black.
    int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
    int x1 = std::min(area.x + area.width, rattrs.width), y1 = std::min(area.y + area.height, rattrs.height);
    if (x1 <= x0 || y1 <= y0) return kCaptureOk;
    XImage* img = XGetImage(d, root, x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0),
                            AllPlanes, ZPixmap);
    if (!img || x.failed()) {
        if (img) XDestroyImage(img);
        return kCaptureFailed;
    }
    for (int row = 0; row < y1 - y0; ++row) {
        uint8_t* dst = out.bgra.data() + (static_cast<size_t>(row + y0 - area.y) * area.width + (x0 - area.x)) * 4;
        for (int col = 0; col < x1 - x0; ++col, dst += 4) {
            unsigned long p = XGetPixel(img, col, row);
            dst[0] = channel(p, img->blue_mask);
            dst[1] = channel(p, img->green_mask);
            dst[2] = channel(p, img->red_mask);
        }
    }
    XDestroyImage(img);
    return kCaptureOk;
}

}  // namespace

int capture_desktop(CaptureArea mode, const std::string& title, PixelImage& out) {
    static std::mutex capture_mutex;
    std::lock_guard<std::mutex> lock(capture_mutex);
    XSession x;
    if (!x.display()) return mode == CaptureArea::Screen ? kCaptureFailed : kCaptureNoWindow;
    Area area;
    if (mode == CaptureArea::Screen) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(x.display(), DefaultRootWindow(x.display()), &attrs)) return kCaptureFailed;
        area.width = attrs.width;
        area.height = attrs.height;
    } else {
        int rc = window_area(x, mode, title, area);
        if (rc != kCaptureOk) return rc;
    }
    if (area.width <= 0 || area.height <= 0) return kCaptureEmpty;
    return read_pixels(x, area, out);
}

}  // namespace zvb
