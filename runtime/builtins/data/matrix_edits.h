// Matrix row and column edits: SLICE, MVLET, MVINS, STACK and PLACE, and the
// allocation of a rows x columns matrix of one number shared with the matrix and
// linear-algebra families. All receive arrays whole; none changes an argument.
#pragma once

#include <cstdint>

#include "engine/builtin_api.h"

namespace zvb {

// A new ARRAY of rows new row ARRAYs of columns FLOAT64 cells equal to value. A zero
// size gives an empty matrix or empty rows; a negative one "vector too long".
Value make_nested_array(int32_t rows, int32_t columns, double value);

// The column count of a matrix: the length of its first row when that is an ARRAY,
// else 0 (an empty matrix included).
size_t matrix_columns(const std::vector<Value>& rows);

// The family's rows, in the order the core table registers them.
BuiltinFamily matrix_edit_builtins();

}  // namespace zvb
