// Images: PNG round trips through screenshots and GFX.SAVE_IMAGE, drawing whole, by
// region, turned and mirrored, ids, keying out a border-connected background, reading
// back a scaled screen, refusing images too large for a texture or for their file, the
// pixels well-formed files decode to, and failed loads that keep nothing.
#include <SDL3_image/SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>

#include "graphics/image_loading.h"
#include "unit/cpu_time.h"
#include "unit/engine/heap_in_use.h"

#include "unit/graphics/graphics_test_support.h"
#include "unit/platform/special_files.h"

namespace zvb::test {
namespace {

struct Images : Screen {
    std::string dir;
    void SetUp() override {
        Screen::SetUp();
        char tmpl[] = "/tmp/zvb_images_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override {
        Screen::TearDown();
        std::filesystem::remove_all(dir);
    }
    std::string file(const char* name) const { return dir + "/" + name; }
    // A 20 x 20 image of four 10 x 10 quarters: red, green / blue, white.
    int64_t quarters() {
        c("RECT", {I(0), I(0), I(10), I(10), I(255), I(0), I(0), I(1)});
        c("RECT", {I(10), I(0), I(10), I(10), I(0), I(255), I(0), I(1)});
        c("RECT", {I(0), I(10), I(10), I(10), I(0), I(0), I(255), I(1)});
        c("RECT", {I(10), I(10), I(10), I(10), I(255), I(255), I(255), I(1)});
        const std::string path = file("quarters.png");
        c("GFX.SAVE_SCREENSHOT", {S(path.c_str()), I(0), I(0), I(20), I(20)});
        c("CLS");
        return c("GFX.LOADIMAGE", {S(path.c_str())}).i;
    }
    // A 32 x 32 image whose pixel (u, v) is the colour texel(u, v).
    int64_t distinct() {
        std::vector<Value> points, colours;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                points.push_back(A({I(x), I(y)}));
                colours.push_back(A({I(x * 8), I(y * 8), I(100)}));
            }
        c("PSET", {value_new_array(std::move(points)), value_new_array(std::move(colours))});
        const std::string path = file("distinct.png");
        c("GFX.SAVE_SCREENSHOT", {S(path.c_str()), I(0), I(0), I(32), I(32)});
        c("CLS");
        return c("GFX.LOADIMAGE", {S(path.c_str())}).i;
    }
    static uint32_t texel(double u, double v) {
        return uint32_t(std::floor(u) * 8) << 16 | uint32_t(std::floor(v) * 8) << 8 | 100u;
    }
    // The number of screen pixels that differ from `shows` at their centres, and the first.
    static std::string wrong_pixels(const Frame& f, const std::function<uint32_t(double x, double y)>& shows) {
        int wrong = 0, first_x = -1, first_y = -1;
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x)
                if (f.at(x, y) != shows(x + 0.5, y + 0.5) && wrong++ == 0) first_x = x, first_y = y;
        if (wrong == 0) return "";
        return std::to_string(wrong) + " wrong, first at (" + std::to_string(first_x) + ", " +
               std::to_string(first_y) + "): " + std::to_string(f.at(first_x, first_y));
    }

    // The pixels of an image, through GFX.SAVE_IMAGE and back.
    Frame saved(int64_t id) {
        const std::string path = file("saved.png");
        c("GFX.SAVE_IMAGE", {I(id), S(path.c_str())});
        return frame_of(IMG_Load(path.c_str()));
    }
    static std::string bytes_of(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The file at the path loads through the whole road to a texture, and read back
    // through GFX.SAVE_IMAGE holds the pixels of the reference, w x h of 8-bit R, G, B and
    // alpha (a pixel of alpha 0 by its alpha alone, its colour unseen).
    void expect_decoded_as(const std::string& path, const std::string& reference, int w, int h) {
        const std::string expected = bytes_of(reference);
        ASSERT_EQ(expected.size(), size_t(w) * h * 4) << reference;
        const Frame got = saved(c("GFX.LOADIMAGE", {S(path.c_str())}).i);
        EXPECT_EQ(got.w, w) << path;
        ASSERT_EQ(got.h, h) << path;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto* p = reinterpret_cast<const uint8_t*>(expected.data()) + (size_t(y) * w + x) * 4;
                if (p[3] != 0) {
                    ASSERT_EQ(got.at(x, y), uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2])
                        << path << " at (" << x << ", " << y << ")";
                }
                ASSERT_EQ(got.alpha_at(x, y), p[3]) << path << " at (" << x << ", " << y << ")";
            }
    }
};

// The image tests run twice: on the renderer SDL picks by default, which here must be
// OpenGL (it names its largest texture) or that run would repeat the second, and with
// SDL_RENDER_DRIVER=software on the software renderer, which names none.
TEST_F(Images, RunOnTheRendererAskedFor) {
    SDL_Renderer* r = graphics_state().renderer;
    const int64_t largest =
        SDL_GetNumberProperty(SDL_GetRendererProperties(r), SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER, 0);
    const char* asked = std::getenv("SDL_RENDER_DRIVER");
    if (asked && std::strcmp(asked, "software") == 0) {
        EXPECT_STREQ(SDL_GetRendererName(r), "software");
        EXPECT_EQ(largest, 0);
    } else {
        EXPECT_GT(largest, 0) << "the default renderer here is " << SDL_GetRendererName(r)
                              << ": SDL found no OpenGL over EGL (Mesa's libegl-mesa0 and libgl1-mesa-dri)";
    }
}

// An image drawn whole, stretched, by region, mirrored and turned, read at points inside
// the drawn rectangles (the edges of parts are the kit's cells test's).
TEST_F(Images, DrawWholeByRegionTurnedAndMirrored) {
    const int64_t id = quarters();
    c("GFX.DRAWIMAGE", {I(id), I(100), I(50)});
    c("GFX.DRAWIMAGE", {I(id), I(0), I(100), I(40)});  // four arguments: only the width changes
    c("GFX.DRAWIMAGE_REGION", {I(id), I(10), I(0), I(10), I(10), I(200), I(50)});
    c("GFX.DRAWIMAGE_REGION", {I(id), I(0), I(10), I(10), I(10), I(230), I(50), I(20), I(20)});
    c("GFX.DRAWIMAGE_EX", {I(id), I(100), I(100), I(20), I(20), I(0), I(1)});
    c("GFX.DRAWIMAGE_EX", {I(id), I(200), I(100), I(20), I(20), I(90)});
    expect_pixels(read_frame(), {
                                    {105, 55, kRed},    {115, 55, kGreen},  {105, 65, kBlue},   {115, 65, kWhite},
                                    {5, 105, kRed},     {25, 105, kGreen},  {39, 119, kWhite},  {5, 121, kBlack},
                                    {205, 55, kGreen},  {211, 55, kBlack},  {248, 68, kBlue},   {105, 105, kGreen},
                                    {115, 105, kRed},   {105, 115, kWhite}, {205, 105, kBlue},  {215, 105, kRed},
                                    {215, 115, kGreen}, {205, 115, kWhite},
                                });
}

// A turn is taken within one turn, exactly, before a renderer sees it: renderers work it
// out in their own precision, and at 1E300 degrees the software renderer drew the picture
// askew and OpenGL nothing at all.
TEST_F(Images, TurnsPastOneTurnDrawAsWhatIsLeftOfThem) {
    const int64_t id = quarters();
    for (const auto& [far, near] : {std::pair{1e300, 0.0}, {1e20, 280.0}, {-1e20, -280.0}}) {
        c("CLS");
        c("GFX.DRAWIMAGE_EX", {I(id), I(100), I(50), I(60), I(40), F(far)});
        const Frame turned = read_frame();
        c("CLS");
        c("GFX.DRAWIMAGE_EX", {I(id), I(100), I(50), I(60), I(40), F(near)});
        EXPECT_EQ(turned.rgb, read_frame().rgb) << far << " degrees";
    }
}

// A part reaching past the image draws what of the image lies inside it, where the part
// maps that onto the rectangle, and nothing over the rest: renderers cut the part to the
// image and stretched what was left over the whole rectangle, so (0, 0, 1E9, 1E9) drew
// the whole image and a sheet's cell overhanging its image was stretched.
TEST_F(Images, PartsReachingPastTheImageDrawOnlyWhatLiesInside) {
    const int64_t id = distinct();
    // SX, SY, SW, SH, DX, DY, DW, DH
    const std::vector<std::array<double, 8>> cases = {
        {24, 24, 16, 16, 10, 10, 64, 64},               // a sheet's cell past the corner
        {-16, -8, 64, 64, 100, 50, 128, 128},           // around the image
        {16, 16, 1e9, 1e9, 0, 0, 4e9, 4e9},             // a billion pixels on
        {-1e9, 0, 1e9 + 32, 32, -4e9, 20, 4e9 + 128, 128},  // from a billion pixels before
        {0, 0, 1e9, 1e9, 50, 50, 50, 50},               // the image is a billionth of the rectangle
        {-1e9, -1e9, 2e9, 2e9, 50, 50, 50, 50},
        {40, 0, 8, 8, 0, 0, 320, 240},                  // wholly outside
    };
    for (const auto& k : cases) {
        // The part's point under each pixel's centre, shown where it lies in the image.
        const auto shows = [&k](double x, double y) {
            const auto [sx, sy, sw, sh, dx, dy, dw, dh] = k;
            const double u = sx + (x - dx) / dw * sw, v = sy + (y - dy) / dh * sh;
            const bool in_rectangle = x >= dx && x < dx + dw && y >= dy && y < dy + dh;
            return in_rectangle && u >= 0 && u < 32 && v >= 0 && v < 32 ? texel(u, v) : kBlack;
        };
        c("CLS");
        std::vector<Value> args{I(id)};
        for (double n : k) args.push_back(F(n));
        c("GFX.DRAWIMAGE_REGION", args);
        EXPECT_EQ(wrong_pixels(read_frame(), shows), "") << k[0] << ", " << k[1] << ", " << k[2] << ", " << k[3];
    }
}

