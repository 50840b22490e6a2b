// Special blocks, pickups, line clears with their flash, points, level, combo and the
// floating texts. Locks that clear rows draw the flash, so those tests open the window.
#include "rules_fixture.h"

namespace veer_test {
namespace {

using Picture = std::vector<std::string>;

Picture board_with(std::initializer_list<std::pair<int, const char*>> lines, int n_rows = 15) {
    Picture b(n_rows, "..........");
    for (const auto& [row, text] : lines) b[row] = text;
    return b;
}

TEST_F(RulesTest, SpecialBlocksChangeTheBoardScoreAndThenSettle) {
    struct Case {
        const char* what;
        Picture before;
        int64_t type, r, c;
        Picture after;
        int64_t points;  // of the whole lock, balance included
        int64_t shake, banner;
    } cases[] = {
        {"bomb in a corner clears the four cells of its square on the board",
         board_with({{11, "5........."}, {12, ".3........"}, {13, "11........"}, {14, ".1........"}}), 8, 14, 0,
         board_with({{14, "53........"}}), 150 + 20, 18, 14},
        {"line block clears its row and its column, the rest settles",
         board_with({{12, "2........."}, {13, "3......4.."}, {14, "11116.1111"}}), 9, 13, 4,
         board_with({{13, "2........."}, {14, "1111..1111"}}), 250 + 20, 16, 14},
        {"bonus block disappears and lets hanging blocks fall",
         board_with({{11, "..3......."}, {14, "11.1111..."}}), 10, 14, 8, board_with({{14, "1131111..."}}),
         500 + 20, 0, 0},
    };
    for (const Case& c : cases) {
        set_board(c.before);
        score = 0;
        shake = banner = 0;
        lock_single(c.type, c.r, c.c);
        EXPECT_EQ(board_picture(), c.after) << c.what;
        EXPECT_EQ(score, c.points) << c.what;
        EXPECT_EQ(shake, c.shake) << c.what;
        EXPECT_EQ(banner, c.banner) << c.what;
        EXPECT_EQ(lines, 0) << c.what;
        // The effect's floating text stands at the special cell's corner.
        EXPECT_EQ(array_number(float_x, 0), board_left + c.c * 36) << c.what;
        EXPECT_EQ(array_number(float_y, 0), board_top + c.r * 36) << c.what;
        EXPECT_EQ(array_number(float_value, 0), c.points - 20) << c.what;
        EXPECT_EQ(array_number(float_life, 0), 55) << c.what;
        for (int64_t k = 0; k < MAX_FLOATS; k++) narray_set(float_life, k, num_bits(0));
    }
}

TEST_F(RulesTest, RowFillFillsTheGapsAndTheSameLockRemovesTheRow) {
    REQUIRE_SCREEN();
    set_board(board_with({{14, "1.11.11.1."}}));
    lock_single(12, 14, 9);
    EXPECT_EQ(board_picture(), board_with({}));
    // 10 for the block, 100 for its effect, 100 for the row, 20 for the empty board's balance.
    EXPECT_EQ(score, 230);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(combo, 1);
    EXPECT_EQ(banner, 14);
}

TEST_F(RulesTest, RowFillOverAHoleLetsItsColumnFallAndTheRowStays) {
    REQUIRE_SCREEN();
    set_board(board_with({{13, "1.11.1111."}, {14, "11111.1111"}}));
    lock_single(12, 13, 9);
    // Settling moved column 5 down: the lower row is full and goes, the filled row stays.
    EXPECT_EQ(board_picture(), board_with({{14, "14114.111c"}}));
    EXPECT_EQ(score, 10 + 100 + 100 + 20);
    EXPECT_EQ(lines, 1);
}

TEST_F(RulesTest, AnyOtherSpecialTypeOnlySettlesAndClears) {
    set_board(board_with({{10, "...7......"}, {14, "1........."}}));
    special_effect(11, 10, 3);
    EXPECT_EQ(board_picture(), board_with({{14, "1..7......"}}));
    EXPECT_EQ(score, 0);
}

TEST_F(RulesTest, LineClearFlashesRemovesFullRowsAndMovesTheRestDown) {
    REQUIRE_SCREEN();
    set_board(board_with({{11, "2........."}, {12, "1234567123"}, {13, "3.3......."}, {14, "7654321765"}}));
    lines = 8;
    clear_lines();
    // Each row above a removed row moves down by the rows removed below it.
    EXPECT_EQ(board_picture(), board_with({{13, "2........."}, {14, "3.3......."}}));
    EXPECT_EQ(lines, 10);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(lock_cleared, 2);
    EXPECT_EQ(score, 400);
    // The floating text stands in the middle of the board, 16 pixels to the left.
    EXPECT_EQ(array_number(float_x, 0), 10 * 36 * 0.5 + board_left - 16);
    EXPECT_EQ(array_number(float_y, 0), 15 * 36 * 0.5 + board_top);
    EXPECT_EQ(array_number(float_value, 0), 400);

    // The flash: four frames of white bars over both rows, heights 36, 2, -32, -66.
    std::vector<LoggedCall> rects = calls_named("RECT");
    ASSERT_EQ(rects.size(), 8u);
    const double heights[] = {36, 2, -32, -66};
    for (int f = 0; f < 4; f++) {
        for (int i = 0; i < 2; i++) {
            const LoggedCall& rect = rects[f * 2 + i];
            const double row = i == 0 ? 12 : 14;
            EXPECT_EQ(rect.numbers, (std::vector<double>{board_left, board_top + row * 36 + 17 * f, 360,
                                                         heights[f], 1}))
                << "frame " << f << " row " << row;
            EXPECT_EQ(rect.kinds, (std::vector<int32_t>{1, 1, 0, 0, 0}));
        }
    }
    EXPECT_EQ(calls_named("SCREENFLIP").size(), 4u);
    for (const LoggedCall& colour : calls_named("DRAWCOLOR"))
        EXPECT_EQ(colour.numbers, (std::vector<double>{255, 255, 255}));
}

TEST_F(RulesTest, AFailingDrawingCallEndsTheLockWhereItHappens) {
    close_screen();
    set_board(board_with({{13, "2........."}, {14, ".111111111"}}));
    lock_single(1, 14, 0);
    EXPECT_STREQ(pending_error_message(), "RECT: no screen (call SCREEN first)");
    EXPECT_EQ(pending_error(), 1);
    // The block is merged and scored; the flash's first bar failed, so the row stays,
    // and no balance bonus, no combo and no new piece follow.
    EXPECT_EQ(board_picture(), board_with({{13, "2........."}, {14, "1111111111"}}));
    EXPECT_EQ(score, 10);
    EXPECT_EQ(combo, 0);
    EXPECT_EQ(piece_type, 1);
    EXPECT_EQ(calls_named("RECT").size(), 1u);
    EXPECT_TRUE(calls_named("SCREENFLIP").empty());
}

TEST_F(RulesTest, LineClearPointsGrowWithTheSquareOfTheRows) {
    REQUIRE_SCREEN();
    const int64_t expected[] = {100, 400, 900, 1600};
    for (int n = 1; n <= 4; n++) {
        Picture b(15, "..........");
        for (int r = 15 - n; r < 15; r++) b[r] = "1111111111";
        set_board(b);
        score = 0;
        clear_lines();
        EXPECT_EQ(score, expected[n - 1]) << n << " rows";
        EXPECT_EQ(board_picture(), Picture(15, "..........")) << n << " rows";
    }
}

TEST_F(RulesTest, LineClearWithoutFullRowsDrawsNothingAndKeepsTheBoard) {
    const Picture b = board_with({{13, "123456789."}, {14, ".987654321"}});
    set_board(b);
    clear_lines();
    EXPECT_EQ(board_picture(), b);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(lock_cleared, 0);
    EXPECT_TRUE(log().empty());
}

TEST_F(RulesTest, ComboPaysFromTheSecondClearingLockInARow) {
    REQUIRE_SCREEN();
    // Each lock fills row 14 with a single I-valued block: 10 + 100 + 20 (balance) + the combo bonus.
    const int64_t bonus[] = {0, 75, 150};
    for (int i = 0; i < 3; i++) {
        set_board(board_with({{14, ".111111111"}}));
        score = 0;
        lock_single(1, 14, 0);
        EXPECT_EQ(combo, i + 1);
        EXPECT_EQ(score, 130 + bonus[i]) << "lock " << i + 1;
    }
    EXPECT_EQ(combo_shown, 3);
    EXPECT_EQ(combo_timer, 45);
    EXPECT_EQ(pulse_frames, 16);
    EXPECT_EQ(pulse_x, board_x + 270);
    EXPECT_EQ(pulse_y, board_y + 270);
    set_board(Picture(15, ".........."));
    score = 0;
    lock_single(1, 14, 0);
    EXPECT_EQ(combo, 0);
    EXPECT_EQ(score, 10 + 20);
}

TEST_F(RulesTest, BalanceBonusNeedsTheTorqueStrictlyBelowEighteen) {
    struct Case {
        Picture board;
        int64_t c;
        int64_t points;
    } cases[] = {
        {board_with({{12, ".........1"}, {13, ".........1"}, {14, "........11"}}), 5, 10 + 20},  // 17.5
        {board_with({{12, ".........1"}, {13, ".........1"}, {14, ".....1..11"}}), 5, 10},       // 18
        {board_with({{12, "1........."}, {13, "1........."}, {14, "11........"}}), 4, 10 + 20},  // -17.5
    };
    for (const Case& c : cases) {
        set_board(c.board);
        score = 0;
        lock_single(1, 13, c.c);
        EXPECT_EQ(score, c.points) << c.c;
    }
}

TEST_F(RulesTest, PickupsLandOnlyOnEmptyCellsOfTheBoard) {
    // Draws that give row INT(d0 * 7.5) + 2 = 5 and column INT(d1 * 10) = 3.
    const uint32_t at_5_3 = find_seed(2, [](const std::vector<double>& d) {
        return d[0] >= 0.4 && d[0] < 0.5 && d[1] >= 0.3 && d[1] < 0.4;
    });
    // The column draw is exactly 1: column 10, one past the last.
    const uint32_t off_board = find_seed(2, [](const std::vector<double>& d) { return is_one(d[1]); });

    seed(at_5_3);
    spawn_pickups();
    EXPECT_EQ(array_number(pickup_active, 0), 1);
    EXPECT_EQ(array_number(pickup_row, 0), 5);
    EXPECT_EQ(array_number(pickup_col, 0), 3);

    seed(at_5_3);
    spawn_pickups();  // the next free slot
    EXPECT_EQ(array_number(pickup_active, 1), 1);
    EXPECT_EQ(array_number(pickup_row, 1), 5);

    auto active = [] {
        int n = 0;
        for (int64_t k = 0; k < MAX_PICKUPS; k++) n += narray_get_number(pickup_active, k) != 0;
        return n;
    };
    seed(off_board);
    spawn_pickups();
    EXPECT_EQ(active(), 2) << "a cell off the board is not empty";

    set_board(board_with({{5, "...4......"}}));
    seed(at_5_3);
    spawn_pickups();
    EXPECT_EQ(active(), 2) << "a cell with a block";

    set_board(Picture(15, ".........."));
    for (int64_t k = 0; k < MAX_PICKUPS; k++) narray_set(pickup_active, k, num_bits(1));
    seed(at_5_3);
    spawn_pickups();
    for (int64_t k = 2; k < MAX_PICKUPS; k++) EXPECT_EQ(array_number(pickup_row, k), 0) << "all slots taken";
}

TEST_F(RulesTest, PickupsUnderTheFallingPieceAreCollected) {
    const double slots[][2] = {{5, 4}, {9, 9}};
    for (int k = 0; k < 2; k++) {
        narray_set(pickup_row, k, num_bits(slots[k][0]));
        narray_set(pickup_col, k, num_bits(slots[k][1]));
        narray_set(pickup_active, k, num_bits(1));
    }
    set_piece({"#...", "###."}, 2, 3, 4);  // covers (4, 3), (5, 3), (5, 4) and (5, 5)
    collect_pickups();
    EXPECT_EQ(array_number(pickup_active, 0), 0);
    EXPECT_EQ(array_number(pickup_active, 1), 1);
    EXPECT_EQ(score, 250);
    EXPECT_EQ(array_number(float_x, 0), board_left + 4 * 36);
    EXPECT_EQ(array_number(float_y, 0), board_top + 5 * 36);
    EXPECT_EQ(array_number(float_value, 0), 250);
    collect_pickups();
    EXPECT_EQ(score, 250);
}

TEST_F(RulesTest, FloatingTextsTakeTheFirstFreeSlotAndTheSeventeenthIsDropped) {
    for (int i = 1; i <= 17; i++) fx_add_float_text(i, 2 * i, 10 * i);
    for (int64_t k = 0; k < MAX_FLOATS; k++) {
        EXPECT_EQ(array_number(float_x, k), k + 1);
        EXPECT_EQ(array_number(float_y, k), 2 * (k + 1));
        EXPECT_EQ(array_number(float_value, k), 10 * (k + 1));
        EXPECT_EQ(array_number(float_life, k), 55);
    }
    narray_set(float_life, 6, num_bits(-1.0));
    fx_add_float_text(7, 7, 7);
    EXPECT_EQ(array_number(float_value, 6), 7);
    EXPECT_EQ(array_number(float_life, 6), 55);
}

}  // namespace
}  // namespace veer_test
