// Board and shape cells, literals and copies for the rule procedures (see rules_support.h).
#include "rules_support.h"

// Writes board cells and builds the number arrays, 4 x 4 shapes and grid copies the rule
// procedures use. Literals grow by appending onto an empty array and shallowly freeing each
// shorter one. Grids of rows are marked nested, so replace_grid's deep free also releases their
// rows.
void set_board_cell(int64_t r, int64_t c, double v) {
    NativeArray* row = inner_row(board, r);
    if (row) narray_set(row, c, num_bits(v));
}

NativeArray* number_literal(std::initializer_list<double> values) {
    NativeArray* a = narray_new(0);
    for (double v : values) {
        NativeArray* longer = narray_append(a, num_bits(v));
        narray_free(a, false);
        a = longer;
    }
    return a;
}

NativeArray* shape_literal(std::initializer_list<double> row0, std::initializer_list<double> row1) {
    NativeArray* rows4[4] = {number_literal(row0), number_literal(row1), number_literal({0, 0, 0, 0}),
                             number_literal({0, 0, 0, 0})};
    NativeArray* shape = narray_new(0);
    for (NativeArray* row : rows4) {
        NativeArray* longer = narray_append(shape, ptr_bits(row));
        // Freed shallowly, so the rows just appended are not released with it.
        narray_free(shape, false);
        shape = longer;
    }
    // Marking the shape nested lets a deep free release its four rows too.
    narray_mark_nested(shape);
    return shape;
}

NativeArray* copy_grid(const NativeArray* grid) {
    int64_t n = narray_len(grid);
    NativeArray* copy = narray_new(n);
    for (int64_t i = 0; i < n; i++) {
        const NativeArray* row = inner_row(grid, i);
        int64_t m = narray_len(row);
        NativeArray* fresh = narray_new(m);
        // Each cell is rewritten as a number into a fresh row, so the copy shares no row with
        // grid.
        for (int64_t j = 0; j < m; j++) narray_set(fresh, j, num_bits(narray_get_number(row, j)));
        narray_set(copy, i, ptr_bits(fresh));
    }
    narray_mark_nested(copy);
    return copy;
}

void replace_grid(NativeArray*& target, NativeArray* fresh) {
    // Replacing an array with itself must not free it, or target would be left pointing at freed
    // memory.
    if (target == fresh) return;
    if (target) narray_free(target, true);
    target = fresh;
}