// A picture drawn reaching far past the screen shows its visible part, at once, on both
// renderers: the software renderer scaled a copy leaving the screen into a picture of the
// whole rectangle first (GFX.DRAWIMAGE ID, 0, 0, 1E8, 5 never ended, its memory growing
// by 200 MB a second), now the rectangle is cut to the screen. Each case draws a 32 x 32
// picture of distinct pixels at a whole number of screen pixels a pixel, so every renderer
// shows each screen pixel as the picture's pixel under its centre, whole, mirrored, turned
// and by region. The turn is SDL's: the picture mirrored in its rectangle, then turned
// about the rectangle's centre.
TEST_F(Images, PicturesReachingFarPastTheScreenShowTheirVisiblePartAtOnce) {
    const int64_t id = distinct();
    struct Case {
        const char* what;
        const char* name;
        std::vector<Value> args;
        std::function<uint32_t(double x, double y)> shows;  // at a pixel's centre
    };
    const std::vector<Case> cases = {
        {"whole", "GFX.DRAWIMAGE", {I(id), I(-1600), I(-1000), I(3200), I(3200)},
         [&](double x, double y) { return texel((x + 1600) / 100, (y + 1000) / 100); }},
        {"a pixel larger than the screen", "GFX.DRAWIMAGE", {I(id), F(-16e8), F(-10e8), F(32e8), F(32e8)},
         [&](double, double) { return texel(16, 10); }},
        {"wider than a float holds", "GFX.DRAWIMAGE", {I(id), F(-16e300), I(-1000), F(32e300), I(3200)},
         [&](double, double y) { return texel(16, (y + 1000) / 100); }},
        // (A part is sampled a hair inside its edges, which moves them at scales past 32.)
        {"by region", "GFX.DRAWIMAGE_REGION", {I(id), I(8), I(8), I(16), I(16), I(-200), I(-120), I(320), I(320)},
         [&](double x, double y) { return x >= 120 ? kBlack : texel(8 + (x + 200) / 20, 8 + (y + 120) / 20); }},
        {"mirrored", "GFX.DRAWIMAGE_EX", {I(id), I(-1600), I(-1000), I(3200), I(3200), I(0), I(1)},
         [&](double x, double y) { return texel(32 - (x + 1600) / 100, (y + 1000) / 100); }},
        // Turned a quarter clockwise about (0, 600): the screen's point (x, y) shows the
        // picture's point (y - 600, 600 - x) before the turn.
        {"turned", "GFX.DRAWIMAGE_EX", {I(id), I(-1600), I(-1000), I(3200), I(3200), I(90)},
         [&](double x, double y) { return texel((y - 600 + 1600) / 100, (600 - x + 1000) / 100); }},
        {"turned and mirrored", "GFX.DRAWIMAGE_EX", {I(id), I(-1600), I(-1000), I(3200), I(3200), I(-90), I(1)},
         [&](double x, double y) { return texel(32 - (600 - y + 1600) / 100, (600 + x + 1000) / 100); }},
    };
    const CpuTimer cpu;
    for (const Case& k : cases) {
        c("CLS");
        c(k.name, k.args);
        EXPECT_EQ(wrong_pixels(read_frame(), k.shows), "") << k.what;
    }
    // Five rows of the picture's first column, stretched across (1E8 hung the software
    // renderer; 1E9 asked for more than a surface's rows may hold there, and drew nothing).
    c("CLS");
    c("GFX.DRAWIMAGE", {I(id), I(0), I(0), F(1e9), I(5)});
    c("GFX.DRAWIMAGE", {I(id), I(0), I(10), F(1e8), I(5)});
    c("GFX.DRAWIMAGE_REGION", {I(id), I(0), I(0), I(32), I(32), I(0), I(20), F(1e8), I(5)});
    c("GFX.DRAWIMAGE_EX", {I(id), I(0), I(30), F(1e8), I(5), I(0), I(1)});
    // From a fraction of a pixel to far past the screen: its last column is lit (the
    // software renderer left it black where the cut piece ended on it).
    c("GFX.DRAWIMAGE", {I(id), F(40.5), I(40), F(1e8), I(5)});
    c("GFX.DRAWIMAGE_EX", {I(id), F(40.5), I(50), F(1e8), I(5), I(0), I(1)});
    const Frame f = read_frame();
    for (int y : {40, 44}) EXPECT_EQ(f.at(319, y) & 0xFF, 100u) << "row " << y << " from 40.5";
    for (int y : {50, 54}) EXPECT_EQ(f.at(319, y) >> 16, 31u * 8) << "row " << y << " from 40.5, mirrored";
    for (int y : {0, 4, 10, 14, 20, 24})
        for (int x : {0, 160, 319}) EXPECT_EQ(f.at(x, y) >> 16, 0u) << "row " << y << " at " << x;
    for (int y : {30, 34}) EXPECT_EQ(f.at(0, y) >> 16, 31u * 8) << "row " << y << ", mirrored";
    expect_pixels(f, {{0, 5, kBlack}, {319, 9, kBlack}, {0, 15, kBlack}, {0, 25, kBlack}, {0, 35, kBlack}});
    EXPECT_LT(cpu.seconds(), 5.0);
}

TEST_F(Images, SavedFilesArePngAndIdsAreNeverReused) {
    const int64_t id = quarters();
    const std::string path = file("picture.jpg");
    c("GFX.SAVE_IMAGE", {I(id), S(path.c_str())});
    char magic[8] = {};
    std::ifstream(path, std::ios::binary).read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    EXPECT_EQ(renderer_colour(), 0x00000000u);  // left transparent black
    const Frame f = frame_of(IMG_Load(path.c_str()));
    ASSERT_EQ(f.w, 20);
    expect_pixels(f, {{0, 0, kRed}, {19, 0, kGreen}, {0, 19, kBlue}, {19, 19, kWhite}});

    c("GFX.FREEIMAGE", {I(id)});
    c("GFX.FREEIMAGE", {I(id)});
    c("GFX.FREEIMAGE", {S("x")});
    EXPECT_EQ(err("GFX.DRAWIMAGE", {I(id), I(0)}), "#99 GFX.DRAWIMAGE: invalid image id");
    const int64_t next = c("GFX.LOADIMAGE", {S(path.c_str())}).i;
    EXPECT_EQ(next, id + 1);
    EXPECT_EQ(err("GFX.LOADIMAGE", {S(file("none.png").c_str())}).rfind("#99 IMG_Load failed: ", 0), 0u);
    c("GFX.CLOSE");
    c("GFX.FREEIMAGE", {I(next)});  // no screen needed
    open(320, 200);
    EXPECT_EQ(c("GFX.LOADIMAGE", {S(path.c_str())}).i, next + 1);
    c("DRAWCOLOR", {I(0), I(0), I(255)});
    c("GFX.DRAW_CAPTURE", {I(999)});  // unknown: nothing
    c("GFX.DRAW_CAPTURE", {I(next + 1)});
    expect_pixels(read_frame(), {{10, 10, kRed}, {310, 190, kWhite}});
}

// On a scaled window, screenshots (whole and by a logical rectangle) and captures hold
// the logical screen pixel for pixel, and a capture drawn back gives the same frame.
TEST_F(Images, ScaledScreenReadsBackAtLogicalSize) {
    const std::vector<PixelCase> quarters = {
        {0, 0, kBlack}, {31, 23, kBlack}, {32, 0, kRed},   {63, 23, kRed},
        {0, 24, kGreen}, {31, 47, kGreen}, {32, 24, kBlue}, {63, 47, kBlue},
    };
    for (const double scale : {2.0, 1.5, 3.0}) {
        const std::string at = "scale " + std::to_string(scale);
        c("SCREEN", {I(64), I(48), S("scaled"), F(scale)});
        c("RECT", {I(32), I(0), I(32), I(24), I(255), I(0), I(0), I(1)});
        c("RECT", {I(0), I(24), I(32), I(24), I(0), I(255), I(0), I(1)});
        c("RECT", {I(32), I(24), I(32), I(24), I(0), I(0), I(255), I(1)});
        const Frame window = read_frame();
        ASSERT_EQ(window.w, static_cast<int>(64 * scale)) << at;

        c("GFX.SAVE_SCREENSHOT", {S(file("whole.png").c_str())});
        const Frame whole = frame_of(IMG_Load(file("whole.png").c_str()));
        ASSERT_EQ(whole.w, 64) << at;
        ASSERT_EQ(whole.h, 48) << at;
        expect_pixels(whole, quarters, at.c_str());

        c("GFX.SAVE_SCREENSHOT", {S(file("part.png").c_str()), I(30), I(20), I(10), I(10)});
        const Frame part = frame_of(IMG_Load(file("part.png").c_str()));
        ASSERT_EQ(part.w, 10) << at;
        expect_pixels(part, {{0, 0, kBlack}, {2, 0, kRed}, {0, 4, kGreen}, {2, 4, kBlue}, {9, 9, kBlue}}, at.c_str());
        c("GFX.SAVE_SCREENSHOT", {S(file("edge.png").c_str()), I(60), I(40), I(100), I(100)});  // cut to the screen
        const Frame edge = frame_of(IMG_Load(file("edge.png").c_str()));
        EXPECT_EQ(edge.w, 4) << at;
        EXPECT_EQ(edge.h, 8) << at;
        EXPECT_EQ(err("GFX.SAVE_SCREENSHOT", {S(file("none.png").c_str()), I(64), I(0), I(5), I(5)}),
                  "#99 GFX.SAVE_SCREENSHOT: the rectangle lies outside the screen");

        const int64_t id = c("GFX.CAPTURE").i;
        expect_pixels(saved(id), quarters, at.c_str());
        c("CLS");
        c("GFX.DRAW_CAPTURE", {I(id)});
        if (scale != 1.5) {
            EXPECT_EQ(read_frame().rgb, window.rgb) << at;
        }
    }
}

