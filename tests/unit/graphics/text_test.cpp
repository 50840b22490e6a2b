// TEXT draws inside its measured box and nowhere else, in the draw colour's r, g, b or
// its own, always opaque, and the part of it the screen shows however long it is; fonts:
// the default beside the executable, SETFONT and their errors.
#include <cmath>

#include "unit/graphics/graphics_test_support.h"
#include "unit/platform/special_files.h"

namespace zvb::test {
namespace {

using Text = Screen;

// The bounding box of the pixels that are not black, and the brightest colour.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    uint32_t brightest = 0;
};
Ink ink_of(const Frame& f) {
    Ink ink;
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
            const uint32_t p = f.at(x, y);
            if (p == kBlack) continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
            if (p > ink.brightest) ink.brightest = p;
        }
    return ink;
}

TEST_F(Text, DrawsInsideItsBoxInTheDrawColourOpaque) {
    const Value size = c("GFX.TEXTSIZE", {S("Hi 42")});
    const int64_t w = value_as_array(size)->items[0].i, h = value_as_array(size)->items[1].i;
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    c("DRAWCOLOR", {I(255), I(0), I(0), I(64)});
    c("TEXT", {I(100), I(50), S("Hi 42")});
    Ink ink = ink_of(read_frame());
    EXPECT_GE(ink.left, 100);
    EXPECT_GE(ink.top, 50);
    EXPECT_LT(ink.right, 100 + w);
    EXPECT_LT(ink.bottom, 50 + h);
    EXPECT_EQ(ink.brightest, kRed);  // opaque, whatever the draw colour's alpha
    EXPECT_EQ(renderer_colour(), program_colour());

    c("CLS");
    c("TEXT", {I(10), I(10), S("Hi"), I(0), I(255)});  // five arguments: the draw colour
    EXPECT_EQ(ink_of(read_frame()).brightest, kRed);
    c("CLS");
    c("TEXT", {I(10), I(10), I(42), I(0), I(255), I(0)});
    EXPECT_EQ(ink_of(read_frame()).brightest, kGreen);
    c("CLS");
    c("TEXT", {I(10), I(10), S("")});
    EXPECT_EQ(ink_of(read_frame()).right, -1);
}

TEST_F(Text, FontErrorsAndTheDefaultFontAgain) {
    const std::string e = err("SETFONT", {S("/no/such/font.ttf"), I(12)});
    EXPECT_EQ(e.rfind("#99 TTF_OpenFont failed: ", 0), 0u) << e;
    EXPECT_EQ(err("GFX.TEXTSIZE", {S("x")}), "#99 GFX.TEXTSIZE: no font (call SETFONT first)");
    c("TEXT", {I(0), I(0), S("x")});  // opens the default font again
    EXPECT_EQ(value_as_array(c("GFX.TEXTSIZE", {S("x")}))->items.size(), 2u);
    c("GFX.CLOSE");
    EXPECT_EQ(err("TEXT", {I(0), I(0), S("x")}), "#99 TEXT: no screen (call SCREEN first)");
    EXPECT_EQ(err("GFX.TEXTSIZE", {S("x")}), "#99 GFX.TEXTSIZE: no font (call SETFONT first)");
    c("SETFONT", {S(ZVB_TEST_FONT), I(30)});  // works before SCREEN, and SCREEN keeps it
    const int64_t big = value_as_array(c("GFX.TEXTSIZE", {S("x")}))->items[1].i;
    open(320, 200);
    EXPECT_EQ(value_as_array(c("GFX.TEXTSIZE", {S("x")}))->items[1].i, big);
}

// A FIFO, an endless device or a directory is a font file that cannot be opened; the
// font before it is closed, as for any failed SETFONT.
TEST_F(Text, SetfontOpensOnlyRegularFiles) {
    SpecialFiles files;
    Deadline deadline;
    for (const SpecialPath& p : files.all()) {
        c("SETFONT", {S(ZVB_TEST_FONT), I(12)});
        EXPECT_EQ(err("SETFONT", {S(p.path.c_str()), I(12)}),
                  "#99 TTF_OpenFont failed: Couldn't open " + p.path + ": not a regular file")
            << p.what;
        EXPECT_EQ(err("GFX.TEXTSIZE", {S("x")}), "#99 GFX.TEXTSIZE: no font (call SETFONT first)") << p.what;
    }
}

// A text wider than the largest texture (16384 pixels is "i" 3,277 times at the default
// size) shows what falls on the screen, wherever it starts; one whose picture would be
// larger than a picture may be is refused before it is drawn.
TEST_F(Text, TextWiderThanATextureShowsWhatFallsOnTheScreen) {
    const int64_t i_width = value_as_array(c("GFX.TEXTSIZE", {S("i")}))->items[0].i;
    ASSERT_GT(i_width, 0);
    for (int64_t wide : {20000, 200000}) {
        const int64_t count = wide / i_width + 1;
        const std::string text(static_cast<size_t>(count), 'i');
        const int64_t width = value_as_array(c("GFX.TEXTSIZE", {S(text.c_str())}))->items[0].i;
        c("CLS");
        c("TEXT", {I(0), I(10), S(text.c_str())});
        Ink ink = ink_of(read_frame());
        EXPECT_LE(ink.left, 10) << wide;
        EXPECT_GE(ink.right, 300) << wide;
        c("CLS");
        c("TEXT", {I(100 - width), I(10), S(text.c_str())});  // its end on the screen
        ink = ink_of(read_frame());
        EXPECT_GE(ink.right, 80) << wide;
        EXPECT_LT(ink.right, 100) << wide;
        EXPECT_LE(ink.left, 10) << wide;
    }
    // A place that is no number, or far past the screen, shows nothing.
    const Value nan = F(std::nan(""));
    for (const auto& at : {std::vector<Value>{nan, I(10)}, {I(10), nan}, {F(-1e30), I(10)}, {I(10), F(1e30)}}) {
        c("CLS");
        c("TEXT", {at[0], at[1], S("iii")});
        EXPECT_EQ(ink_of(read_frame()).right, -1) << value_to_string(at[0]) << ", " << value_to_string(at[1]);
    }
    c("SETFONT", {S(ZVB_TEST_FONT), I(30000)});
    const std::string e = err("TEXT", {I(0), I(0), S("W")});
    EXPECT_NE(e.find("#99 TEXT: text of "), std::string::npos) << e;
    EXPECT_NE(e.find(" pixels holds more than 67108864 pixels"), std::string::npos) << e;
}

// A font size is a number of points above 0 and at most 65535, what the font library
// sets; others are refused, and no font is open afterwards, as after any failed SETFONT.
TEST_F(Text, FontSizesTheLibraryCannotSetAreRefused) {
    const std::string why = " is not a font size (a number of points above 0, at most 65535)";
    for (const Value& points : {I(0), I(-1), F(std::nan("")), F(1e30), I(100000)}) {
        c("SETFONT", {S(ZVB_TEST_FONT), I(12)});
        const std::string e = err("SETFONT", {S(ZVB_TEST_FONT), points});
        EXPECT_EQ(e.rfind("#99 SETFONT: size ", 0), 0u) << e;
        EXPECT_NE(e.find(why), std::string::npos) << e;
        EXPECT_EQ(err("GFX.TEXTSIZE", {S("x")}), "#99 GFX.TEXTSIZE: no font (call SETFONT first)");
    }
    c("SETFONT", {S(ZVB_TEST_FONT), F(0.5)});
    c("SETFONT", {S(ZVB_TEST_FONT), I(65535)});
}

}  // namespace
}  // namespace zvb::test
