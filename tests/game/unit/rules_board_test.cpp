// The board and its pieces: choosing and spawning, the collision test, rotation with
// side kicks, the landing row, the hard drop, merging and the end of a lock.
#include "rules_fixture.h"

namespace veer_test {
namespace {

using Picture = std::vector<std::string>;

// An empty 4x4 matrix picture. rows4 overlays the given rows from the top, so a two-row picture
// becomes a full 4x4 shape with empty rows below.
const Picture kEmpty4 = {"....", "....", "....", "...."};
Picture rows4(const Picture& top) {
    Picture p = kEmpty4;
    for (size_t i = 0; i < top.size(); i++) p[i] = top[i];
    return p;
}

TEST_F(RulesTest, NextPieceFollowsTheDrawsAndKeepsThePreviewOnAnExactOne) {
    struct Case {
        const char* what;
        // Predicate over a seed's first two random draws; find_seed searches for a seed whose
        // draws satisfy it.
        bool (*draws)(const std::vector<double>&);
        int64_t type;
        Picture shape;
    } cases[] = {
        {"bomb", [](const std::vector<double>& d) { return d[0] < 0.15 && d[1] < 0.25; }, 8, rows4({"....", ".#.."})},
        {"line", [](const std::vector<double>& d) { return d[0] < 0.15 && d[1] >= 0.25 && d[1] < 0.47; }, 9,
         rows4({"....", ".#.."})},
        {"bonus", [](const std::vector<double>& d) { return d[0] < 0.15 && d[1] >= 0.47 && d[1] < 0.6; }, 10,
         rows4({"....", ".#.."})},
        {"heavy", [](const std::vector<double>& d) { return d[0] < 0.15 && d[1] >= 0.6 && d[1] < 0.8; }, 11,
         rows4({"....", ".#.."})},
        {"row fill", [](const std::vector<double>& d) { return d[0] < 0.15 && d[1] >= 0.8; }, 12,
         rows4({"....", ".#.."})},
        {"I", [](const std::vector<double>& d) { return d[0] >= 0.15 && d[1] * 7 < 1; }, 1, rows4({"....", "####"})},
        {"J", [](const std::vector<double>& d) { return d[0] >= 0.15 && d[1] * 7 >= 1 && d[1] * 7 < 2; }, 2,
         rows4({"#...", "###."})},
        {"L", [](const std::vector<double>& d) { return d[0] >= 0.15 && d[1] * 7 >= 2 && d[1] * 7 < 3; }, 3,
         rows4({"..#.", "###."})},
        {"O", [](const std::vector<double>& d) { return d[0] >= 0.15 && d[1] * 7 >= 3 && d[1] * 7 < 4; }, 4,
         rows4({".##.", ".##."})},
        {"S", [](const std::vector<double>& d) { return d[0] >= 0.15 && d[1] * 7 >= 4 && d[1] * 7 < 5; }, 5,
         rows4({".##.", "##.."})},
        {"T", [](const std::vector<double>& d) { return d[0] >= 0.15 && d[1] * 7 >= 5 && d[1] * 7 < 6; }, 6,
         rows4({".#..", "###."})},
        {"Z", [](const std::vector<double>& d) { return d[0] >= 0.15 && d[1] * 7 >= 6 && d[1] < 1; }, 7,
         rows4({"##..", ".##."})},
        // k would be 7: nothing is assigned, the preview (an O) stays.
        {"exact one", [](const std::vector<double>& d) { return d[0] >= 0.15 && is_one(d[1]); }, 4,
         rows4({".##.", ".##."})},
    };
    for (const Case& c : cases) {
        // A first draw below 0.15 chooses a one-cell special, whose type comes from bands of the
        // second draw. Otherwise the second draw times 7 picks types 1 to 7 in order, so a draw of
        // 0.5 gives 3.5 and therefore an O, type 4.
        seed(find_seed(2, c.draws));
        // The preview is reset to an O before each pick, which is what the exact-one case expects
        // to remain.
        set_next({".##", ".##"}, 4);
        pick_next_piece();
        EXPECT_EQ(next_type, c.type) << c.what;
        EXPECT_EQ(shape_picture(next_piece), c.shape) << c.what;
    }
    // Even the exact-one draw, which assigns nothing, raises no error.
    EXPECT_EQ(pending_error(), 0);
}

TEST_F(RulesTest, NewGameSpawnsTheFirstChoiceAtColumnThreeAndPreviewsTheSecond) {
    score = 99;
    lean_armed = 0;
    set_board(std::vector<std::string>(10, "..............."));
    uint32_t s = find_seed(4, [](const std::vector<double>& d) {
        return d[0] >= 0.15 && d[1] * 7 < 1 && d[2] >= 0.15 && d[3] * 7 >= 6 && d[3] < 1;  // an I, then a Z
    });
    seed(s);
    // new_game rebuilds an empty board of 15 rows and 10 columns whatever size was set before,
    // zeroes the score and sets lean_armed to 1.
    new_game();
    EXPECT_EQ(rows, 15);
    EXPECT_EQ(cols, 10);
    EXPECT_EQ(board_picture(), std::vector<std::string>(15, ".........."));
    EXPECT_EQ(score, 0);
    EXPECT_EQ(lean_armed, 1);
    EXPECT_EQ(piece_type, 1);
    EXPECT_EQ(piece_x, 3);
    EXPECT_EQ(piece_y, 0);
    EXPECT_EQ(next_type, 7);
    // The I lies in row 1 of its matrix: on the board, row 1, columns 3 to 6.
    merge_piece();
    EXPECT_EQ(board_picture()[1], "...1111...");
    EXPECT_EQ(board_picture()[0], "..........");
}

TEST_F(RulesTest, OnABoardFifteenWideTheNextPieceSpawnsAtColumnFive) {
    // A board of 10 rows and 15 columns, the reverse of the shape that new_game builds.
    set_board(std::vector<std::string>(10, "..............."));
    spawn_piece();
    // The spawn column depends on the board width: 5 here, against 3 on the ten-wide board in the
    // test above.
    EXPECT_EQ(piece_x, 5);
    EXPECT_EQ(piece_y, 0);
    EXPECT_EQ(piece_type, 4);
    EXPECT_EQ(shape_picture(piece), rows4({".##.", ".##."}));
}

TEST_F(RulesTest, CollisionMeetsWallsFloorAndBlocksButNotTheSpaceAboveTheBoard) {
    Picture b(15, "..........");
    // The only block on the board is at row 14, column 5.
    b[14] = ".....1....";
    set_board(b);
    NativeArray* j = shape({"#...", "###."});
    NativeArray* dot = shape({"#..."});
    NativeArray* bar = shape({".#..", ".#..", ".#..", ".#.."});  // empty matrix columns may hang outside
    struct Case {
        const char* what;
        NativeArray* p;
        double x, y;
        double hit;
    } cases[] = {
        {"free", j, 3, 0, 0},          {"left wall", j, -1, 0, 1},     {"at the right wall", j, 7, 0, 0},
        {"right wall", j, 8, 0, 1},    {"on the floor", j, 0, 13, 0},  {"below the floor", j, 0, 14, 1},
        {"on a block", j, 3, 12, 0},   {"into a block", j, 4, 13, 1},  {"half above", j, 3, -1, 0},
        {"above, in a wall", dot, -1, -1, 1}, {"far above", dot, 0, -5, 0}, {"bar hanging left", bar, -1, 5, 0},
        {"bar too far left", bar, -2, 5, 1},  {"bar hanging right", bar, 8, 5, 0},
    };
    // Only filled matrix cells are checked, and cells above row 0 collide only with the side
    // walls. The J fills matrix rows 0 and 1 over columns 0 to 2. At x = 8 its third column
    // reaches column 10, past the wall, and at x = 4, y = 13 its bottom row covers the block at
    // row 14, column 5.
    for (const Case& c : cases) EXPECT_EQ(piece_collides(c.p, c.x, c.y), c.hit) << c.what;
    // Shapes from the fixture's shape helper are freed with true, which releases their rows.
    narray_free(j, true);
    narray_free(dot, true);
    narray_free(bar, true);
}

TEST_F(RulesTest, RotationTurnsAQuarterAndKicksOneColumnAtMost) {
    const Picture flat_i = rows4({"....", "####"});
    const Picture tall_i = {".#..", ".#..", ".#..", ".#.."};
    const Picture low_i = rows4({"....", "....", "####"});
    struct Case {
        const char* what;
        Picture before;
        int64_t x;
        Picture after;
        int64_t x_after;
    } cases[] = {
        {"flat I stands up in column 1", flat_i, 3, tall_i, 3},
        {"standing I lies down in row 2", tall_i, 3, low_i, 3},
        {"next to the last column: kicked left", tall_i, 7, low_i, 6},
        {"at the left wall: kicked right", tall_i, -1, low_i, 0},
        {"in the last column: stays", tall_i, 8, tall_i, 8},
        {"O moves within its matrix", rows4({".##.", ".##."}), 3, rows4({"....", "##..", "##.."}), 3},
        {"T", rows4({".#..", "###."}), 3, {"....", ".#..", "##..", ".#.."}, 3},
    };
    for (const Case& c : cases) {
        set_piece(c.before, 1, c.x, 5);
        // Rotation moves the cell at row r, column c to row 3 - c, column r; for the T, cell (1,2)
        // goes to (1,1) and cell (1,0) goes to (3,1). If the turned shape collides, rotation tries
        // one column left or right, never two, and otherwise keeps the old shape.
        rotate_piece();
        EXPECT_EQ(shape_picture(piece), c.after) << c.what;
        EXPECT_EQ(piece_x, c.x_after) << c.what;
        // Rotation never moves the piece vertically.
        EXPECT_EQ(piece_y, 5) << c.what;
    }
}

TEST_F(RulesTest, RotationBlockedOnBothSidesChangesNothing) {
    Picture b(15, "..........");
    for (int r = 5; r < 10; r++) b[r] = "11...11111";
    set_board(b);
    set_piece({".#..", ".#..", ".#..", ".#.."}, 1, 2, 5);  // standing in column 3
    rotate_piece();
    EXPECT_EQ(shape_picture(piece), Picture({".#..", ".#..", ".#..", ".#.."}));
    EXPECT_EQ(piece_x, 2);
}

TEST_F(RulesTest, LandingRowIsWhereThePieceComesToRest) {
    Picture b(15, "..........");
    b[14] = "....1.....";
    set_board(b);
    set_piece({"#...", "###."}, 2, 0, 0);
    // At x = 0 nothing lies below, so the J's bottom row rests on the floor with the matrix at row
    // 13.
    EXPECT_EQ(landing_row(), 13);
    piece_x = 3;
    // At x = 3 the bottom row covers column 4, which is blocked in row 14, so the piece stops one
    // row higher.
    EXPECT_EQ(landing_row(), 12);
    piece_y = 12;
    EXPECT_EQ(landing_row(), 12);  // already resting
}

TEST_F(RulesTest, HardDropLocksWhereThePieceLandsAndEarnsNothingForTheDistance) {
    set_piece({"#...", "###."}, 2, 3, 0);
    // The drop ends in a lock, which merges the piece, scores it and spawns the next piece.
    hard_drop();
    Picture expected(15, "..........");
    expected[13] = "...2......";
    expected[14] = "...222....";
    EXPECT_EQ(board_picture(), expected);
    // 15 for the J and 20 for the balance (torque -3), nothing for 13 rows of drop.
    EXPECT_EQ(score, 35);
    EXPECT_EQ(piece_y, 0);  // the next piece
    EXPECT_EQ(piece_type, 4);
    // One trail per cell, from where the cell started to where it landed 13 rows lower.
    const double cells[][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 2}};
    for (int k = 0; k < 4; k++) {
        const double i = cells[k][0], j = cells[k][1];
        EXPECT_GT(array_number(trail_life, k), 0) << k;
        // Trails run down the centre of each cell's column at 36 pixels per cell. Cell (1,2) gives
        // x = board_left + 5 * 36 + 18 = board_left + 198, starting at board_top + 36 and ending
        // at board_top + 14 * 36.
        EXPECT_EQ(array_number(trail_x, k), board_left + (3 + j) * 36 + 18) << k;
        EXPECT_EQ(array_number(trail_y0, k), board_top + i * 36) << k;
        EXPECT_EQ(array_number(trail_y1, k), board_top + (13 + i) * 36) << k;
    }
    // Only four trail slots are used; the fifth stays at zero life.
    EXPECT_EQ(array_number(trail_life, 4), 0);
}

TEST_F(RulesTest, MergeWritesOnlyCellsOnTheBoardAndRecordsSpecialsThere) {
    struct Case {
        const char* what;
        Picture shape;
        int64_t type, x, y;
        const char* row;  // the board row the cells would be in
        int64_t row_index;
        int64_t special, special_r, special_c;
    } cases[] = {
        {"bomb on the board", rows4({"....", ".#.."}), 8, 3, 5, "....8.....", 6, 8, 6, 4},
        {"line block off the left edge", rows4({"....", ".#.."}), 9, -2, 5, "..........", 6, 0, 0, 0},
        {"heavy block is not a special", rows4({"....", ".#.."}), 11, 8, 13, ".........b", 14, 0, 0, 0},
        {"row fill in the last column", rows4({"....", ".#.."}), 12, 8, 13, ".........c", 14, 12, 14, 9},
        {"cells above the top are dropped", rows4({"#...", "###."}), 2, 0, -1, "222.......", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        set_board(std::vector<std::string>(15, ".........."));
        // The specials are cleared before each case so that no earlier case leaves a record
        // behind.
        special_type = special_row = special_col = 0;
        set_piece(c.shape, c.type, c.x, c.y);
        // Cells outside the board's columns or above row 0 are skipped. A bomb or row fill that
        // lands on the board records its type, row and column; the heavy block never records one,
        // and the line block that falls off the edge records nothing. The board pictures show type
        // 11 as b and type 12 as c.
        merge_piece();
        Picture expected(15, "..........");
        expected[c.row_index] = c.row;
        EXPECT_EQ(board_picture(), expected) << c.what;
        EXPECT_EQ(special_type, c.special) << c.what;
        EXPECT_EQ(special_row, c.special_r) << c.what;
        EXPECT_EQ(special_col, c.special_c) << c.what;
    }
}

TEST_F(RulesTest, PointsColoursAndGlyphsByType) {
    struct Case {
        double type;
        double points;
        double r, g, b;
        const char* glyph;
    } cases[] = {
        {1, 10, 90, 210, 230, ""},   {2, 15, 80, 120, 230, ""},  {3, 15, 235, 150, 60, ""},
        {4, 5, 235, 205, 70, ""},    {5, 20, 110, 200, 95, ""},  {6, 25, 200, 110, 210, ""},
        {7, 20, 220, 90, 90, ""},    {8, 0, 240, 110, 60, "B"},  {9, 0, 120, 230, 245, "L"},
        {10, 0, 245, 215, 80, "$"},  {11, 10, 110, 120, 140, "A"}, {12, 10, 245, 200, 250, "*"},
        {0, 10, 200, 200, 200, ""},  {13, 10, 200, 200, 200, ""}, {4.5, 10, 200, 200, 200, ""},
    };
    for (const Case& c : cases) {
        // Types 1 to 7 are the regular pieces and 8 to 12 the one-cell blocks. Any other type,
        // including 0, 13 and the non-whole 4.5, falls back to 10 points, grey and no glyph.
        EXPECT_EQ(piece_points(c.type), c.points) << c.type;
        NativeArray* colour = block_color(c.type);
        ASSERT_EQ(narray_len(colour), 3);
        EXPECT_EQ(array_number(colour, 0), c.r) << c.type;
        EXPECT_EQ(array_number(colour, 1), c.g) << c.type;
        EXPECT_EQ(array_number(colour, 2), c.b) << c.type;
        // The colour array and the glyph string belong to the caller and are freed here.
        narray_free(colour, false);
        char* glyph = block_glyph(c.type);
        EXPECT_STREQ(glyph, c.glyph) << c.type;
        free(glyph);
    }
}

TEST_F(RulesTest, HeavyBlockScoresTenAndHasNoEffect) {
    set_piece(rows4({"....", ".#.."}), 11, -1, 13);
    // The block lands at column 0 of the bottom row, scores like a regular piece and starts no
    // shake.
    lock_piece();
    EXPECT_EQ(board_picture()[14], "b.........");
    EXPECT_EQ(special_type, 0);
    EXPECT_EQ(score, 10 + 20);  // torque -9: balanced
    EXPECT_EQ(shake, 0);
}

TEST_F(RulesTest, ANewPieceThatOverlapsTheStackEndsTheGame) {
    Picture b(15, "..........");
    b[1] = "....5.....";
    set_board(b);
    set_piece({"#...", "###."}, 2, 0, 13);
    // The J locks at the bottom, then the O spawned at column 3 fills columns 4 and 5 of rows 0
    // and 1, so game_over is set instead of a merge.
    lock_piece();
    EXPECT_EQ(game_over, 1);
    EXPECT_EQ(piece_type, 4);  // the O spawned at column 3 meets the block in row 1
    EXPECT_EQ(board_picture()[1], "....5.....");  // and is not merged
}

}  // namespace
}  // namespace veer_test