// An image whose header claims more pixels than a texture may hold is refused, with
// each builtin's own failure, before any pixel is allocated: on a side, more than the
// renderer's largest texture (16384 where it names none, as the software renderer);
// in all, more than 8192 x 8192 whatever the renderer names.
TEST_F(Images, ImagesLargerThanTheLargestTextureAreRefused) {
    write_bmp_header(file("huge.bmp"), 16384, 16384);
    const std::string refused = "image of 16384 x 16384 pixels holds more than 67108864 pixels";
    EXPECT_EQ(err("GFX.LOADIMAGE", {S(file("huge.bmp").c_str())}), "#99 IMG_Load failed: " + refused);
    EXPECT_EQ(err("SPRITE.LOAD", {S(file("huge.bmp").c_str())}), "#99 SPRITE.LOAD: " + refused);
    write_bmp_header(file("long.bmp"), 16385, 1);
    EXPECT_EQ(err("GFX.LOADIMAGE", {S(file("long.bmp").c_str())}),
              "#99 IMG_Load failed: image of 16385 x 1 pixels is larger than the largest texture (16384 x 16384)");
    const SDL_PropertiesID renderer = SDL_GetRendererProperties(graphics_state().renderer);
    SDL_SetNumberProperty(renderer, SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER, 32768);
    EXPECT_EQ(err("GFX.LOADIMAGE", {S(file("huge.bmp").c_str())}), "#99 IMG_Load failed: " + refused);
    // A renderer that names a smaller limit is held to it.
    const std::string square = file("square.png");
    c("RECT", {I(0), I(0), I(17), I(16), I(255), I(0), I(0), I(1)});
    c("GFX.SAVE_SCREENSHOT", {S(square.c_str()), I(0), I(0), I(17), I(16)});
    SDL_SetNumberProperty(renderer, SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER, 16);
    EXPECT_EQ(err("GFX.LOADIMAGE", {S(square.c_str())}),
              "#99 IMG_Load failed: image of 17 x 16 pixels is larger than the largest texture (16 x 16)");
    c("GFX.SAVE_SCREENSHOT", {S(square.c_str()), I(0), I(0), I(16), I(16)});
    EXPECT_GT(c("GFX.LOADIMAGE", {S(square.c_str())}).i, 0);
    // Files of every other kind fail as before.
    EXPECT_EQ(err("GFX.LOADIMAGE", {S(file("absent.png").c_str())}).rfind("#99 IMG_Load failed: Couldn't open ", 0), 0u);
    std::ofstream(file("text.png")) << "no image";
    EXPECT_EQ(err("GFX.LOADIMAGE", {S(file("text.png").c_str())}), "#99 IMG_Load failed: Unsupported image format");
}

const std::string kSvgHead = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                             "width=\"40\" height=\"20\">";

std::string svg_repeat(int n, const std::function<std::string(int)>& text) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text(i);
    return out;
}

// Each shape finds its gradient, and each one a reference names, by its id at once: as
// many gradients as the element budget leaves beside as many shapes, each shape's
// gradient reaching its stops through the 32 references the library follows, load in a
// fraction of a second of CPU (a few seconds under the sanitizers). Walking the list of
// gradients for each lookup would take minutes (1.6 million gradients visited per
// shape), past the bound here and the test's time limit in the suite
// (tests/CMakeLists.txt).
TEST_F(Images, SvgGradientsAreFoundByTheirIdAtOnce) {
    constexpr int kEach = 49990;  // with the stops, the svg and defs: just under 100,000 elements
    const std::string text = kSvgHead + "<defs>" + svg_repeat(kEach, [](int i) {
        const std::string id = "<linearGradient id=\"g" + std::to_string(i) + "\"";
        if (i < 32) return id + " xlink:href=\"#g" + std::to_string(i + 1) + "\"/>";
        if (i > 32) return id + "/>";
        return id + "><stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/></linearGradient>";
    }) + "</defs>" + svg_repeat(kEach, [](int i) {
        return "<rect y=\"" + std::to_string(i % 20) + "\" width=\"40\" height=\"1\" fill=\"url(#g0)\"/>";
    }) + "</svg>";
    std::ofstream(file("chained.svg")) << text;
    const CpuTimer cpu;
    const int64_t id = c("GFX.LOADIMAGE", {S(file("chained.svg").c_str())}).i;
    EXPECT_LT(cpu.seconds(), 60.0);
    ASSERT_GT(id, 0);
    expect_pixels(saved(id), {{0, 0, 0xFF0000}, {39, 19, 0x0700F7}});  // red to blue on every row
}

// Reading an SVG text does no work that grows with the product of two of its counts
// beyond a bound: work past a bound is refused with its reason: class names matched
// against style rules, style text copied to the classes of a selector, and gradient stops
// copied into the shapes they fill. A class whose rule never ends loads (it crashed the
// library). The gradient a reference names is the last of its id, its stops in the order
// of their offsets.
TEST_F(Images, SvgWorkIsBounded) {
    const std::string& head = kSvgHead;
    const auto& repeat = svg_repeat;
    const std::string rects = repeat(10000, [](int i) {
        return "<rect x=\"" + std::to_string(i % 40) + "\" width=\"1\" height=\"1\" fill=\"url(#g0)\"/>";
    });
    const struct {
        const char* name;
        std::string text, refused;  // nothing refused: it loads
    } cases[] = {
        {"classes.svg",
         head + "<style>" + repeat(5000, [](int i) { return ".c" + std::to_string(i) + "{fill:red} "; }) + "</style>" +
             repeat(7000, [](int) { return std::string("<rect class=\"other\" width=\"1\" height=\"1\"/>"); }) +
             "</svg>",
         "SVG image takes too long to match its classes to its styles"},
        {"selectors.svg",
         head + "<style>" + repeat(2000, [](int i) { return ".s" + std::to_string(i) + ","; }) + ".s{" +
             repeat(1000, [](int) { return std::string("fill:red;"); }) + "}</style></svg>",
         "SVG image's style rules hold more than 16777216 bytes in all"},
        {"stops.svg",
         head + "<defs><linearGradient id=\"g0\">" +
             repeat(1100, [](int i) { return "<stop offset=\"" + std::to_string(i / 1100.0) + "\" stop-color=\"red\"/>"; }) +
             "</linearGradient></defs>" + rects.substr(0, rects.size() * 4 / 10) + "</svg>",
         "SVG image's shapes take more than 4194304 gradient stops in all"},
        {"unended_rule.svg", head + "<style>.a </style><rect class=\"a\" width=\"5\" height=\"5\"/></svg>", ""},
    };
    for (const auto& k : cases) {
        std::ofstream(file(k.name)) << k.text;
        if (k.refused.empty())
            EXPECT_GT(c("GFX.LOADIMAGE", {S(file(k.name).c_str())}).i, 0) << k.name;
        else
            EXPECT_EQ(err("GFX.LOADIMAGE", {S(file(k.name).c_str())}), "#99 IMG_Load failed: " + k.refused) << k.name;
    }
    std::ofstream(file("references.svg"))
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"4\" "
           "height=\"1\"><defs><linearGradient id=\"a\" xlink:href=\"#b\"/><linearGradient id=\"b\"><stop "
           "stop-color=\"#f00\"/></linearGradient><linearGradient id=\"b\"><stop offset=\"1\" stop-color=\"#00f\"/>"
           "<stop offset=\"0\" stop-color=\"#0f0\"/></linearGradient></defs><rect width=\"4\" height=\"1\" "
           "fill=\"url(#a)\"/></svg>";
    expect_pixels(saved(c("GFX.LOADIMAGE", {S(file("references.svg").c_str())}).i), {{0, 0, 0x00FF00}, {3, 0, 0x0040BE}});
}

