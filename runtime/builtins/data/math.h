// Scalar math builtins: elementary functions, rounding and conversions, integer
// arithmetic, shifts and rotations, random numbers and the small helpers IIF, LERP,
// CLAMP and SIGN.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily math_builtins();

}  // namespace zvb
