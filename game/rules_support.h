// What the rule procedures (board, specials, lean) share: reading and writing board and
// shape cells, array literals and copies, the RND draw and the frame scope of a pass. Board cells are read as numbers (an inner array or a missing row reads 0).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "prelude/prelude.h"
#include "state.h"

// A runtime frame scope around one pass of a search loop (none without a context).
inline int64_t pass_begin() { return ctx ? zvrt_frame_begin(ctx) : 0; }
inline void pass_end(int64_t mark) {
    if (ctx) zvrt_frame_end(ctx, mark);
}

// Element i of an array of arrays (null when it is not there).
inline NativeArray* inner_row(const NativeArray* a, int64_t i) { return bits_array(narray_get(a, i)); }
// The number in row r, column c of an array of rows (0 when either is not there).
inline double grid_cell(const NativeArray* a, int64_t r, int64_t c) {
    return narray_get_number(inner_row(a, r), c);
}
inline double board_cell(int64_t r, int64_t c) { return grid_cell(board, r, c); }
// Writes a board cell; a cell outside the board's arrays is left alone.
void set_board_cell(int64_t r, int64_t c, double v);
// True when (r, c) lies on the board as `rows` and `cols` give it.
inline bool on_board(int64_t r, int64_t c) { return r >= 0 && c >= 0 && r < rows && c < cols; }

// Calls visit(i, j) for every occupied cell (i, j) of a 4 x 4 shape, row by row, until
// visit answers false; answers whether the walk went through to the end.
template <class Visit>
bool each_shape_cell(const NativeArray* p, Visit visit) {
    for (int64_t i = 0; i <= 3; i++) {
        for (int64_t j = 0; j <= 3; j++) {
            if (grid_cell(p, i, j) != 0 && !visit(i, j)) return false;
        }
    }
    return true;
}

// An array literal of numbers, built as a chain of appends onto an empty array.
NativeArray* number_literal(std::initializer_list<double> values);
// A 4 x 4 shape literal from its first two rows (rows 2 and 3 are zeros).
NativeArray* shape_literal(std::initializer_list<double> row0, std::initializer_list<double> row1);
// A new array of rows holding copies of the rows of `grid` (numbers only).
NativeArray* copy_grid(const NativeArray* grid);
// Replaces an array the program owns, freeing the old one with its rows.
void replace_grid(NativeArray*& target, NativeArray* fresh);

// RND with the integer argument 1: a number from 0 to 1, 1 itself possible.
inline double rnd_draw() { return call_f64("RND", {arg_int(1)}); }
