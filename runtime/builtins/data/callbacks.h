// Builtins that call program functions back: __MAKE_UDT_ARRAY__ (the constructor and
// INIT of a user type per element), INTEGRATE (a function value at the quadrature
// nodes) and __PIPE_APPLY (the pipe operator's call).
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily callback_builtins();

}  // namespace zvb
