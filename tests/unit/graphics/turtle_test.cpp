// The turtle: its lazy start at the centre of the first screen, moving, turning, the
// pen, its recorded path drawn again, and the draw colour given back.
#include <algorithm>

#include "unit/graphics/graphics_test_support.h"

namespace zvb::test {
namespace {

using Turtle = Screen;

// One test: the turtle is process-wide and starts only once.
TEST_F(Turtle, StartsAtTheFirstScreensCentreDrawsRecordsAndRedraws) {
    c("GFX.CLOSE");
    c("TURTLE.SET_COLOR", {I(255), I(0), I(0)});  // before any screen: undone by the start
    EXPECT_EQ(err("TURTLE.FORWARD", {I(1)}), "#99 TURTLE.FORWARD: no screen (call SCREEN first)");
    EXPECT_EQ(err("TURTLE.DRAW"), "#99 TURTLE.DRAW: no screen (call SCREEN first)");
    open(640, 480);
    c("DRAWCOLOR", {I(0), I(0), I(255)});
    c("TURTLE.FORWARD", {I(100)});  // white, from (320, 240) up to (320, 140)
    c("TURTLE.RIGHT", {I(90)});
    c("TURTLE.FORWARD", {I(10)});  // right to (330, 140)
    c("TURTLE.PENUP");
    c("TURTLE.BACKWARD", {I(40)});  // moves without drawing, to (290, 140)
    c("TURTLE.PENDOWN");
    c("TURTLE.SET_COLOR", {I(0), I(255), I(0)});
    c("TURTLE.LEFT", {I(450)});  // heading -360: up
    c("TURTLE.BACKWARD", {I(10)});  // down to (290, 150)
    c("TURTLE.SETPOS", {I(10), I(10)});
    EXPECT_EQ(renderer_colour(), program_colour());
    auto expect_path = [](const Frame& f, const char* what) {
        expect_pixels(f, {{320, 190, kWhite}, {320, 141, kWhite}, {325, 140, kWhite}, {290, 145, kGreen},
                          {290, 150, kGreen}},
                      what);
        expect_pixels(f, {{319, 190, kBlack}, {321, 141, kBlack}, {310, 140, kBlack}, {289, 145, kBlack},
                          {291, 145, kBlack}, {320, 100, kBlack}},
                      what);
    };
    expect_path(read_frame(), "drawn");
    c("CLS");
    c("TURTLE.DRAW");
    expect_path(read_frame(), "drawn again");
    EXPECT_EQ(renderer_colour(), program_colour());
    c("CLS");
    c("TURTLE.CLEAR");
    c("TURTLE.DRAW");
    EXPECT_EQ(read_frame().at(320, 190), kBlack);

    c("GFX.CLOSE");
    open(320, 200);  // the turtle keeps its place until HOME
    c("TURTLE.SETHEADING", {I(90)});
    c("TURTLE.FORWARD", {I(5)});
    c("TURTLE.HOME");
    c("TURTLE.FORWARD", {I(5)});
    expect_pixels(read_frame(), {{12, 10, kGreen}, {160, 97, kGreen}});
}

// Right angles turn the turtle exactly (cos 90 degrees through radians is 6e-17), so a
// square's sides are straight and it closes where it began, at every scale: 4 x
// (FORWARD 40, RIGHT 90) lit 21 of its 160 pixels outside its box, sides jumping a pixel
// halfway.
TEST_F(Turtle, RightAnglesGiveStraightSides) {
    for (double scale : {1.0, 1.5, 2.0, 3.0}) {
        c("SCREEN", {I(320), I(200), S("turtle"), F(scale)});
        c("CLS");
        c("TURTLE.CLEAR");
        c("TURTLE.SET_COLOR", {I(255), I(255), I(255)});
        c("TURTLE.PENDOWN");
        c("TURTLE.HOME");
        run("FOR I = 1 TO 4: TURTLE.FORWARD 40: TURTLE.RIGHT 90: NEXT\n"
            "TURTLE.PENUP: TURTLE.SETPOS 100.5, 50.5: TURTLE.SETHEADING 90: TURTLE.PENDOWN\n"
            "FOR I = 1 TO 4: TURTLE.FORWARD 20: TURTLE.LEFT 270: NEXT");
        const Frame f = read_frame();
        // Each screen pixel as the window pixel at its centre shows it.
        int count = 0, left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                if (f.at(static_cast<int>((x + 0.5) * scale), static_cast<int>((y + 0.5) * scale)) == kBlack) continue;
                ++count;
                if (x < 150) continue;  // the small square
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        EXPECT_EQ(count, 160 + 80) << "at scale " << scale;
        EXPECT_EQ(left, 160) << "at scale " << scale;
        EXPECT_EQ(right, 200) << "at scale " << scale;
        EXPECT_EQ(top, 60) << "at scale " << scale;
        EXPECT_EQ(bottom, 100) << "at scale " << scale;
        expect_pixels(f, {{static_cast<int>(100.5 * scale), static_cast<int>(50.5 * scale), kWhite},
                          {static_cast<int>(120.5 * scale), static_cast<int>(70.5 * scale), kWhite},
                          {static_cast<int>(110.5 * scale), static_cast<int>(60.5 * scale), kBlack}},
                      "the square of fractions");
    }
}

}  // namespace
}  // namespace zvb::test
