// Bulk plotting, colour conversion and the fade: PLOTRAW's pixel kinds and scaling,
// GFX.PLOT_POINTS' colour forms, GFX.PLOT_POINTS_TEX's whole-screen bitmap (positions
// off screen, NaN or beyond 32 bits are skipped; whole pixels on a scaled screen),
// GFX.HSV_RGB and the fade's end frames.
#include <cmath>
#include <limits>

#include "unit/graphics/graphics_test_support.h"

namespace zvb::test {
namespace {

using Plotting = Screen;

TEST_F(Plotting, PlotRawDrawsNumbersAndColourRowsAndSkipsTheRest) {
    c("CLS", {I(255), I(255), I(255)});
    const Value row = A({I(0xFF0000), I(0), A({I(0), I(0), I(0)}), S("x"), A({I(1)})});
    c("PLOTRAW", {I(0), I(0), A({row, I(5), row})});
    c("PLOTRAW", {I(10), I(10), A({row}), I(4)});
    EXPECT_EQ(renderer_colour(), program_colour());
    expect_pixels(read_frame(), {{0, 0, kRed},
                                 {1, 0, kWhite},
                                 {2, 0, kBlack},
                                 {3, 0, kWhite},
                                 {0, 1, kWhite},
                                 {0, 2, kRed},
                                 {13, 13, kRed},
                                 {14, 10, kWhite},
                                 {18, 13, kBlack},
                                 {10, 14, kWhite}});
}

TEST_F(Plotting, PlotPointsColourForms) {
    c("GFX.PLOT_POINTS", {A({I(1), I(2), I(3)}), A({I(1), I(2)})});
    c("GFX.PLOT_POINTS", {A({I(10), I(11)}), A({I(5), I(5)}), A({I(255), I(0), I(0)})});
    c("GFX.PLOT_POINTS", {A({I(20), I(21)}), A({I(5), I(5)}), A({I(0), I(255), I(0), I(0), I(0), I(255)})});
    c("GFX.PLOT_POINTS", {A({I(30), I(31), I(32)}), A({I(5), I(5), I(5)}),
                          A({A({I(0), I(255), I(0)}), I(9)})});  // a bad entry keeps the last colour
    c("GFX.PLOT_POINTS", {A({I(40), I(41)}), A({I(5), I(5)}),
                          A({A({I(255)}), A({I(1)}), A({I(1)}), A({I(1)}), A({I(1)}), A({I(1)})})});
    EXPECT_EQ(err("GFX.PLOT_POINTS", {I(1), A({I(1)})}), "#99 GFX.PLOT_POINTS: xs and ys must be arrays");
    EXPECT_EQ(renderer_colour(), program_colour());
    expect_pixels(read_frame(), {{1, 1, kWhite},
                                 {2, 2, kWhite},
                                 {3, 3, kBlack},
                                 {10, 5, kRed},
                                 {11, 5, kRed},
                                 {20, 5, kGreen},
                                 {21, 5, kBlue},
                                 {30, 5, kGreen},
                                 {31, 5, kGreen},
                                 {32, 5, kGreen},
                                 {40, 5, kBlack},
                                 {41, 5, kBlack}});
}

TEST_F(Plotting, PointsTextureCoversTheFrameAndSkipsPointsOffScreen) {
    const double nan = std::nan(""), big = 1e20;
    c("RECT", {I(0), I(0), I(320), I(200), I(1)});
    c("GFX.PLOT_POINTS_TEX", {A({I(-1), I(320), F(nan), F(big), I(5), F(-0.5), I(7), I(9)}),
                              A({I(5), I(5), I(5), I(5), I(5), I(6), F(big), I(9)}),
                              A({I(9), I(9), I(9), I(9), I(9), I(9), I(9), I(9), I(9), I(9), I(9), I(9), I(255), I(0),
                                 I(0), I(0), I(255), I(0)}),
                              A({I(0), I(0), I(64)})});
    expect_pixels(read_frame(), {{5, 5, kRed}, {0, 6, kGreen}, {100, 100, 0x000040}, {319, 5, 0x000040},
                                 {9, 9, 0x000040}});  // the rgb list ran out before (9, 9)
    EXPECT_EQ(err("GFX.PLOT_POINTS_TEX", {I(1), A({}), A({})}), "#99 PLOT_POINTS_TEX: xs/ys/rgb must be arrays");
    EXPECT_EQ(read_frame().at(0, 0), 0x000040u);  // the error comes before anything is drawn
}

// On a screen of scale 2 each point of the bitmap is a 2 x 2 square of its own colour:
// a 1-pixel checkerboard comes back black and white.
TEST_F(Plotting, PointsTextureKeepsWholePixelsOnAScaledScreen) {
    c("SCREEN", {I(8), I(8), S("points"), I(2)});
    std::vector<Value> xs, ys, rgb;
    for (int y = 0; y < 8; ++y)
        for (int x = (y + 1) % 2; x < 8; x += 2) {
            xs.push_back(I(x));
            ys.push_back(I(y));
            for (int i = 0; i < 3; ++i) rgb.push_back(I(255));
        }
    c("GFX.PLOT_POINTS_TEX", {value_new_array(std::move(xs)), value_new_array(std::move(ys)), value_new_array(std::move(rgb))});
    const Frame f = read_frame();
    ASSERT_EQ(f.w, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(f.at(x, y), (x / 2 + y / 2) % 2 ? kWhite : kBlack) << "window pixel (" << x << ", " << y << ")";
}

TEST_F(Plotting, HsvToRgb) {
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double h, s, v;
        const char* rgb;
    } cases[] = {
        {0, 1, 1, "[255, 0, 0]"},    {120, 1, 1, "[0, 255, 0]"},   {-120, 1, 1, "[0, 0, 255]"},
        {240, 1, 1, "[0, 0, 255]"},  {0, 2, 0.5, "[127, 0, 0]"},   {60, 1, 1, "[255, 255, 0]"},
        {300, 0.5, 1, "[255, 127, 255]"}, {720, nan, 1, "[255, 255, 255]"}, {nan, 1, 1, "[255, 0, 0]"},
        {inf, 1, 1, "[255, 0, 0]"},  {-inf, 1, 1, "[255, 0, 0]"},
    };
    c("GFX.CLOSE");  // works without a screen
    for (const Case& k : cases)
        EXPECT_EQ(value_to_string(c("GFX.HSV_RGB", {F(k.h), F(k.s), F(k.v)})), k.rgb) << k.h << " " << k.s;
}

TEST_F(Plotting, FadeEndsOnTheColourOrOnTheFrame) {
    c("RECT", {I(0), I(0), I(320), I(200), I(0), I(255), I(0), I(1)});
    c("GFX.FADE", {I(0), F(0.02), I(255), I(0), I(0)});  // out: ends fully red
    expect_pixels(read_frame(), {{0, 0, kRed}, {319, 199, kRed}});
    EXPECT_EQ(renderer_colour(), program_colour());
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetRenderDrawBlendMode(graphics_state().renderer, &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
    c("RECT", {I(0), I(0), I(320), I(200), I(0), I(0), I(255), I(1)});
    c("GFX.FADE", {I(1), I(0)});  // in, at least one frame: ends on the frame as it was
    expect_pixels(read_frame(), {{0, 0, kBlue}, {160, 100, kBlue}});
}

}  // namespace
}  // namespace zvb::test
