// The pixels of shapes of one colour, gathered on the way to SDL.
//
// A rasterizer marks pixels here; nothing reaches SDL until `draw`, which hands the marked
// pixels over once each, as filled rectangles of whole pixels (rows of equal runs joined
// into one rectangle). So a pixel that several steps of a rasterizer reach (the halves of
// a circle meeting, the joints of an arc), or several shapes of one batch, is drawn once:
// a translucent shape has one even tint, and a batch costs what the screen can show, not
// what its shapes cover one over another. Every renderer gets the same rectangles, so all
// of them light the same pixels, scaled to the window or not.
//
// The marks are one bit a pixel of the screen, so gathering costs at most the screen's
// size in bits (within kMostPixelBits; a larger screen is gathered a band of rows at a
// time, each band drawn when a mark falls outside it), and drawing costs the box the marks
// lie in. Pixels off the screen are dropped as they are marked. The rectangles go to SDL
// in parts of kRectsPerCall, and every draw is counted against the bound on what SDL may
// hold of a frame (frame_present.h).
//
// One gatherer serves the window, on the window's thread; its memory is given back with
// the window.
#pragma once

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "graphics/window_clients.h"

namespace zvb {

// The area shapes are cut to before their pixels are found: the logical screen with a
// margin of one pixel, so a line entering the screen steps onto it as it would have.
struct DrawBounds {
    double left, top, right, bottom;
};

// Pixel indices far outside any screen are held at this distance, so that a coordinate
// of 1e300 converts without overflow and is still cut away.
constexpr double kFarPixel = 1e12;

inline bool all_finite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// The pixel that holds a point-like coordinate.
inline long pixel_of(double v) { return static_cast<long>(std::clamp(std::floor(v), -kFarPixel, kFarPixel)); }

class ShapePixels {
public:
    // The window's gatherer, empty, for the open screen (its logical size) and renderer.
    static ShapePixels& start();

    const DrawBounds& bounds() const { return bounds_; }
    // Columns x1 to x2 (in either order) of row y.
    void run(long y, long x1, long x2);
    // The pixels from the one that holds (x1, y) to the one that holds (x2, y); nothing
    // for a coordinate that is not finite.
    void span(double y, double x1, double x2);
    void dot(double x, double y) { span(y, x, x); }
    // The pixels of the line between two points (Bresenham's steps between the pixels
    // that hold its ends), cut to the bounds first.
    void segment(double x1, double y1, double x2, double y2);
    // Draws the marked pixels with the renderer's colour as it is, and forgets them.
    void draw();
    // Makes (r, g, b) opaque the renderer's colour for the pixels marked next; those marked
    // before in another colour are drawn first, so that no two colours are gathered as one.
    void opaque_colour(uint8_t r, uint8_t g, uint8_t b);

    // Gives the memory back (the window's teardown).
    void release();

private:
    struct Run {
        int32_t x1, x2;
    };
    struct Open {
        int32_t x1, x2;
        long top;
    };
    void fit_screen(int32_t width, int32_t height);
    void move_band(long y);
    void row_runs(long y);
    void add_rect(const Open& o, long bottom);
    void send_rects();

    SDL_Renderer* renderer_ = nullptr;
    DrawBounds bounds_{};
    int32_t width_ = 0, height_ = 0;
    size_t words_ = 0;      // 64-bit words a row
    long band_top_ = 0, band_rows_ = 0;
    std::vector<uint64_t> bits_;
    // The box of the marks: rows and words.
    long top_ = 0, bottom_ = -1;
    size_t first_word_ = 0, last_word_ = 0;
    std::vector<Run> runs_;
    std::vector<Open> open_, next_open_;
    std::vector<SDL_FRect> rects_;
    bool coloured_ = false;  // opaque_colour set the colour since start
    uint8_t red_ = 0, green_ = 0, blue_ = 0;
};

// Fills rectangles of whole screen pixels so that each shows on the window pixels whose
// centres it holds, on every renderer (the rectangles are changed in place), and counts
// them against the frame's bound.
void fill_whole_pixels(SDL_Renderer* r, SDL_FRect* rects, int count);

// Gives the gatherer's memory back at the teardown.
const WindowClient& shape_pixels_window_client();

}  // namespace zvb
