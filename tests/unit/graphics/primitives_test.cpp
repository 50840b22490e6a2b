// Shapes read back from the renderer: single and batch forms, their edges,
// per-call and per-row colours, and the draw colour given back afterwards; shapes far
// too large for the screen finish at once; each pixel of a shape drawn once, the
// boxes and lines every renderer draws alike, and shapes and points on a scaled screen
// shown in whole pixels.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "unit/cpu_time.h"
#include "unit/graphics/graphics_test_support.h"

namespace zvb::test {
namespace {

using Primitives = Screen;

TEST_F(Primitives, DrawColourKeepsTheLowBitsAndWorksWithoutAScreen) {
    c("DRAWCOLOR", {I(300), I(-1), I(0)});
    EXPECT_EQ(program_colour(), 0x2CFF00FFu);
    EXPECT_EQ(renderer_colour(), 0x2CFF00FFu);
    c("GFX.CLOSE");
    c("DRAWCOLOR", {I(10), I(20), I(30), I(128)});
    EXPECT_EQ(program_colour(), 0x0A141E80u);
    EXPECT_EQ(err("PSET", {I(1), I(1)}), "#99 PSET: no screen (call SCREEN first)");
}

TEST_F(Primitives, SingleFormsTheirColoursAndFillFlags) {
    c("DRAWCOLOR", {I(0), I(0), I(255)});
    c("PSET", {I(5), I(5), I(255), I(0), I(0)});
    c("PSET", {I(6), I(5), I(255), I(0)});  // too few colour numbers: ignored
    c("RECT", {I(10), I(10), I(10), I(10), I(1)});
    c("RECT", {I(30), I(10), I(10), I(10), I(255), I(0), I(0)});
    c("RECT", {I(50), I(10), I(10), I(10), I(0), I(255), I(0), I(1)});
    c("RECT", {I(70), I(10), I(10), I(10), I(1), I(0)});  // six: the fifth is the fill flag
    c("LINE", {I(0), I(40), I(9), I(40), I(255), I(255), I(255)});
    c("CIRCLE", {I(50), I(50), F(0.5)});
    c("CIRCLE", {I(70), I(50), I(-3)});
    c("ELLIPSE", {I(90), I(50), I(10), I(0)});  // flat: its horizontal diameter
    c("ELLIPSE", {I(110), I(50), I(10), I(-1), I(1)});
    c("ROUNDED_RECT", {I(200), I(0), I(10), I(40), I(30), I(1)});  // corner radius 5
    c("CIRCLE_SECTOR", {I(100), I(150), I(30), I(0), I(90), I(1)});
    c("CIRCLE_SECTOR", {I(200), I(150), I(30), I(90), I(0), I(255), I(0), I(0), I(1)});
    c("PSET", {A({I(1), I(2)}), I(5)});  // not a batch: an array reads as 0
    EXPECT_EQ(renderer_colour(), program_colour());
    expect_pixels(read_frame(), {
                                    {5, 5, kRed},       {6, 5, kBlue},      {15, 15, kBlue},
                                    {30, 10, kRed},     {39, 19, kRed},     {35, 15, kBlack},
                                    {55, 15, kGreen},   {75, 15, kBlue},    {0, 40, kWhite},
                                    {9, 40, kWhite},    {10, 40, kBlack},   {50, 50, kBlue},
                                    {51, 50, kBlack},   {49, 50, kBlack},   {70, 50, kBlack},
                                    {67, 50, kBlack},   {90, 50, kBlue},    {91, 50, kBlue},
                                    {100, 50, kBlue},   {101, 50, kBlack},  {110, 50, kBlack},
                                    {200, 0, kBlack},   {200, 1, kBlack},   {205, 0, kBlue},    {200, 20, kBlue},
                                    {209, 39, kBlack},  {205, 38, kBlue},   {110, 160, kBlue},
                                    {90, 160, kBlack},  {110, 140, kBlack}, {210, 160, kRed},
                                    {190, 160, kBlack}, {0, 5, kBlue},
                                });
}

TEST_F(Primitives, CircleAndEllipseEdgesFollowTheirRadii) {
    c("CIRCLE", {I(50), I(50), I(10)});
    c("CIRCLE", {I(100), I(50), I(10), I(1)});
    c("ELLIPSE", {I(150), I(50), I(20), I(10)});
    c("ELLIPSE", {I(200), I(50), I(20), I(10), I(1)});
    expect_pixels(read_frame(), {
                                    {60, 50, kWhite},  {40, 50, kWhite},  {50, 40, kWhite},  {50, 60, kWhite},
                                    {50, 50, kBlack},  {61, 50, kBlack},  {110, 50, kWhite}, {100, 50, kWhite},
                                    {111, 50, kBlack}, {100, 61, kBlack}, {170, 50, kWhite}, {130, 50, kWhite},
                                    {150, 40, kWhite}, {150, 60, kWhite}, {150, 50, kBlack}, {171, 50, kBlack},
                                    {200, 50, kWhite}, {219, 50, kWhite}, {200, 60, kWhite}, {200, 61, kBlack},
                                });
}

TEST_F(Primitives, BatchesColourEachRowAndSkipShortRows) {
    c("DRAWCOLOR", {I(0), I(0), I(255), I(64)});
    c("LINE", {A({A({I(0), I(0), I(10), I(10)}), A({I(0), I(20), I(10)})}), A({A({I(255), I(0), I(0)})})});
    c("CIRCLE", {A({A({I(100), I(100), I(5)}), A({I(130), I(100), I(5)}), A({I(160), I(100), I(5)})}), I(1),
                 A({A({I(255), I(0), I(0)}), A({I(0), I(255), I(0)})})});
    c("RECT", {A({A({I(10), I(150), I(5), I(5)})}), I(1), A({})});  // empty list: the draw colour, opaque
    c("PSET", {A({A({I(300), I(10)}), A({I(301), I(10)})}), A({I(7), A({I(0), I(255), I(0)})})});
    EXPECT_EQ(renderer_colour(), program_colour());
    const Frame f = read_frame();
    expect_pixels(f, {{5, 5, kRed},
                      {5, 20, kBlack},
                      {100, 100, kRed},
                      {130, 100, kGreen},
                      {160, 100, kRed},
                      {12, 152, kBlue},
                      {300, 10, kBlue},
                      {301, 10, kGreen}});
}

// Radii far beyond the screen, spans of many turns and non-finite radii cost no more
// than the screen (a few milliseconds of CPU, where a step per pixel of the shapes
// would take billions of steps); what shows of them is still right.
TEST_F(Primitives, HugeShapesFinishAtOnceAndShowTheirVisiblePart) {
    const double inf = std::numeric_limits<double>::infinity();
    const CpuTimer cpu;
    c("CIRCLE", {I(160), I(100), F(1e30)});
    c("CIRCLE", {I(160), I(100), F(inf), I(1)});
    c("CIRCLE", {I(160), I(100), F(std::nan("")), I(1)});
    c("ELLIPSE", {I(160), I(100), F(1e20), F(3e10)});
    c("ELLIPSE", {I(160), I(100), F(1e5), F(5e4), I(1)});
    c("CIRCLE_SECTOR", {I(160), I(100), F(1e9), I(0), F(1e9)});
    c("CIRCLE_SECTOR", {I(160), I(100), I(10), I(0), F(1e12), I(1)});
    c("ROUNDED_RECT", {I(-10), I(-10), F(1e9), F(1e9), F(1e8)});
    EXPECT_LT(cpu.seconds(), 5.0);
    expect_pixels(read_frame(), {{0, 0, kWhite}, {319, 199, kWhite}, {160, 100, kWhite}});

    // The edges of large shapes land where the curve crosses the screen.
    c("CLS");
    c("CIRCLE", {I(-100000), I(100), F(100160)});  // crosses the row y = 100 at x = 160
    const Frame arc = read_frame();
    expect_pixels(arc, {{160, 100, kWhite}, {161, 100, kBlack}, {159, 100, kBlack}, {158, 0, kBlack}, {161, 0, kBlack}});
    // ... and the row y = 0 at x = 159.95, which the software renderer lights at 159
    // (it cuts the fraction off) and OpenGL at 160 (the nearest pixel centre): one of them.
    EXPECT_NE(arc.at(159, 0) == kWhite, arc.at(160, 0) == kWhite) << arc.at(159, 0) << " " << arc.at(160, 0);
    c("CLS");
    c("CIRCLE_SECTOR", {I(320), I(0), F(1e6), I(90), I(135), I(1)});  // down and left of (320, 0), to the diagonal
    c("CIRCLE_SECTOR", {I(320), I(0), F(1e6), I(180), I(270), I(255), I(0), I(0), I(1)});  // all off screen
    expect_pixels(read_frame(), {{300, 100, kWhite}, {230, 100, kWhite}, {210, 100, kBlack}, {5, 5, kBlack}});
}

// The pixels a shape lit: how many, their box, and the colours they have.
struct Lit {
    int count = 0, left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    std::set<uint32_t> colours;
};
Lit lit_of(const Frame& f) {
    Lit lit;
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
            if (f.at(x, y) == kBlack) continue;
            ++lit.count;
            lit.colours.insert(f.at(x, y));
            lit.left = std::min(lit.left, x);
            lit.right = std::max(lit.right, x);
            lit.top = std::min(lit.top, y);
            lit.bottom = std::max(lit.bottom, y);
        }
    return lit;
}

struct ShapeCase {
    const char* what;
    const char* name;
    std::vector<Value> args;
};

// Shapes whose far ends lie far past the screen, as a chart with one outlier bar draws
// them, show exactly their visible part: coordinates are kept as doubles until the shape
// is cut to the screen, and a box's edges are its corner and its corner plus its size,
// each worked out once. Before, the far end was narrowed to a float (1E9 + 90 read as
// 1000000064: rows 0..63), taken back through the corner (90 - 1E18 + 1E18 is 128: rows
// 0..99), or read as infinite (1E300 as a float: nothing drawn). A line between two far
// ends is cut where its exact line crosses the screen's edges: found by a fraction of its
// length, every point of LINE -1E300, -1E300, 1E300, 1E300 near the screen was the
// fraction 0.5, and the diagonal was drawn as row 0 (and a line passing far from the
// screen across it).
TEST_F(Primitives, FarEndsAreCutToTheScreenExactly) {
    struct Case {
        const char* program;
        int count, left, top, right, bottom;
    };
    const std::vector<Case> cases = {
        {"RECT 10, -1E9, 50, 1E9 + 90, TRUE", 50 * 90, 10, 0, 59, 89},
        {"RECT 10, 90, 50, -1E18, TRUE", 50 * 90, 10, 0, 59, 89},
        {"RECT 10, 90, 50, -3.3E38, TRUE", 50 * 90, 10, 0, 59, 89},
        {"RECT [[10, 10, 1E300, 1E300]], TRUE", 310 * 190, 10, 10, 319, 199},
        {"LINE [[0, 50, 1E300, 50]]", 320, 0, 50, 319, 50},
        {"LINE 0, 50, 3.4E38, 50", 320, 0, 50, 319, 50},
        {"LINE 1E300, 50, -1E300, 50", 320, 0, 50, 319, 50},
        {"RECT 10, 10, 1E300, 1E300", 310 + 189, 10, 10, 319, 199},
        {"RECT -1E300, 20, 2E300, 10, TRUE", 320 * 10, 0, 20, 319, 29},
        {"CIRCLE 0, 0, 1E300, TRUE", 320 * 200, 0, 0, 319, 199},
        {"CIRCLE_SECTOR 0, 0, 1E300, 0, 90, TRUE", 320 * 200, 0, 0, 319, 199},
        {"ROUNDED_RECT 10, 90, 50, -1E18, 5, TRUE", -1, 10, 0, 59, 89},
        {"PSET [[319.5, 199.99], [1E300, 5]]", 1, 319, 199, 319, 199},
        {"LINE -1E300, -1E300, 1E300, 1E300", 200, 0, 0, 199, 199},
        {"LINE [[-1E300, -2E300, 1E300, 2E300]]", 200, 0, 0, 99, 199},
        {"LINE 3E38, 3E38, -3E38, -3E38", 200, 0, 0, 199, 199},
        {"LINE 1E20, 100, -1E20, 100.5", 320, 0, 100, 319, 100},
        {"LINE -1E300, -0.9E300, 1E300, 1.1E300", 0, 1 << 30, 1 << 30, -1, -1},
    };
    for (const Case& k : cases) {
        c("CLS");
        run(k.program);
        const Lit lit = lit_of(read_frame());
        if (k.count >= 0) {
            EXPECT_EQ(lit.count, k.count) << k.program;
        }
        EXPECT_EQ(lit.left, k.left) << k.program;
        EXPECT_EQ(lit.top, k.top) << k.program;
        EXPECT_EQ(lit.right, k.right) << k.program;
        EXPECT_EQ(lit.bottom, k.bottom) << k.program;
    }
}

// Once GFX.FADE has switched the window to blending, a half-opaque white shape over black
// is one even grey: the steps of a rasterizer that meet (the halves of a circle, the rows
// of a rounded corner, the joints of an arc, the ends of a turn past the start) and a
// renderer that would draw a diagonal twice as thick blend no pixel twice.
TEST_F(Primitives, TranslucentShapesBlendEachPixelOnce) {
    c("GFX.FADE", {I(1), F(0.01)});
    const double big = 1e6;
    const std::vector<ShapeCase> cases = {
        {"filled circle", "CIRCLE", {I(160), I(100), I(40), I(1)}},
        {"circle", "CIRCLE", {I(160), I(100), I(40)}},
        {"small filled circle", "CIRCLE", {F(160.5), F(100.5), I(3), I(1)}},
        {"huge filled circle", "CIRCLE", {F(-big + 160), I(100), F(big), I(1)}},
        {"huge circle", "CIRCLE", {F(-big + 160), I(100), F(big)}},
        {"filled ellipse", "ELLIPSE", {I(160), I(100), I(90), I(30), I(1)}},
        {"ellipse", "ELLIPSE", {I(160), I(100), I(90), I(30)}},
        {"flat ellipse", "ELLIPSE", {I(160), I(100), I(90), F(0.4)}},
        {"filled rounded rect", "ROUNDED_RECT", {I(20), I(20), I(200), I(120), I(25), I(1)}},
        {"rounded rect", "ROUNDED_RECT", {I(20), I(20), I(200), I(120), I(25)}},
        {"rounded rect turned inside out", "ROUNDED_RECT", {I(220), I(140), I(-200), I(-120), I(-25), I(1)}},
        {"filled sector", "CIRCLE_SECTOR", {I(160), I(100), I(80), I(10), I(250), I(1)}},
        {"sector", "CIRCLE_SECTOR", {I(160), I(100), I(80), I(10), I(250)}},
        {"sector of many turns", "CIRCLE_SECTOR", {I(160), I(100), I(80), F(-1e9), F(1e9)}},
        {"huge sector", "CIRCLE_SECTOR", {I(160), F(-big + 100), F(big), I(60), I(120)}},
        {"diagonal line", "LINE", {I(10), I(10), I(190), I(190)}},
        {"shallow line", "LINE", {I(10), I(10), I(310), I(70)}},
        {"steep line", "LINE", {I(300), I(0), I(250), I(199)}},
        {"rect", "RECT", {I(20), I(20), I(200), I(120)}},
        {"filled rect", "RECT", {I(20), I(20), I(200), I(120), I(1)}},
    };
    for (const ShapeCase& k : cases) {
        c("CLS");
        c("DRAWCOLOR", {I(255), I(255), I(255), I(128)});
        c(k.name, k.args);
        const Lit lit = lit_of(read_frame());
        EXPECT_GT(lit.count, 0) << k.what;
        EXPECT_EQ(lit.colours.size(), 1u) << k.what << ": " << lit.colours.size() << " tints, the lightest "
                                          << (lit.colours.empty() ? 0 : *lit.colours.rbegin());
    }
}

// What each box and line lights, alike on every renderer: a rectangle covers columns x
// to x + w - 1 and rows y to y + h - 1, from whichever corner its size is counted; a
// rounded one the same box; a line one pixel a step; a shape thinner than a pixel its
// longer diameter; a sweep of many turns a circle, and one far from 0 degrees its span.
TEST_F(Primitives, BoxesLinesAndThinShapesLightThePixelsTheyName) {
    struct Case {
        ShapeCase shape;
        int count, left, top, right, bottom;  // a count of -1: not checked
    };
    const std::vector<Case> cases = {
        {{"rect", "RECT", {I(10), I(10), I(50), I(30), I(1)}}, 1500, 10, 10, 59, 39},
        {{"rect from its far corner", "RECT", {I(60), I(40), I(-50), I(-30), I(1)}}, 1500, 10, 10, 59, 39},
        {{"rect outline from its far corner", "RECT", {I(60), I(40), I(-50), I(-30)}}, 156, 10, 10, 59, 39},
        {{"rounded rect", "ROUNDED_RECT", {I(10), I(10), I(50), I(30), I(5), I(1)}}, 1480, 10, 10, 59, 39},
        {{"rounded rect from its far corner", "ROUNDED_RECT", {I(60), I(40), I(-50), I(-30), I(5), I(1)}},
         1480, 10, 10, 59, 39},
        {{"negative corner radius", "ROUNDED_RECT", {I(10), I(10), I(50), I(30), I(-5), I(1)}}, 1500, 10, 10, 59, 39},
        {{"rounded outline", "ROUNDED_RECT", {I(10), I(10), I(50), I(30), I(5)}}, -1, 10, 10, 59, 39},
        {{"rounded outline, no radius", "ROUNDED_RECT", {I(10), I(10), I(50), I(30), I(0)}}, 156, 10, 10, 59, 39},
        {{"45 degree line", "LINE", {I(10), I(10), I(109), I(109)}}, 100, 10, 10, 109, 109},
        {{"line backwards", "LINE", {I(109), I(10), I(10), I(59)}}, 100, 10, 10, 109, 59},
        {{"ellipse thinner than a pixel", "ELLIPSE", {I(100), I(60), I(40), F(1e-30)}}, 81, 60, 60, 140, 60},
        {{"ellipse without width", "ELLIPSE", {I(100), I(60), I(0), I(30)}}, 61, 100, 30, 100, 90},
        {{"filled ellipse thinner than a pixel", "ELLIPSE", {I(100), I(60), I(40), F(1e-30), I(1)}},
         81, 60, 60, 140, 60},
        {{"sector of many turns", "CIRCLE_SECTOR", {I(100), I(60), I(40), F(-1e9), F(1e9)}}, -1, 60, 20, 140, 100},
    };
    for (const Case& k : cases) {
        c("CLS");
        c(k.shape.name, k.shape.args);
        const Lit lit = lit_of(read_frame());
        if (k.count >= 0) {
            EXPECT_EQ(lit.count, k.count) << k.shape.what;
        }
        EXPECT_EQ(lit.left, k.left) << k.shape.what;
        EXPECT_EQ(lit.top, k.top) << k.shape.what;
        EXPECT_EQ(lit.right, k.right) << k.shape.what;
        EXPECT_EQ(lit.bottom, k.bottom) << k.shape.what;
    }
    // A sweep of many turns is the circle and a radius, not a disc drawn over and over.
    c("CLS");
    c("CIRCLE_SECTOR", {I(100), I(60), I(40), F(-1e9), F(1e9)});
    EXPECT_LT(lit_of(read_frame()).count, 400);
    // Angles keep their digits: 90 degrees on from 10^15 (280 degrees, up) is the quarter
    // up and to the right.
    c("CLS");
    c("CIRCLE_SECTOR", {I(100), I(60), I(40), F(1e15), F(1e15 + 90), I(1)});
    expect_pixels(read_frame(), {{120, 40, kWhite}, {80, 80, kBlack}, {80, 40, kBlack}, {120, 80, kBlack}});
    // A sector's outline is its circle's arc and both its radii, whichever way it is
    // swept. The quarter down and right, then the three quarters the other way round (its
    // arc passes up and left, where the quarter's passes down and right): the circle of
    // radius 40 passes the diagonals at (129, 88) and (71, 32).
    for (int end : {90, -270}) {
        c("CLS");
        c("CIRCLE_SECTOR", {I(100), I(60), I(40), I(0), I(end)});
        const bool quarter = end == 90;
        expect_pixels(read_frame(), {{120, 60, kWhite}, {100, 80, kWhite}, {129, 88, quarter ? kWhite : kBlack},
                                     {71, 32, quarter ? kBlack : kWhite}, {115, 75, kBlack}},
                      quarter ? "quarter sector" : "three-quarter sector");
    }
}

// Every renderer lights the same pixels, at every scale: on a screen scaled to its window
// each screen pixel covers the window pixels whose centres it holds, and nothing else, so
// a shape's rows meet without a seam and overlap nowhere (a translucent one stays one
// tint). Each shape is drawn on the default renderer and on the software renderer at
// scales 1, 1.5, 2, 3 (and 0.7 and 2.5), and every window pixel must show what the screen
// pixel holding its centre shows on the default renderer unscaled. Points and centres at
// fractions of a pixel light the pixel that holds them: PSET 5.5, 2.5 lit x 6 on OpenGL
// unscaled (it draws a point at its position plus half a pixel) and x 5 elsewhere, and a
// filled sector, drawn as SDL's triangles, differed in a hundred pixels between renderers.
// PLOTRAW's cells are boxes as RECT fills them: handed to SDL as they were, a cell of 1E9
// covered the screen unscaled and showed nothing on the software renderer scaled.
TEST_F(Primitives, EveryRendererAndScaleShowsTheSamePixels) {
    const std::vector<ShapeCase> shapes = {
        {"filled circle", "CIRCLE", {I(20), I(20), I(12), I(1)}},
        {"circle", "CIRCLE", {F(20.4), F(19.6), I(12)}},
        {"filled ellipse", "ELLIPSE", {I(20), I(20), I(15), I(7), I(1)}},
        {"rounded rect", "ROUNDED_RECT", {I(3), I(5), I(31), I(27), I(6), I(1)}},
        {"rounded outline", "ROUNDED_RECT", {F(3.3), F(5.6), I(31), I(27), I(6)}},
        {"rect", "RECT", {I(3), I(5), I(31), I(27), I(1)}},
        {"rect outline", "RECT", {I(3), I(5), I(31), I(27)}},
        {"diagonal line", "LINE", {I(2), I(3), I(37), I(30)}},
        {"line between fractions", "LINE", {F(2.7), F(3.2), F(37.5), F(30.5)}},
        {"sector", "CIRCLE_SECTOR", {I(20), I(20), I(15), I(30), I(200)}},
        {"filled sector", "CIRCLE_SECTOR", {F(20.3), F(19.7), I(16), I(30), I(200), I(1)}},
        {"filled sector past half a turn", "CIRCLE_SECTOR", {I(20), I(20), I(16), I(-45), I(225), I(1)}},
        {"point", "PSET", {I(21), I(21)}},
        {"point at a fraction", "PSET", {F(5.5), F(2.5)}},
        {"batch of points at fractions", "PSET", {A({A({F(5.5), F(2.5)}), A({F(7.9), F(2.99)})})}},
        {"points", "GFX.PLOT_POINTS", {A({I(21), I(22), I(23), I(23)}), A({I(21), I(21), I(21), I(22)})}},
        {"points at fractions", "GFX.PLOT_POINTS", {A({F(5.5), F(9.5)}), A({F(2.5), F(2.5)})}},
        {"coloured points", "GFX.PLOT_POINTS",
         {A({F(21.5), I(22), I(23)}), A({F(21.5), I(21), I(21)}), A({I(255), I(255), I(255)})}},
        {"bitmap in cells at fractions", "PLOTRAW",
         {F(2.5), F(3.3), A({A({I(0xFFFFFF), I(0), A({I(255), I(255), I(255)})}), A({I(0xFFFFFF)})}), F(1.5), I(7)}},
        {"bitmap of a cell past the screen", "PLOTRAW", {I(-5), I(0), A({A({I(0xFFFFFF)})}), F(1e9)}},
    };
    // Each shape's frame at a scale on a renderer, the screen opened once for them all.
    auto draw = [&](const char* renderer, double scale) {
        SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, renderer, SDL_HINT_OVERRIDE);
        c("SCREEN", {I(40), I(40), S("scaled"), F(scale)});
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        c("GFX.FADE", {I(1), F(0.01)});
        c("DRAWCOLOR", {I(255), I(255), I(255), I(128)});
        std::vector<Frame> frames;
        for (const ShapeCase& k : shapes) {
            c("CLS");
            c(k.name, k.args);
            frames.push_back(read_frame());
        }
        return frames;
    };
    const std::vector<Frame> shown = draw(nullptr, 1);
    // The points at fractions of a pixel light the pixels that hold them (a batch opaque).
    const uint32_t grey = shown[0].at(20, 20);
    for (size_t i : {13, 14, 16}) {
        const uint32_t colour = i == 14 ? kWhite : grey;
        expect_pixels(shown[i], {{5, 2, colour}, {6, 2, kBlack}, {5, 3, kBlack}, {4, 2, kBlack}}, shapes[i].what);
        EXPECT_EQ(lit_of(shown[i]).count, i == 13 ? 1 : 2) << shapes[i].what;
    }
    for (const char* renderer : {static_cast<const char*>(nullptr), "software"})
        for (double scale : {1.0, 1.5, 2.0, 3.0, 0.7, 2.5}) {
            if (!renderer && scale == 1.0) continue;
            const std::vector<Frame> frames = draw(renderer, scale);
            for (size_t i = 0; i < shapes.size(); ++i) {
                const Frame& f = frames[i];
                ASSERT_EQ(f.w, static_cast<int>(40 * scale));
                int wrong = 0, first_x = -1, first_y = -1;
                for (int y = 0; y < f.h; ++y)
                    for (int x = 0; x < f.w; ++x) {
                        const int lx = static_cast<int>((x + 0.5) / scale), ly = static_cast<int>((y + 0.5) / scale);
                        if (f.at(x, y) == shown[i].at(lx, ly)) continue;
                        if (wrong++ == 0) first_x = x, first_y = y;
                    }
                EXPECT_EQ(wrong, 0) << shapes[i].what << " on the " << (renderer ? renderer : "default")
                                    << " renderer at scale " << scale << ", first at window pixel (" << first_x
                                    << ", " << first_y << ")";
            }
        }
}

}  // namespace
}  // namespace zvb::test
