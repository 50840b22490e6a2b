// Matrices and vectors computed with loops of our own: DOT, CROSS, OUTER, MATMUL,
// INVERT, TRANSPOSE, SOLVE and CONVOLVE. All receive arrays whole.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily matrix_builtins();

}  // namespace zvb