// Every number an SVG text gives stays finite and bounded on its way to the drawing: a
// gradient transformed by 1e39 (infinite in a float), by 1e38 (its products overflow) or
// reaching to 1e39 crashed the process, its index into the gradient's colours made of a
// number that was none. Such gradients draw (far from their centre, a radial one shows its
// last colour; stretched to 1e39, a linear one its first); and a table of huge, infinite,
// not-a-number (0e999 is 0 times infinity) and tiny numbers in every attribute that takes
// one either loads or is refused with the reason.
TEST_F(Images, SvgNumbersStayFinite) {
    const std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"";
    const auto gradients = [](const std::string& attributes) {
        const std::string stops = "<stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/>";
        return "<defs><linearGradient id=\"l\"" + attributes + ">" + stops +
               "</linearGradient><radialGradient id=\"r\"" + attributes + ">" + stops + "</radialGradient></defs>";
    };
    const struct {
        std::string attributes, fill;
        uint32_t colour;
    } issue[] = {{" gradientTransform=\"scale(1e39)\"", "r", kBlue},
                 {" gradientTransform=\"matrix(1e39 1e39 1e39 1e39 0 0)\"", "r", 0},
                 {" gradientUnits=\"userSpaceOnUse\" x2=\"1e39\"", "l", kRed},
                 {" gradientTransform=\"scale(1e38)\"", "r", kBlue}};
    for (const auto& k : issue) {
        std::ofstream(file("issue.svg")) << head << ">" << gradients(k.attributes)
                                         << "<rect width=\"64\" height=\"64\" fill=\"url(#" << k.fill << ")\"/></svg>";
        const Frame f = saved(c("GFX.LOADIMAGE", {S(file("issue.svg").c_str())}).i);
        EXPECT_EQ(f.alpha_at(32, 32), 255) << k.attributes;
        if (k.colour) {
            EXPECT_EQ(f.at(32, 32), k.colour) << k.attributes;
        }
    }
    // {} stands for the number.
    const char* const shapes[] = {
        "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"{}\" fill=\"url(#r)\" stroke=\"red\"/>",
        "<circle cx=\"{}\" cy=\"10\" r=\"{}\" fill=\"url(#l)\"/><ellipse cx=\"9\" cy=\"{}\" rx=\"{}\" ry=\"5\"/>",
        "<line x1=\"0\" y1=\"0\" x2=\"{}\" y2=\"{}\" stroke=\"red\"/>"
        "<polyline points=\"0,0 {},{} 10,60\" fill=\"url(#r)\"/>",
        "<path d=\"M0 0 L{} 5 C {} 1 2 {} 30 30 Q {} 3 5 5 A {} {} {} 1 0 40 40 Z\" fill=\"url(#l)\" stroke=\"red\"/>",
        "<rect width=\"20\" height=\"20\" fill=\"url(#l)\" transform=\"matrix({} {} {} {} {} {})\"/>",
        "<g transform=\"translate({} {}) scale({}) rotate({} {} {}) skewX({}) skewY({})\"><rect width=\"9\" "
        "height=\"9\" fill=\"url(#r)\" stroke=\"url(#l)\"/></g>",
        "<g transform=\"scale(1e9)\"><g transform=\"scale(1e9)\"><g transform=\"scale({})\"><rect width=\"9\" "
        "height=\"9\" fill=\"url(#r)\"/></g></g></g>",
        "<rect width=\"20\" height=\"20\" stroke=\"red\" stroke-width=\"{}\" stroke-dasharray=\"{} {}\" "
        "stroke-dashoffset=\"{}\" stroke-miterlimit=\"{}\" opacity=\"{}\" fill-opacity=\"{}\"/>",
        "<g font-size=\"{}\"><rect width=\"{}em\" height=\"{}ex\" x=\"{}in\" y=\"{}mm\" stroke-width=\"{}pt\" "
        "stroke=\"red\" fill=\"url(#l)\"/><rect width=\"{}%\" height=\"{}cm\" fill=\"url(#r)\"/></g>",
        "<rect width=\"64\" height=\"64\" fill=\"url(#s)\"/><defs><linearGradient id=\"s\"><stop offset=\"{}\" "
        "stop-color=\"red\" stop-opacity=\"{}\"/><stop offset=\"-{}\" stop-color=\"blue\"/></linearGradient></defs>",
    };
    const char* const gradient_attributes[] = {
        " x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" cx=\"{}\" cy=\"{}\" r=\"{}\" fx=\"{}\" fy=\"{}\"",
        " gradientUnits=\"userSpaceOnUse\" x2=\"{}\" r=\"{}\" fx=\"{}\"",
        " gradientTransform=\"matrix({} 0 0 {} {} {}) rotate({})\"",
    };
    const auto with = [](std::string text, const std::string& number) {
        for (size_t at = text.find("{}"); at != std::string::npos; at = text.find("{}", at + number.size()))
            text.replace(at, 2, number);
        return text;
    };
    const std::string refused = "#99 IMG_Load failed: SVG image holds numbers too large to draw";
    int loaded = 0, refusals = 0;
    for (const std::string number : {"1e39", "-1e39", "1e38", "3e38", "1e20", "0e999", "1e999", "1e-39", "4194305"}) {
        std::vector<std::string> texts;
        for (const char* shape : shapes) texts.push_back(head + ">" + gradients("") + with(shape, number) + "</svg>");
        for (const char* attributes : gradient_attributes)
            texts.push_back(head + ">" + gradients(with(attributes, number)) +
                            "<rect width=\"64\" height=\"64\" fill=\"url(#l)\"/><circle cx=\"32\" cy=\"32\" r=\"20\" "
                            "fill=\"url(#r)\" stroke=\"url(#l)\"/></svg>");
        texts.push_back(head + with(" viewBox=\"{} {} {} {}\">", number) + gradients("") +
                        "<rect width=\"20\" height=\"20\" fill=\"url(#r)\" stroke=\"red\"/></svg>");
        for (const std::string& text : texts) {
            std::ofstream(file("numbers.svg")) << text;
            const std::string got = err("GFX.LOADIMAGE", {S(file("numbers.svg").c_str())});
            if (got == "no error")
                ++loaded;
            else if (got == refused)
                ++refusals;
            else
                ADD_FAILURE() << got << " for " << text;
        }
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refusals, 0);
}

// A dashed stroke's last dash, where the pattern runs out, is drawn from its own points'
// directions and corners, as every other dash is: a dash longer than the path covers what
// the undashed path does, pixel for pixel. Drawn from what earlier dashes or shapes left
// there (or memory never written), a path that turned corners came out with parts missing
// or as a filled wedge.
TEST_F(Images, SvgLastDashDrawsAsItsPath) {
    const auto drawn = [&](const std::string& dashes) {
        std::ofstream(file("dash.svg")) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
                                        << "<path d=\"M4 6 H30 V36 H10\" fill=\"none\" stroke=\"red\" "
                                        << "stroke-width=\"6\"" << dashes << "/></svg>";
        return saved(c("GFX.LOADIMAGE", {S(file("dash.svg").c_str())}).i);
    };
    const Frame whole = drawn(""), dashed = drawn(" stroke-dasharray=\"100 1\"");
    ASSERT_EQ(dashed.w, whole.w);
    ASSERT_EQ(dashed.h, whole.h);
    for (int y = 0; y < whole.h; ++y)
        for (int x = 0; x < whole.w; ++x) ASSERT_EQ(dashed.alpha_at(x, y), whole.alpha_at(x, y)) << x << ", " << y;
}

// An SVG gradient in its default units, the box of the shape it fills, reads a plain number
// as a fraction of the box, as a percentage is read (x1="0" x2="1" was a step from black to
// white at the box's first pixel): the fixture drawn with plain numbers and with
// percentages gives the same pixels, a ramp across the box and a disc filling it. And a
// percentage of a picture whose size is stated in inches (or pixels) without a viewBox is
// of that size (such a shape had no size and was not drawn).
TEST_F(Images, SvgGradientsInBoxUnitsAndPercentagesDrawWhatTheySay) {
    const std::string images = ZVB_TEST_IMAGE_FILES "/";
    const Frame numbers = saved(c("GFX.LOADIMAGE", {S((images + "gradient_box_units.svg").c_str())}).i);
    const Frame percent = saved(c("GFX.LOADIMAGE", {S((images + "gradient_box_percent.svg").c_str())}).i);
    ASSERT_EQ(numbers.w, 100);
    EXPECT_EQ(numbers.rgb, percent.rgb);
    const auto grey = [&numbers](int x, int y) { return static_cast<int>(numbers.at(x, y) & 0xFF); };
    EXPECT_LT(grey(0, 5), 8);
    EXPECT_NEAR(grey(50, 5), 128, 8);
    EXPECT_GT(grey(99, 5), 247);
    for (int x = 1; x < 100; ++x) EXPECT_GE(grey(x, 5), grey(x - 1, 5)) << "the ramp at " << x;
    EXPECT_GT(grey(50, 15), 240);  // the disc's centre, white
    EXPECT_LT(grey(0, 15), 8);     // past its edge, black
    const Frame inches = saved(c("GFX.LOADIMAGE", {S((images + "percent_in_inches.svg").c_str())}).i);
    ASSERT_EQ(inches.w, 96);
    ASSERT_EQ(inches.h, 48);
    expect_pixels(inches, {{24, 0, kRed}, {71, 47, kRed}});
    EXPECT_EQ(inches.alpha_at(24, 10), 255);
    EXPECT_EQ(inches.alpha_at(71, 10), 255);
    EXPECT_EQ(inches.alpha_at(23, 10), 0);
    EXPECT_EQ(inches.alpha_at(72, 10), 0);
}

// An SVG text that ends before its root element does is refused as cut short (the library
// draws what it read: 58 of 75 files cut short loaded as pictures), wherever it is cut: in
// a tag, between elements, inside a nested <svg>, just before its end tag. Whole, with text
// after the root or a root that closes itself, it loads.
TEST_F(Images, SvgFilesCutShortAreRefused) {
    const std::string images = ZVB_TEST_IMAGE_FILES "/";
    const std::string nested = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><g>"
                               "<svg width=\"4\" height=\"4\"><rect width=\"4\" height=\"4\"/></svg>"
                               "<circle cx=\"4\" cy=\"4\" r=\"3\" fill=\"red\"/></g></svg>\n";
    for (const std::string& whole : {bytes_of(images + "gradient_box_units.svg"),
                                     bytes_of(images + "percent_in_inches.svg"), nested}) {
        std::ofstream(file("whole.svg"), std::ios::binary) << whole;
        EXPECT_GT(c("GFX.LOADIMAGE", {S(file("whole.svg").c_str())}).i, 0);
        for (size_t sixteenth = 1; sixteenth < 16; ++sixteenth) {
            std::ofstream(file("cut.svg"), std::ios::binary) << whole.substr(0, whole.size() * sixteenth / 16);
            EXPECT_EQ(err("GFX.LOADIMAGE", {S(file("cut.svg").c_str())}),
                      "#99 IMG_Load failed: SVG file is cut short (it ends before its root element does)")
                << sixteenth << "/16 of " << whole.substr(0, 60);
        }
    }
    const std::string inner_end = nested.substr(0, nested.find("</svg>") + 6);
    std::ofstream(file("cut.svg"), std::ios::binary) << inner_end;
    EXPECT_NE(err("GFX.LOADIMAGE", {S(file("cut.svg").c_str())}), "no error") << "cut after the inner <svg>";
    std::ofstream(file("closes.svg"), std::ios::binary)
        << "<?xml version=\"1.0\"?>\n<!-- a picture -->\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"3\" "
           "height=\"2\"/>\n<!-- the end -->\n";
    EXPECT_GT(c("GFX.LOADIMAGE", {S(file("closes.svg").c_str())}).i, 0);
}

