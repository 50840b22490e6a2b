// Ordering, searching and set operations: SORT, XSORT, GRADE, REVERSE, ROTATE,
// SHUFFLE, UNIQUE, FIND_IN_ARRAY / INDEXOF, COUNT and DIFF. All receive arrays whole;
// none changes an argument.
#pragma once

#include <cmath>

#include "engine/builtin_api.h"

namespace zvb {

// The numeric order of the sorting builtins and MEDIAN: a strict weak ordering in
// which every NaN comes after every number and NaNs are equal among themselves.
inline bool number_before(double a, double b) { return a < b || (std::isnan(b) && !std::isnan(a)); }

// The family's rows, in the order the core table registers them.
BuiltinFamily ordering_builtins();

}  // namespace zvb
