// A machine with the graphics builtins and an open 320 x 200 screen on SDL's offscreen
// video driver with the renderer SDL picks (unless the environment names one), and
// reading the frame back before it is presented.
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/media_module.h"
#include "engine/run_source.h"
#include "engine/vm.h"
#include "graphics/graphics_state.h"
#include "graphics/media_parts.h"
#include "unit/console/console_test_support.h"

namespace zvb::test {

// A frame read back from the renderer: colours as 0xRRGGBB, alpha apart.
struct Frame {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;
    std::vector<uint8_t> alpha;
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
    uint8_t alpha_at(int x, int y) const { return alpha[static_cast<size_t>(y) * w + x]; }
};

inline Frame frame_of(SDL_Surface* s) {
    Frame f;
    if (!s) return f;
    f.w = s->w;
    f.h = s->h;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            Uint8 r = 0, g = 0, b = 0, a = 0;
            SDL_ReadSurfacePixel(s, x, y, &r, &g, &b, &a);
            f.rgb.push_back(static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b);
            f.alpha.push_back(a);
        }
    SDL_DestroySurface(s);
    return f;
}

inline Frame read_frame() { return frame_of(SDL_RenderReadPixels(graphics_state().renderer, nullptr)); }

// The renderer's own draw colour as 0xRRGGBBAA.
inline uint32_t renderer_colour() {
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetRenderDrawColor(graphics_state().renderer, &r, &g, &b, &a);
    return static_cast<uint32_t>(r) << 24 | static_cast<uint32_t>(g) << 16 | static_cast<uint32_t>(b) << 8 | a;
}
inline uint32_t program_colour() {
    const Rgba& c = current_draw_color();
    return static_cast<uint32_t>(c.r) << 24 | static_cast<uint32_t>(c.g) << 16 | static_cast<uint32_t>(c.b) << 8 | c.a;
}

struct PixelCase {
    int x, y;
    uint32_t rgb;
};

inline void expect_pixels(const Frame& f, const std::vector<PixelCase>& cases, const char* what = "") {
    for (const PixelCase& c : cases)
        EXPECT_EQ(f.at(c.x, c.y), c.rgb) << what << " at (" << c.x << ", " << c.y << ")";
}

struct Screen : ::testing::Test {
    VM vm;
    std::string out;
    // The offscreen driver unless the environment names one.
    static void SetUpTestSuite() { setenv("SDL_VIDEO_DRIVER", "offscreen", 0); }
    void SetUp() override {
        vm.output_sink = [this](std::string_view t) { out.append(t); };
        register_media_builtins(vm, MediaGroup::GRAPHICS);
        open(320, 200);
    }
    void TearDown() override { call(vm, "GFX.CLOSE"); }
    void open(int w, int h) {
        call(vm, "SCREEN", {I(w), I(h)});
        call(vm, "DRAWCOLOR", {I(255), I(255), I(255)});
        call(vm, "CLS");
    }
    Value c(const std::string& name, std::vector<Value> args = {}) { return call(vm, name, std::move(args)); }
    std::string err(const std::string& name, std::vector<Value> args = {}) {
        return error_of(vm, name, std::move(args));
    }
    void run(const std::string& src) { run_source(vm, src); }
};

// Writes the 54-byte header of a 24-bit BMP file claiming w x h pixels, and no pixels.
inline void write_bmp_header(const std::string& path, int32_t w, int32_t h) {
    std::string bytes = "BM";
    auto put = [&bytes](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
    };
    for (uint32_t v : {54u, 0u, 54u, 40u, static_cast<uint32_t>(w), static_cast<uint32_t>(h)}) put(v, 4);
    put(1, 2);   // planes
    put(24, 2);  // bits per pixel
    for (uint32_t v : {0u, 0u, 2835u, 2835u, 0u, 0u}) put(v, 4);
    std::ofstream(path, std::ios::binary) << bytes;
}

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

}  // namespace zvb::test
