// Array construction and shape builtins: LENV, TYPEOF, TENSOR, IOTA, RESHAPE, ZEROS,
// ONES, RANGE and the type predicates ISNUM ... ISNULL. All receive arrays whole.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily array_builtins();

}  // namespace zvb