// SVG shapes within the drawing's bounds draw what their numbers say: circles of a radius
// up to 4194000 (whose curves the drawing left out, or whose edges it placed from the other
// side, so that they drew nothing or a part), their edges crossing the picture filled and
// stroked where a circle has them; transforms that pass 1e18 and come back (1e10 twice, then
// 1e-10 twice, nested or in one list, of a shape or a gradient), which drew nothing, and a
// length in inches past 1e18 scaled back. One that passes what a float holds is refused.
TEST_F(Images, SvgShapesDrawWhatTheirNumbersSay) {
    const std::string square = "<rect x=\"8\" y=\"8\" width=\"48\" height=\"48\" fill=\"red\"/>";
    const std::vector<PixelCase> inside_square = {{10, 10, 1}, {53, 53, 1}, {5, 5, 0}, {58, 58, 0}};
    const auto circle = [](double cx, double r, const char* paint) {
        return "<circle cx=\"" + std::to_string(cx) + "\" cy=\"32\" r=\"" + std::to_string(r) + "\" " + paint + "/>";
    };
    const char* const filled = "fill=\"red\"";
    const char* const ring = "fill=\"none\" stroke=\"red\" stroke-width=\"8\"";
    const char* const gradient =
        "<defs><linearGradient id=\"g\" gradientTransform=\"scale(1e10) scale(1e10) scale(1e-10) scale(1e-10)\">"
        "<stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/></linearGradient></defs>"
        "<rect width=\"64\" height=\"64\" fill=\"url(#g)\"/>";
    const struct {
        std::string body;
        std::vector<PixelCase> opaque;  // (x, y, whether opaque)
    } cases[] = {
        {circle(32, 500000, filled), {{0, 0, 1}, {63, 63, 1}}},
        {circle(32, 1000000, filled), {{0, 0, 1}, {63, 63, 1}}},
        {circle(32, 4194000, filled), {{0, 0, 1}, {63, 63, 1}}},
        {circle(42 - 1000000, 1000000, filled), {{40, 0, 1}, {40, 63, 1}, {44, 0, 0}, {44, 63, 0}}},
        {circle(42 - 2000000, 2000000, filled), {{40, 0, 1}, {40, 63, 1}, {44, 0, 0}, {44, 63, 0}}},
        {circle(32 - 1000000, 1000000, ring), {{20, 32, 0}, {31, 0, 1}, {31, 63, 1}, {44, 32, 0}}},
        {"<g transform=\"scale(1e10)\"><g transform=\"scale(1e10)\"><g transform=\"scale(1e-10)\"><g "
         "transform=\"scale(1e-10)\">" + square + "</g></g></g></g>",
         inside_square},
        {"<g transform=\"scale(1e10) scale(1e10) scale(1e-10) scale(1e-10)\">" + square + "</g>", inside_square},
        {"<g transform=\"scale(3.3333333e-18)\"><rect width=\"1e17in\" height=\"1e17in\" fill=\"red\"/></g>",
         {{30, 30, 1}, {34, 34, 0}}},
        {gradient, {{0, 0, 1}, {63, 63, 1}}},
    };
    for (const auto& k : cases) {
        std::ofstream(file("numbers.svg")) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                                           << k.body << "</svg>";
        const Frame f = saved(c("GFX.LOADIMAGE", {S(file("numbers.svg").c_str())}).i);
        for (const PixelCase& p : k.opaque)
            EXPECT_EQ(f.alpha_at(p.x, p.y), p.rgb ? 255 : 0) << k.body << " at (" << p.x << ", " << p.y << ")";
    }
    // The gradient runs from red to blue across the picture, as it would untransformed.
    std::ofstream(file("numbers.svg")) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                                       << gradient << "</svg>";
    const Frame f = saved(c("GFX.LOADIMAGE", {S(file("numbers.svg").c_str())}).i);
    EXPECT_GT(f.at(0, 32) >> 16, 240u);
    EXPECT_GT(f.at(63, 32) & 0xFF, 240u);
    std::ofstream(file("numbers.svg"))
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"><g transform=\"scale(1e18) "
           "scale(1e18) scale(1e18) scale(1e-18) scale(1e-18) scale(1e-18)\">"
        << square << "</g></svg>";
    EXPECT_EQ(err("GFX.LOADIMAGE", {S(file("numbers.svg").c_str())}),
              "#99 IMG_Load failed: SVG image holds numbers too large to draw");
}

// A 2 x 2 BMP file of the bit count, its colour masks (red, green, blue) given as bit
// fields when there are any, its pixels all of the value.
std::string bmp_of(uint16_t bits, std::vector<uint32_t> masks, uint64_t pixel) {
    std::string b;
    const auto put = [&b](uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    };
    const uint32_t row = (2 * bits / 8 + 3) & ~3u, offset = 54 + 4 * static_cast<uint32_t>(masks.size());
    b = "BM";
    put(offset + 2 * row, 4);
    put(0, 4);
    put(offset, 4);
    for (const uint32_t v : {40u, 2u, 2u}) put(v, 4);
    put(1, 2);
    put(bits, 2);
    put(masks.empty() ? 0 : 3, 4);  // BI_RGB or BI_BITFIELDS
    for (int i = 0; i < 5; ++i) put(0, 4);
    for (const uint32_t mask : masks) put(mask, 4);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) put(pixel, bits / 8);
        b.append(row - 2 * bits / 8, '\0');
    }
    return b;
}

// A BMP file whose colour masks fit no pixel format is refused with what is wrong with it
// (it was "Parameter 'format' is invalid"): masks that overlap, masks of a layout no format
// has, a bit count no format has; masks of a layout one has load.
TEST_F(Images, BmpMasksFittingNoFormatAreRefusedWithTheReason) {
    const struct {
        std::string bytes, refused;
    } cases[] = {
        {bmp_of(16, {0xF800, 0x0FE0, 0x001F}, 0),
         "BMP image's colour masks overlap (red 0x0000F800, green 0x00000FE0, blue 0x0000001F, alpha 0x00000000)"},
        {bmp_of(32, {0x00FF0000, 0x0000FF00, 0x000000FF}, 0), ""},
        {bmp_of(32, {0x00FF0000, 0x00FF0000, 0x000000FF}, 0),
         "BMP image's colour masks overlap (red 0x00FF0000, green 0x00FF0000, blue 0x000000FF, alpha 0x00000000)"},
        {bmp_of(16, {0xC000, 0x3F00, 0x00FF}, 0),
         "BMP images of 16 bpp with colour masks red 0x0000C000, green 0x00003F00, blue 0x000000FF, alpha 0x00000000 "
         "are not supported"},
        {bmp_of(64, {}, 0), "64 bpp BMP images are not supported"},
    };
    for (const auto& k : cases) {
        std::ofstream(file("masks.bmp"), std::ios::binary) << k.bytes;
        if (k.refused.empty())
            EXPECT_GT(c("GFX.LOADIMAGE", {S(file("masks.bmp").c_str())}).i, 0);
        else
            EXPECT_EQ(err("GFX.LOADIMAGE", {S(file("masks.bmp").c_str())}), "#99 IMG_Load failed: " + k.refused);
    }
    // 5-6-5 bit fields: a red pixel.
    std::ofstream(file("masks.bmp"), std::ios::binary) << bmp_of(16, {0xF800, 0x07E0, 0x001F}, 0xF800);
    expect_pixels(saved(c("GFX.LOADIMAGE", {S(file("masks.bmp").c_str())}).i), {{0, 0, kRed}, {1, 1, kRed}});
}

// An uncompressed BMP file of 32 bits a pixel is opaque: the format leaves each pixel's
// fourth byte unused (as Windows and Pillow read it), where the decoder took those bytes for
// alpha whenever one was not 0, and a file whose writer left other bytes there loaded with
// most of its pixels translucent. (ImageMagick reads them as alpha.) One whose masks name
// an alpha channel keeps it (FilesDecodeAsImageMagickDecodesThem).
TEST_F(Images, UncompressedBmpOf32BitsIsOpaque) {
    const std::string path = std::string(ZVB_TEST_IMAGE_FILES) + "/rgb32_unused_byte.bmp";
    expect_decoded_as(path, path + ".rgba", 23, 37);
}

