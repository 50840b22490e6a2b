// The turtle: its lazy start at the centre of the first screen, moving, turning, the
// pen, its recorded path drawn again, and the draw colour given back.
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
    // Vertical moves land a hair beside the column (the angle is in float radians), so
    // their pixels are looked for in either of the two columns.
    auto expect_path = [](const Frame& f, const char* what) {
        auto column = [&f](int x, int y) { return f.at(x, y) | f.at(x - 1, y); };
        EXPECT_EQ(column(320, 190), kWhite) << what;
        EXPECT_EQ(column(320, 141), kWhite) << what;
        EXPECT_EQ(f.at(325, 140), kWhite) << what;
        EXPECT_EQ(f.at(310, 140), kBlack) << what;
        EXPECT_EQ(column(290, 145), kGreen) << what;
        EXPECT_EQ(column(320, 100), kBlack) << what;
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

}  // namespace
}  // namespace zvb::test
