// Grouping and tallies: GROUPBY (a map of groups by a function's result), AGG (groups
// of one array by the parallel keys of another, each reduced by a function) and TALLY
// (counts of equal elements). All receive arrays whole.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily grouping_builtins();

}  // namespace zvb