// Headers whose size the decoders would otherwise meet only while allocating.
TEST_F(Images, SizesReadLikeTheDecodersAreRefused) {
    using namespace std::string_literals;
    const std::string gif_screen = "GIF89a\x01\x00\x01\x00\x80\x00\x00"s + std::string(6, '\x7F');
    const struct {
        const char* name;
        std::string bytes, refused;
    } cases[] = {
        // The first image counts, after the extensions before it.
        {"large.gif", gif_screen + "!\xFE\x01x\0"s + ",\0\0\0\0\x40\x9C\x40\x9C\0\x02\x02\x44\x01\0;"s,
         "image of 40000 x 40000 pixels is larger than the largest texture (16384 x 16384)"},
        {"empty.gif", gif_screen + ",\0\0\0\0\0\0\x05\0\0\x02\x02\x44\x01\0;"s,
         "image of 0 x 5 pixels is empty"},
        {"large.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20000\" height=\"20000\"></svg>",
         "image of 20000 x 20000 pixels is larger than the largest texture (16384 x 16384)"},
        {"unsized.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"9e9\" height=\"9e9\"/></svg>",
         "SVG image states no size"},
    };
    for (const auto& k : cases) {
        std::ofstream(file(k.name), std::ios::binary) << k.bytes;
        EXPECT_EQ(err("GFX.LOADIMAGE", {S(file(k.name).c_str())}), "#99 IMG_Load failed: " + k.refused) << k.name;
    }
    // An SVG of a stated size is drawn at it.
    std::ofstream(file("sized.svg")) << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 2 1\" width=\"6mm\">"
                                        "<rect width=\"2\" height=\"1\" fill=\"red\"/></svg>";
    const Frame f = saved(c("GFX.LOADIMAGE", {S(file("sized.svg").c_str())}).i);
    EXPECT_EQ(f.w, 23);  // 6 mm at 96 pixels an inch, rounded up
    EXPECT_EQ(f.h, 1);   // the viewBox's: the library keeps no ratio
}

// A header that declares more pixels than its file holds, in a format that stores them
// as they are, is refused before decoding; one whose pixels are compressed is left to
// its decoder. A decoder that fails without a word is given a reason.
TEST_F(Images, FilesTooShortForTheirPixelsAreRefused) {
    using namespace std::string_literals;
    write_bmp_header(file("tall.bmp"), 8192, 8192);
    EXPECT_EQ(err("GFX.LOADIMAGE", {S(file("tall.bmp").c_str())}),
              "#99 IMG_Load failed: image of 8192 x 8192 pixels needs a file of at least 201326646 bytes; this one "
              "holds 54");
    // Rows of 3 pixels of 24 bits padded to 12 bytes: 54 + 24 bytes load, 77 do not.
    write_bmp_header(file("small.bmp"), 3, 2);
    std::ofstream(file("small.bmp"), std::ios::binary | std::ios::app) << std::string(24, '\x40');
    EXPECT_EQ(saved(c("GFX.LOADIMAGE", {S(file("small.bmp").c_str())}).i).w, 3);
    std::filesystem::resize_file(file("small.bmp"), 77);
    EXPECT_EQ(err("GFX.LOADIMAGE", {S(file("small.bmp").c_str())}),
              "#99 IMG_Load failed: image of 3 x 2 pixels needs a file of at least 78 bytes; this one holds 77");
    // A run-length encoded BMP of 100 x 100 that ends at once (its end-of-bitmap code
    // after the header and the palette) loads, blank.
    std::string rle = "BM"s + std::string(8, '\0') + "\x36\x04\0\0"s + "\x28\0\0\0"s + "\x64\0\0\0"s + "\x64\0\0\0"s +
                      "\x01\0\x08\0"s + "\x01\0\0\0"s + std::string(20, '\0') + std::string(1024, '\0') + "\0\x01"s;
    std::ofstream(file("rle.bmp"), std::ios::binary) << rle;
    EXPECT_EQ(saved(c("GFX.LOADIMAGE", {S(file("rle.bmp").c_str())}).i).h, 100);
    std::ofstream(file("cut.bmp"), std::ios::binary) << "BM\x10\0"s;
    EXPECT_EQ(err("GFX.LOADIMAGE", {S(file("cut.bmp").c_str())}), "#99 IMG_Load failed: BMP file is damaged or cut short");
}

// Well-formed GIF and PNG files decode to their pixels, read from the loader's surface
// as 0xRRGGBBAA (a pixel of alpha 0 by its alpha alone): a GIF's transparent index, its
// interlaced rows and an index past its colour table (opaque black); a PNG's palette
// with alpha, 16-bit samples (scaled to the nearest: 0x00FF is 1, 0xFF00 254), grey with
// alpha, grey with a transparent level, and interlaced rows.
TEST_F(Images, GifAndPngFilesDecodeToTheirPixels) {
    constexpr uint32_t R = 0xFF0000FF, G = 0x00FF00FF, B = 0x0000FFFF, W = 0xFFFFFFFF, K = 0x000000FF, T = 0;
    const struct {
        const char* file;
        int w, h;
        std::function<uint32_t(int x, int y)> pixel;
    } cases[] = {
        {"transparent.gif", 5, 3,
         [=](int x, int y) {
             const uint32_t rows[3][5] = {{R, G, B, T, R}, {T, T, T, T, T}, {B, B, B, G, G}};
             return rows[y][x];
         }},
        {"interlaced.gif", 3, 9, [=](int x, int y) { return x == 2 ? K : std::vector<uint32_t>{R, G, B, W}[y % 4]; }},
        {"palette_trns.png", 4, 1, [=](int x, int) { return std::vector<uint32_t>{R, 0x00FF0080, T, W}[x]; }},
        {"rgb16.png", 2, 1, [](int x, int) { return x == 0 ? 0x12ABFFFFu : 0x01FE80FFu; }},
        {"grey_alpha.png", 2, 2,
         [=](int x, int y) { return std::vector<uint32_t>{K, 0x80808080, T, 0x404040FF}[y * 2 + x]; }},
        {"grey_trns.png", 8, 1, [=](int x, int) { return x == 0 || x == 2 ? T : K; }},
        {"interlaced.png", 9, 9,
         [](int x, int y) { return uint32_t(28 * x) << 24 | uint32_t(28 * y) << 16 | uint32_t(14 * (x + y)) << 8 | 0xFF; }},
    };
    for (const auto& k : cases) {
        const std::string path = std::string(ZVB_TEST_IMAGE_FILES) + "/" + k.file;
        SDL_Surface* decoded = load_image_surface(graphics_state().renderer, path);
        ASSERT_TRUE(decoded) << k.file << ": " << SDL_GetError();
        SDL_Surface* rgba = SDL_ConvertSurface(decoded, SDL_PIXELFORMAT_RGBA32);
        SDL_DestroySurface(decoded);
        ASSERT_TRUE(rgba) << k.file;
        EXPECT_EQ(rgba->w, k.w) << k.file;
        ASSERT_EQ(rgba->h, k.h) << k.file;
        for (int y = 0; y < k.h; ++y)
            for (int x = 0; x < k.w; ++x) {
                const uint8_t* p = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
                const uint32_t got = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
                const uint32_t want = k.pixel(x, y);
                if (want & 0xFF)
                    EXPECT_EQ(got, want) << k.file << " at (" << x << ", " << y << ")";
                else
                    EXPECT_EQ(got & 0xFF, 0u) << k.file << " at (" << x << ", " << y << ")";
            }
        SDL_DestroySurface(rgba);
    }
    // Drawn, the transparent pixels show what lies below.
    c("CLS", {I(10), I(20), I(30)});
    c("GFX.DRAWIMAGE", {c("GFX.LOADIMAGE", {S(ZVB_TEST_IMAGE_FILES "/transparent.gif")}), I(0), I(0)});
    expect_pixels(read_frame(), {{0, 0, kRed}, {3, 0, 0x0A141E}, {2, 1, 0x0A141E}, {4, 2, kGreen}});
}

// Files loaded through the whole road to a texture and read back through
// GFX.SAVE_IMAGE match ImageMagick's decode of them byte for byte (NAME.rgba beside
// each, its 8-bit export `stream -map rgba -storage-type char`, which scales a sample of
// more bits or a smaller maximum to the nearest, where `convert -depth 8` rounds down):
// files whose pixels the image library's decoders got wrong, a CMYK JPEG (opaque, its
// inks turned into colours); IFF pictures of widths no multiple of 16 (an ILBM 7 pixels
// wide, its bitplane rows padded to whole words; a packed PBM 5 wide, its compressed rows
// padded to an even length), whose expected pixels are ImageMagick's decode of the
// picture they were encoded from (it reads no IFF); PGM and PPM files of 16-bit samples,
// binary and as text, of a maximum of 65535 and of 1000, and a PNG of 16-bit samples and
// alpha (each value one the high byte alone gets wrong, as 0x00FF, 0xFF00 and 0x8080);
// and the same eight translucent pixels in each format that holds them, whose colours the
// save keeps as they are: PNG of 8 and of 16 bits (v * 257), a 32-bit BMP, an ICO, and a
// QOI written by hand (its .rgba is the pixels it was written from; ImageMagick reads no
// QOI); and a PCX of four 8-bit planes as ImageMagick writes a translucent picture, which
// was refused ("unsupported PCX format").
TEST_F(Images, FilesDecodeAsImageMagickDecodesThem) {
    const struct {
        const char* file;
        int w, h;
    } cases[] = {{"cmyk.jpg", 8, 6},        {"seven_wide.iff", 7, 5},    {"padded_rows.lbm", 5, 3},
                 {"deep.ppm", 6, 4},        {"deep.pgm", 6, 4},          {"deep_text.pgm", 5, 2},
                 {"deep.png", 6, 4},        {"translucent.png", 4, 2},   {"translucent16.png", 4, 2},
                 {"translucent.bmp", 4, 2}, {"translucent.ico", 4, 2},   {"translucent.qoi", 4, 2},
                 {"four_planes.pcx", 5, 3}};
    for (const auto& k : cases) {
        const std::string path = std::string(ZVB_TEST_IMAGE_FILES) + "/" + k.file;
        expect_decoded_as(path, path + ".rgba", k.w, k.h);
    }
}

