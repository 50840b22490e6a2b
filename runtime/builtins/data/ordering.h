// Ordering, searching and set operations: SORT, XSORT, GRADE, REVERSE, ROTATE,
// SHUFFLE, UNIQUE, FIND_IN_ARRAY / INDEXOF, COUNT and DIFF. All receive arrays whole;
// none changes an argument.
#pragma once

#include "builtins/data/numeric_order.h"
#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily ordering_builtins();

}  // namespace zvb
