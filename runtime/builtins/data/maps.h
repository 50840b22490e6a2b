// Ordered-map builtins: MAP.EXISTS, MAP.KEYS, MAP.VALUES, MAP.ITEMS, MAP.SIZE,
// MAP.DELETE, MAP.CLEAR, MAP.MERGE and MAP.FROM. All receive arrays whole.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily map_builtins();

}  // namespace zvb