// Saving an image writes every pixel as the image holds it, and keying out a colour that
// no pixel has changes none, however often: a translucent pixel keeps its colour (it
// came back multiplied by its alpha, read back blended over transparent black, and a key
// darkened it again at each call). The pixels the loader decodes are the reference, on
// the fixtures of every format with translucency, grey with alpha, and an SVG drawn with
// fill-opacity and anti-aliased edges.
TEST_F(Images, SavingAndKeyingKeepTranslucentPixels) {
    std::ofstream(file("opacity.svg")) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6\" height=\"5\">"
                                          "<circle cx=\"3\" cy=\"2.5\" r=\"2.3\" fill=\"#ff8000\" fill-opacity=\"0.6\"/>"
                                          "<rect x=\"0.5\" width=\"2\" height=\"5\" fill=\"#2040ff\" fill-opacity=\"0.3\"/></svg>";
    const std::string images = ZVB_TEST_IMAGE_FILES "/";
    for (const std::string& path :
         {images + "translucent.png", images + "translucent16.png", images + "translucent.bmp",
          images + "translucent.ico", images + "translucent.qoi", images + "grey_alpha.png", file("opacity.svg")}) {
        SCOPED_TRACE(path);
        SDL_Surface* decoded = load_image_surface(graphics_state().renderer, path);
        ASSERT_TRUE(decoded) << SDL_GetError();
        const Frame want = frame_of(SDL_ConvertSurface(decoded, SDL_PIXELFORMAT_RGBA32));
        SDL_DestroySurface(decoded);
        ASSERT_NE(std::count_if(want.alpha.begin(), want.alpha.end(), [](uint8_t a) { return a > 0 && a < 255; }), 0);
        const int64_t id = c("GFX.LOADIMAGE", {S(path.c_str())}).i;
        const Frame once = saved(id);
        EXPECT_EQ(once.rgb, want.rgb);
        EXPECT_EQ(once.alpha, want.alpha);
        for (int i = 0; i < 3; ++i) c("GFX.COLOR_TO_ALPHA", {I(id), I(1), I(2), I(3), I(0)});
        const Frame keyed = saved(id);
        EXPECT_EQ(keyed.rgb, want.rgb);
        EXPECT_EQ(keyed.alpha, want.alpha);
        // The saved file loads as the same image.
        const Frame again = saved(c("GFX.LOADIMAGE", {S(file("saved.png").c_str())}).i);
        EXPECT_EQ(again.rgb, want.rgb);
        EXPECT_EQ(again.alpha, want.alpha);
    }
}

// Images are drawn with whole pixels, as shapes are: on a screen of scale 2 or 3 a
// 1-pixel checkerboard comes back black and white, drawn at its size, enlarged and
// mirrored, at whole and at fractional positions. Placed on whole pixels of the window,
// each window pixel has the colour of the board's pixel under its centre (elsewhere
// renderers place a picture differently: the software renderer at the whole pixel
// before).
TEST_F(Images, ScaledScreensDrawImagesWithWholePixels) {
    SDL_Surface* board = SDL_CreateSurface(8, 8, SDL_PIXELFORMAT_RGBA32);
    ASSERT_TRUE(board);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const Uint8 v = (x + y) % 2 ? 255 : 0;
            SDL_WriteSurfacePixel(board, x, y, v, v, v, 255);
        }
    ASSERT_TRUE(IMG_SavePNG(board, file("board.png").c_str()));
    SDL_DestroySurface(board);
    struct Drawn {
        double x, y, size;
        bool mirrored;
    };
    for (const int scale : {2, 3})
        for (const double at : {0.0, 0.5, 0.25}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", at " + std::to_string(at));
            c("SCREEN", {I(40), I(16), S("board"), I(scale)});
            const int64_t id = c("GFX.LOADIMAGE", {S(file("board.png").c_str())}).i;
            // (The software renderer places a mirrored or turned picture at whole logical
            // pixels, so that one is drawn at one.)
            const Drawn drawn[] = {{at, at, 8, false}, {10 + at, 0, 16, false}, {28, 4, 8, true}};
            c("GFX.DRAWIMAGE", {I(id), F(drawn[0].x), F(drawn[0].y)});
            c("GFX.DRAWIMAGE", {I(id), F(drawn[1].x), F(drawn[1].y), I(16), I(16)});
            c("GFX.DRAWIMAGE_EX", {I(id), F(drawn[2].x), F(drawn[2].y), I(8), I(8), I(0), I(1)});
            const Frame f = read_frame();
            ASSERT_EQ(f.w, 40 * scale);
            for (int wy = 0; wy < f.h; ++wy)
                for (int wx = 0; wx < f.w; ++wx) {
                    const uint32_t got = f.at(wx, wy);
                    ASSERT_TRUE(got == kBlack || got == kWhite) << "window pixel (" << wx << ", " << wy << ")";
                    for (const Drawn& d : drawn) {
                        if (d.x * scale != std::floor(d.x * scale) || d.y * scale != std::floor(d.y * scale)) continue;
                        const double bx = ((wx + 0.5) / scale - d.x) * 8 / d.size;
                        const double by = ((wy + 0.5) / scale - d.y) * 8 / d.size;
                        if (bx < 0 || by < 0 || bx >= 8 || by >= 8) continue;
                        const int px = d.mirrored ? 7 - static_cast<int>(bx) : static_cast<int>(bx);
                        ASSERT_EQ(got, (px + static_cast<int>(by)) % 2 ? kWhite : kBlack)
                            << "window pixel (" << wx << ", " << wy << ")";
                    }
                }
        }
}

// The offsets of a JPEG file's start-of-scan markers, and where its first scan's data begins.
std::vector<size_t> jpeg_scans(const std::string& b) {
    std::vector<size_t> at;
    for (size_t i = b.find("\xFF\xDA"); i != std::string::npos; i = b.find("\xFF\xDA", i + 2)) at.push_back(i);
    return at;
}
size_t jpeg_scan_data(const std::string& b) {
    const size_t sos = jpeg_scans(b).at(0);
    return sos + 2 + (uint8_t(b[sos + 2]) << 8 | uint8_t(b[sos + 3]));
}
const std::string kJpegCutShort = "#99 IMG_Load failed: JPEG file is cut short (it ends before its picture does)";

// A JPEG file that ends before its picture does is refused as cut short, wherever it
// ends: in its headers before the first scan (which the image library's test of the
// format does not pass), in a scan's data, between the scans of a progressive file or of
// one of a scan a colour component, or a few bytes before its end, also when an
// end-of-image marker follows the cut or the header states more rows than the scan
// holds. One that lacks only its end-of-image marker loads whole.
TEST_F(Images, JpegFilesCutShortAreRefused) {
    const std::string images = ZVB_TEST_IMAGE_FILES "/";
    const std::string baseline = bytes_of(images + "baseline.jpg");
    const std::string progressive = bytes_of(images + "progressive.jpg");
    const std::vector<size_t> one = jpeg_scans(baseline), many = jpeg_scans(progressive);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_GE(many.size(), 5u);
    const struct {
        const std::string& whole;
        size_t length;
        const char* where;
        bool closed = false;  // an end-of-image marker follows the cut
    } cases[] = {
        {baseline, 3, "after its start-of-image marker"},
        {baseline, one[0] - 5, "before its scan"},
        {baseline, one[0] + 20 + 14, "20 bytes into its scan's data"},
        {baseline, baseline.size() - 10, "10 bytes before its end"},
        {progressive, many[2], "between its scans"},
        {progressive, many[4] + 20, "in a scan"},
        {progressive, progressive.size() - 10, "in its last scan"},
        {baseline, one[0] + 20 + 14, "20 bytes into its scan's data, and closed", true},
        {progressive, progressive.size() - 10, "in its last scan, and closed", true},
    };
    for (const auto& k : cases) {
        std::ofstream(file("cut.jpg"), std::ios::binary) << k.whole.substr(0, k.length) << (k.closed ? "\xFF\xD9" : "");
        EXPECT_EQ(err("GFX.LOADIMAGE", {S(file("cut.jpg").c_str())}), kJpegCutShort) << k.where;
    }
    // Closed between any two scans: a progression cut off, or a colour component no scan held
    // (Huffman- and arithmetic-coded).
    for (const char* name :
         {"progressive.jpg", "arith_progressive.jpg", "non_interleaved.jpg", "arith_non_interleaved.jpg"}) {
        const std::string whole = bytes_of(images + name);
        const std::vector<size_t> scans = jpeg_scans(whole);
        for (size_t i = 1; i < scans.size(); ++i) {
            std::ofstream(file("cut.jpg"), std::ios::binary) << whole.substr(0, scans[i]) << "\xFF\xD9";
            EXPECT_EQ(err("GFX.LOADIMAGE", {S(file("cut.jpg").c_str())}), kJpegCutShort)
                << name << " before scan " << i;
        }
    }
    // A header that states more rows than the scan holds.
    std::string taller = baseline;
    const size_t frame = taller.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    taller[frame + 5] = '\x01';  // the high byte of the height: 256 more rows
    std::ofstream(file("taller.jpg"), std::ios::binary) << taller;
    EXPECT_EQ(err("GFX.LOADIMAGE", {S(file("taller.jpg").c_str())}), kJpegCutShort);
    for (const std::string* whole : {&baseline, &progressive}) {
        std::ofstream(file("whole.jpg"), std::ios::binary) << *whole;
        std::ofstream(file("no_end.jpg"), std::ios::binary) << whole->substr(0, whole->size() - 2);
        const Frame all = saved(c("GFX.LOADIMAGE", {S(file("whole.jpg").c_str())}).i);
        const Frame no_end = saved(c("GFX.LOADIMAGE", {S(file("no_end.jpg").c_str())}).i);
        EXPECT_EQ(all.w, 32);
        EXPECT_EQ(no_end.rgb, all.rgb);
    }
}

