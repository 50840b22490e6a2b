// Binary packing builtins: PACK$ and UNPACK. Both receive arrays whole.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily binary_packing_builtins();

}  // namespace zvb
