// String builtins: measuring, cutting, case, trimming, searching, replacing,
// splitting, joining, inserting and reversing.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily string_builtins();

}  // namespace zvb