// JPEG files coded arithmetically mark no end of their data: their coder leaves the zeros
// that close a scan unwritten, and their decoder reads zeros past whatever ends the data.
// Cut at every sixteenth of their scan data, or right after any scan's header, they are
// refused as cut short (a progressive one cut after its last scan's header loaded with 652
// of its 960 pixels wrong); with an end-of-image marker put back, so are those cut before
// their last scan or before a restart marker, while one cut in the last part of its last
// scan is as valid a file as a whole one and loads, unless what its decoder makes of the
// zeros is impossible (the README says so). Whole, they load as ImageMagick decodes them, in
// each layout (4:4:4, grey, 4:2:0, progressive, with a restart interval a row, a scan a
// component), and so do two whose coder left the blocks of a flat area unwritten (4:2:0,
// and progressive, in a refinement scan), and a Huffman-coded file of a scan a component.
// Lacking only their end-of-image marker they load exactly where their decoder reads
// nothing past their data, and are refused as cut short where it does: there the end of
// the file is the end of a cut, as far as anyone can tell.
TEST_F(Images, ArithmeticJpegFilesCutShortAreRefused) {
    const struct {
        const char* file;
        int w, h;
        bool cut = true;  // cut it too
    } cases[] = {{"arith_444.jpg", 32, 32},
                 {"arith_grey.jpg", 32, 32},
                 {"arith_420.jpg", 32, 32},
                 {"arith_progressive.jpg", 32, 32},
                 {"arith_progressive_gradient.jpg", 40, 24},
                 {"arith_restart.jpg", 32, 32},
                 {"arith_non_interleaved.jpg", 32, 32},
                 {"arith_flat.jpg", 64, 140},
                 {"arith_flat_progressive.jpg", 32, 76},
                 {"non_interleaved.jpg", 32, 32, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        const std::string path = std::string(ZVB_TEST_IMAGE_FILES) + "/" + k.file;
        const std::string whole = bytes_of(path);
        expect_decoded_as(path, path + ".rgba", k.w, k.h);
        std::ofstream(file("no_end.jpg"), std::ios::binary) << whole.substr(0, whole.size() - 2);
        const std::string unended = err("GFX.LOADIMAGE", {S(file("no_end.jpg").c_str())});
        if (unended == "no error" || !k.cut)
            expect_decoded_as(file("no_end.jpg"), path + ".rgba", k.w, k.h);
        else
            EXPECT_EQ(unended, kJpegCutShort);
        const std::vector<size_t> scans = jpeg_scans(whole);
        const auto header_end = [&whole](size_t sos) {
            return sos + 2 + (uint8_t(whole[sos + 2]) << 8 | uint8_t(whole[sos + 3]));
        };
        for (size_t i = 0; k.cut && i < scans.size(); ++i) {
            std::ofstream(file("cut.jpg"), std::ios::binary) << whole.substr(0, header_end(scans[i]));
            EXPECT_EQ(err("GFX.LOADIMAGE", {S(file("cut.jpg").c_str())}), kJpegCutShort)
                << "cut right after the header of scan " << i;
        }
        // Where the last part of the data begins: the last scan's, or after the last restart marker.
        size_t last_part = std::max(jpeg_scan_data(whole), header_end(scans.back()));
        for (size_t i = last_part; i + 1 < whole.size(); ++i)
            if (uint8_t(whole[i]) == 0xFF && (uint8_t(whole[i + 1]) & 0xF8) == 0xD0) last_part = i + 2;
        const size_t data = jpeg_scan_data(whole), end = whole.size() - 2;
        for (size_t sixteenth = 1; k.cut && sixteenth < 16; ++sixteenth)
            for (const bool closed : {false, true}) {
                const size_t length = data + (end - data) * sixteenth / 16;
                std::ofstream(file("cut.jpg"), std::ios::binary) << whole.substr(0, length) << (closed ? "\xFF\xD9" : "");
                const std::string got = err("GFX.LOADIMAGE", {S(file("cut.jpg").c_str())});
                if (closed && length >= last_part)
                    EXPECT_TRUE(got == "no error" || got == kJpegCutShort)
                        << got << ": " << sixteenth << "/16 of its scan data, closed, in its last part";
                else
                    EXPECT_EQ(got, kJpegCutShort) << sixteenth << "/16 of its scan data" << (closed ? ", closed" : "");
            }
    }
}

// The image library's QOI decoder repeats the last pixel where the file ends; a file cut
// in its chunks, or before the 8 bytes that close it, is refused instead.
TEST_F(Images, QoiFilesCutShortAreRefused) {
    const std::string whole = bytes_of(ZVB_TEST_IMAGE_FILES "/translucent.qoi");
    for (const size_t length : {size_t{30}, whole.size() - 8}) {
        std::ofstream(file("cut.qoi"), std::ios::binary) << whole.substr(0, length);
        EXPECT_EQ(err("GFX.LOADIMAGE", {S(file("cut.qoi").c_str())}),
                  "#99 IMG_Load failed: QOI file is cut short (it ends before its picture does)")
            << length;
    }
    std::ofstream(file("whole.qoi"), std::ios::binary) << whole;
    EXPECT_EQ(saved(c("GFX.LOADIMAGE", {S(file("whole.qoi").c_str())}).i).w, 4);
}

// A JPEG that fails once its 512 x 512 pixels are allocated (its Huffman table is
// bogus) gives them back: loading it again and again leaves the heap flat.
TEST_F(Images, FailedJpegLoadsGiveTheirPixelsBack) {
    const std::string path = ZVB_TEST_IMAGE_FILES "/bogus_huffman.jpg";
    EXPECT_EQ(err("GFX.LOADIMAGE", {S(path.c_str())}),
              "#99 IMG_Load failed: JPEG file is damaged or cut short (Bogus Huffman table definition)");
    EXPECT_LT(heap_growth([&] {
                  for (int i = 0; i < 16; ++i) err("GFX.LOADIMAGE", {S(path.c_str())});
              }),
              size_t{1} << 20)
        << "bytes";
}

// A screen its window would show at less than a pixel across is refused by SCREEN (the
// window open before stays), so every screen that opens reads back.
TEST_F(Images, ScreenTooSmallToSeeIsRefused) {
    EXPECT_EQ(err("SCREEN", {I(640), I(480), S("tiny"), F(0.0021)}),
              "#99 SCREEN: a screen of 640 x 480 pixels shows less than a pixel across in a window of 1 x 1");
    EXPECT_EQ(err("SCREEN", {I(16777216), I(10)}).rfind("#99 SCREEN: a screen of 16777216 x 10 pixels shows less", 0),
              0u);
    EXPECT_NE(c("GFX.CAPTURE").type, ValueType::NONE);
}

// The fixture: white with a left band of near-magenta (250, 0, 250) that touches the
// border and a block of the same colour enclosed by white.
TEST_F(Images, ColourToAlphaClearsOnlyBorderConnectedMatches) {
    struct Case {
        std::vector<Value> args;  // after the id
        uint8_t band, enclosed, white;
    };
    const std::vector<Case> cases = {
        {{}, 0, 255, 255},                              // the top-left colour, tolerance 40
        {{I(0)}, 0, 255, 255},                          // exact top-left colour
        {{I(255), I(0), I(255)}, 0, 255, 255},          // magenta within 40
        {{I(255), I(0), I(255), I(0)}, 255, 255, 255},  // exact magenta: none
        {{I(255), I(255), I(255)}, 255, 255, 0},        // the white background
        {{I(255), I(0), I(255), I(-1)}, 255, 255, 255}, // a negative tolerance matches nothing
        {{I(7), I(8)}, 0, 255, 255},                    // three arguments: the defaults
        // a tolerance past the range matches every colour; a NaN one none
        {{I(255), I(0), I(255), F(1e30)}, 0, 0, 0},
        {{I(255), I(0), I(255), F(std::numeric_limits<double>::infinity())}, 0, 0, 0},
        {{I(255), I(0), I(255), F(3e9)}, 0, 0, 0},
        {{I(255), I(0), I(255), F(-1e30)}, 255, 255, 255},
        {{I(255), I(0), I(255), F(std::nan(""))}, 255, 255, 255},
    };
    for (const Case& k : cases) {
        c("CLS", {I(255), I(255), I(255)});
        c("RECT", {I(0), I(0), I(4), I(20), I(250), I(0), I(250), I(1)});
        c("RECT", {I(10), I(8), I(4), I(4), I(250), I(0), I(250), I(1)});
        c("GFX.SAVE_SCREENSHOT", {S(file("fixture.png").c_str()), I(0), I(0), I(20), I(20)});
        const int64_t id = c("GFX.LOADIMAGE", {S(file("fixture.png").c_str())}).i;
        std::vector<Value> args{I(id)};
        for (const Value& v : k.args) args.push_back(v);
        c("GFX.COLOR_TO_ALPHA", args);
        const Frame f = saved(id);
        EXPECT_EQ(f.alpha_at(1, 10), k.band) << k.args.size();
        EXPECT_EQ(f.alpha_at(11, 9), k.enclosed) << k.args.size();
        EXPECT_EQ(f.alpha_at(18, 18), k.white) << k.args.size();
    }
    EXPECT_EQ(err("GFX.COLOR_TO_ALPHA", {I(12345)}), "#99 GFX.COLOR_TO_ALPHA: invalid image id");
}

// A FIFO, an endless device or a directory is an image file that cannot be opened.
TEST_F(Images, LoadOpensOnlyRegularFiles) {
    SpecialFiles files;
    Deadline deadline;
    for (const SpecialPath& p : files.all())
        EXPECT_EQ(err("GFX.LOADIMAGE", {S(p.path.c_str())}),
                  "#99 IMG_Load failed: Couldn't open " + p.path + ": not a regular file")
            << p.what;
}

}  // namespace
}  // namespace zvb::test
