// The window's life: SCREEN's title and size rules, the sizes and scales it refuses,
// screenshots of every screen it opens, the no-screen error, the teardown run any number
// of times, re-opening, and image entries that outlive their renderer.
#include <SDL3_image/SDL_image.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "unit/graphics/graphics_test_support.h"

namespace zvb::test {
namespace {

using Window = Screen;

TEST_F(Window, OpensWithTitleAndLogicalSizeAndClosesAnyNumberOfTimes) {
    EXPECT_STREQ(SDL_GetWindowTitle(graphics_state().window), "zvBasic");
    c("SCREEN", {I(320), I(200), I(5)});  // not a text: the default title, scale 1
    EXPECT_STREQ(SDL_GetWindowTitle(graphics_state().window), "zvBasic");
    c("SCREEN", {I(160), I(100), S("Demo"), I(2)});
    int w = 0, h = 0;
    SDL_GetWindowSize(graphics_state().window, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_STREQ(SDL_GetWindowTitle(graphics_state().window), "Demo");
    c("GFX.CLOSE");
    c("GFX.CLOSE");
    EXPECT_EQ(show(c("SCREENWIDTH")), "INT64:160");
    EXPECT_EQ(show(c("SCREENHEIGHT")), "INT64:100");
    EXPECT_EQ(err("SCREENFLIP"), "#99 SCREENFLIP: no screen (call SCREEN first)");
    EXPECT_EQ(err("TOGGLE_FULLSCREEN"), "#99 TOGGLE_FULLSCREEN: no screen (call SCREEN first)");
    open(320, 200);  // SDL starts again
    c("SCREENFLIP");
    c("TOGGLE_FULLSCREEN");
    c("TOGGLE_FULLSCREEN");
    EXPECT_EQ(show(c("SCREENWIDTH")), "INT64:320");
}

// -1 read as an unsigned count would sleep 49 days; a loaded machine stays far under 10 s.
TEST_F(Window, DelayOfANegativeCountDoesNotSleep) {
    const Uint64 start = SDL_GetTicks();
    c("GFX.DELAY", {I(-1)});
    c("GFX.DELAY", {I(2)});
    EXPECT_LT(SDL_GetTicks() - start, 10000u);
    EXPECT_EQ(c("GFX.TICKS").type, ValueType::INT64);
}

// After SCREEN replaces the renderer, an old image keeps its id but draws nothing and
// is never handed to SDL again, so a new texture at the same address stays intact.
TEST_F(Window, ImagesOfAReplacedRendererDrawNothingAndFreeNothingElse) {
    c("RECT", {I(0), I(0), I(320), I(200), I(255), I(0), I(0), I(1)});
    const int64_t old_id = c("GFX.CAPTURE").i;
    c("SCREEN", {I(320), I(200)});
    c("RECT", {I(0), I(0), I(320), I(200), I(0), I(255), I(0), I(1)});
    const int64_t new_id = c("GFX.CAPTURE").i;
    EXPECT_GT(new_id, old_id);
    c("CLS");
    c("GFX.DRAWIMAGE", {I(old_id), I(0)});
    c("GFX.DRAW_CAPTURE", {I(old_id)});
    EXPECT_EQ(read_frame().at(10, 10), kBlack);
    EXPECT_EQ(err("GFX.SAVE_IMAGE", {I(old_id), S("/tmp/never.png")}), "#99 GFX.SAVE_IMAGE: invalid image id");
    c("GFX.FREEIMAGE", {I(old_id)});
    c("GFX.DRAW_CAPTURE", {I(new_id)});
    EXPECT_EQ(read_frame().at(10, 10), kGreen);
}

// A size or scale that no window can honour is refused before anything is done, so the
// window open before stays: 0, negatives, NaN, sizes past what a 32-bit float coordinate
// tells apart (also those that wrapped around 32 bits before), scales of 0 or less and one
// that leaves the window less than a pixel. A scale that makes the window larger than the
// display, an infinite one too, is not refused: the window is shrunk to fit.
TEST_F(Window, SizesAndScalesThatCannotBeAreRefused) {
    const double nan = std::nan("");
    const std::string size = " is not a screen size (a whole number of pixels from 1 to 16777216)";
    const std::string scale = " is not a scale (a number above 0)";
    const struct {
        std::vector<Value> args;
        std::string error;
    } cases[] = {
        {{I(0), I(100)}, "width 0" + size},
        {{I(100), I(0)}, "height 0" + size},
        {{I(-5), I(100)}, "width -5" + size},
        {{F(0.5), I(100)}, "width 0.5" + size},
        {{F(nan), I(100)}, "width nan" + size},
        {{I(100), F(1e30)}, "height 1e+30" + size},
        {{F(4294967496.0), I(100)}, "width 4294967496" + size},
        {{F(3e9), I(100)}, "width 3000000000" + size},
        {{I(16777217), I(1)}, "width 16777217" + size},
        {{I(320), I(200), S("t"), I(0)}, "scale 0" + scale},
        {{I(320), I(200), S("t"), I(-1)}, "scale -1" + scale},
        {{I(320), I(200), S("t"), F(nan)}, "scale nan" + scale},
        {{I(320), I(200), S("t"), F(1e-9)}, "scale 1e-09 makes the window smaller than a pixel"},
    };
    c("RECT", {I(0), I(0), I(10), I(10), I(255), I(0), I(0), I(1)});
    for (const auto& k : cases) {
        EXPECT_EQ(err("SCREEN", k.args), "#99 SCREEN: " + k.error);
        ASSERT_NE(graphics_state().renderer, nullptr) << k.error;
    }
    EXPECT_EQ(read_frame().at(5, 5), kRed);
    EXPECT_EQ(show(c("SCREENWIDTH")), "INT64:320");
}

// Whatever screen SCREEN opens, a screenshot of it saves a file that loads back at the
// screen's size, the screen's fraction of a pixel cut off; one too large for a picture is
// refused by the bound pictures have, as an empty rectangle is, each with its reason.
TEST_F(Window, EveryScreenItOpensSavesAReadableScreenshot) {
    char folder[] = "/tmp/zvb_screens_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/shot.png";
    const struct {
        std::vector<Value> args;
        int w, h;
    } cases[] = {
        {{I(1), I(1)}, 1, 1},
        {{F(7.9), I(3), S("t"), F(2.5)}, 7, 3},
        {{I(320), I(200), S("t"), F(1e9)}, 320, 200},  // shrunk to the display
        {{I(320), I(200), S("t"), F(std::numeric_limits<double>::infinity())}, 320, 200},
        {{I(320), I(200), S("t"), F(0.01)}, 320, 200},  // a window of 3 x 2
        {{I(3000), I(2000)}, 3000, 2000},
    };
    for (const auto& k : cases) {
        c("SCREEN", k.args);
        c("PSET", {I(0), I(0), I(255), I(255), I(255)});
        std::remove(path.c_str());
        c("GFX.SAVE_SCREENSHOT", {S(path.c_str())});
        const Frame shot = frame_of(IMG_Load(path.c_str()));
        EXPECT_EQ(shot.w, k.w);
        EXPECT_EQ(shot.h, k.h);
    }
    c("SCREEN", {I(100000), I(100000)});
    EXPECT_EQ(err("GFX.SAVE_SCREENSHOT", {S(path.c_str())}),
              "#99 GFX.SAVE_SCREENSHOT: a picture of 100000 x 100000 pixels holds more than 67108864 pixels");
    EXPECT_EQ(c("GFX.CAPTURE").type, ValueType::NONE);
    c("GFX.SAVE_SCREENSHOT", {S(path.c_str()), I(0), I(0), I(10), F(1e30)});  // cut to the screen
    EXPECT_EQ(frame_of(IMG_Load(path.c_str())).h, 100000);
    open(320, 200);
    EXPECT_EQ(err("GFX.SAVE_SCREENSHOT", {S(path.c_str()), I(5), I(5), I(0), I(5)}),
              "#99 GFX.SAVE_SCREENSHOT: the rectangle of 0 x 5 pixels is empty");
    EXPECT_EQ(err("GFX.SAVE_SCREENSHOT", {S(path.c_str()), I(5), I(5), I(5), I(-2)}),
              "#99 GFX.SAVE_SCREENSHOT: the rectangle of 5 x -2 pixels is empty");
    std::remove(path.c_str());
    rmdir(folder);
}

}  // namespace
}  // namespace zvb::test
