// The window's life: SCREEN's title and size rules, the no-screen error, the teardown
// run any number of times, re-opening, and image entries that outlive their renderer.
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

}  // namespace
}  // namespace zvb::test
