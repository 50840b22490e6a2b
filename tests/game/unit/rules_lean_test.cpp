// The lean: torque, the armed check and the quarter turn with its animation, the
// cooldown, and settling.
#include <cmath>

#include "rules_fixture.h"

namespace veer_test {
namespace {

using Picture = std::vector<std::string>;

// A 15 x 10 board with the given column filled from the bottom by `values`, top first.
Picture column_from_bottom(int col, const std::string& values) {
    Picture b(15, "..........");
    for (size_t i = 0; i < values.size(); i++) b[15 - values.size() + i][col] = values[i];
    return b;
}

Picture with_bottom(Picture b, const std::string& bottom) {
    b.back() = bottom;
    return b;
}

TEST_F(RulesTest, TorqueSumsSignedDistancesFromTheMiddleAndHeavyBlocksCountTwice) {
    struct Case {
        const char* what;
        Picture board;
        double torque;
    } cases[] = {
        {"empty", Picture(15, ".........."), 0},
        {"one block in column 9", column_from_bottom(9, "1"), 4.5},
        {"a heavy block in column 9", column_from_bottom(9, "b"), 9},
        {"one block in column 0", column_from_bottom(0, "7"), -4.5},
        {"rows do not matter", column_from_bottom(9, "1..."), 4.5},
        {"nine blocks in column 9", column_from_bottom(9, "123456789"), 40.5},
        {"a board 15 wide", with_bottom(Picture(10, "..............."), "..............1"), 7},
        {"heavy blocks on both sides", with_bottom(Picture(15, ".........."), "1b.......b"), -4.5 - 7 + 9},
    };
    for (const Case& c : cases) {
        set_board(c.board);
        EXPECT_EQ(board_torque(), c.torque) << c.what;
    }
}

TEST_F(RulesTest, AnArmedBoardPastTheLimitTurnsTowardTheHeavySide) {
    REQUIRE_SCREEN();
    struct Case {
        const char* what;
        Picture before;
        std::string bottom_after;  // row 9 of the 10 x 15 board; the rest stays empty
    } cases[] = {
        // Clockwise: the old right column becomes the bottom row, read from the old bottom.
        {"right", column_from_bottom(9, "123456789"), "987654321......"},
        // Anticlockwise: the old left column becomes the bottom row, read from the old top.
        {"left", column_from_bottom(0, "123456789"), "......123456789"},
    };
    for (const Case& c : cases) {
        set_board(c.before);
        lean_armed = 1;
        shake = banner = 0;
        seed(1);
        const double draw = draws_after_seed(1, 1)[0];
        resolve_lean();
        Picture expected(10, "...............");
        expected[9] = c.bottom_after;
        EXPECT_EQ(rows, 10) << c.what;
        EXPECT_EQ(cols, 15) << c.what;
        EXPECT_EQ(board_picture(), expected) << c.what;
        EXPECT_EQ(lean_armed, 0) << c.what;
        EXPECT_EQ(cooldown, static_cast<int64_t>(draw * 4) + 2) << c.what;
        EXPECT_EQ(shake, 16) << c.what;
        EXPECT_EQ(banner, 18) << c.what;
        EXPECT_EQ(lines, 0) << c.what;
    }
}

TEST_F(RulesTest, TorqueOfExactlyTheLimitDoesNotTurn) {
    Picture b = column_from_bottom(9, "11111111");  // 36
    b[6][8] = '1';                                   // 3.5
    b[14][5] = '1';                                  // 0.5
    set_board(b);
    ASSERT_EQ(board_torque(), 40);
    resolve_lean();
    EXPECT_EQ(board_picture(), b);
    EXPECT_EQ(lean_armed, 1);
    EXPECT_TRUE(log().empty());
}

TEST_F(RulesTest, ATurnSettlesTheBlocksAndClearsRowsThatAreFullThen) {
    REQUIRE_SCREEN();
    // A full right column turns into a full bottom row; the block at (0, 0) lands above it.
    Picture b = column_from_bottom(9, "111111111111111");
    b[0][0] = '3';
    b[7][3] = '5';
    set_board(b);
    resolve_lean();
    Picture expected(10, "...............");
    expected[9] = "..............3";  // old (0, 0), settled onto the floor once the full row went
    expected[9][7] = '5';             // old (7, 3): column 14 - 7
    EXPECT_EQ(board_picture(), expected);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(lock_cleared, 1);
    EXPECT_EQ(score, 100);
}

TEST_F(RulesTest, CooldownCountsDownAndTheLockThatReArmsNeverTurns) {
    const Picture heavy = column_from_bottom(9, "111111111");
    set_board(heavy);
    lean_armed = 0;
    cooldown = 3;
    const int64_t after[] = {2, 1, 0};
    const uint8_t armed[] = {0, 0, 1};
    for (int i = 0; i < 3; i++) {
        resolve_lean();
        EXPECT_EQ(cooldown, after[i]) << "lock " << i + 1;
        EXPECT_EQ(lean_armed, armed[i]) << "lock " << i + 1;
        EXPECT_EQ(rows, 15) << "lock " << i + 1;
    }
    EXPECT_TRUE(log().empty());
}

TEST_F(RulesTest, AnExactOneFromTheGeneratorGivesACooldownOfSix) {
    REQUIRE_SCREEN();
    set_board(column_from_bottom(9, "111111111"));
    seed(find_seed(1, [](const std::vector<double>& d) { return is_one(d[0]); }));
    resolve_lean();
    EXPECT_EQ(cooldown, 6);
}

TEST_F(RulesTest, TurnAnimationDrawsEightGrowingFramesOfTheBlocksOnly) {
    REQUIRE_SCREEN();
    Picture b(15, "..........");
    b[0][0] = '6';
    set_board(b);
    animate_turn(1);
    ASSERT_EQ(calls_named("SCREENFLIP").size(), 8u);
    ASSERT_EQ(calls_named("CLS").size(), 8u);
    std::vector<LoggedCall> rects = calls_named("RECT");
    ASSERT_EQ(rects.size(), 16u);  // the backdrop and the one block, per frame
    EXPECT_EQ(rects[0].numbers, (std::vector<double>{0, 0, 660, 800, 1}));
    // The block grows from 35 pixels (scale 1.035) to 40 (scale 1.18).
    EXPECT_EQ(rects[1].numbers[2], 35);
    EXPECT_EQ(rects[15].numbers[2], 40);
    EXPECT_EQ(rects[15].numbers[3], 40);
    // A quarter turn clockwise about (330, 350): the top-left cell ends at the top right.
    EXPECT_EQ(rects[15].numbers[0], 330 + 297 - 21);
    EXPECT_EQ(rects[15].numbers[1], 350 - 191 - 21);
    EXPECT_EQ(rects[15].kinds, (std::vector<int32_t>{1, 1, 0, 0, 0}));
    std::vector<LoggedCall> colours = calls_named("DRAWCOLOR");
    ASSERT_EQ(colours.size(), 16u);
    EXPECT_EQ(colours[0].numbers, (std::vector<double>{12, 26, 44}));
    EXPECT_EQ(colours[1].numbers, (std::vector<double>{200, 110, 210}));
    EXPECT_EQ(colours[1].kinds, (std::vector<int32_t>{1, 1, 1}));
    // The board itself is left as it was.
    EXPECT_EQ(board_picture(), b);
}

TEST_F(RulesTest, SettlingDropsEveryBlockToTheBottomOfItsColumnInOrder) {
    set_board({"1.........", "......7...", "2..3......", "......b...", "..........", "...4......", "........5.",
               "..........", "..........", "..........", "..........", "..........", "..........", "..........",
               "6........."});
    settle_columns();
    Picture expected(15, "..........");
    expected[12] = "1.........";
    expected[13] = "2..3..7...";
    expected[14] = "6..4..b.5.";
    EXPECT_EQ(board_picture(), expected);
}

}  // namespace
}  // namespace veer_test
