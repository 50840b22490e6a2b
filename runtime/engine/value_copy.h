// Deep copies of values, for handing them to another thread: arrays, maps and tensors
// are copied (an array that contains itself, or two references to one container,
// keep that shape in the copy); strings are never changed in place and stay shared.
#pragma once

#include "engine/value.h"

namespace zvb {

// A copy of v that shares no array, map or tensor with it. Nesting deeper than the
// walkers' limit fails with their error (engine/nesting_guard.h).
Value value_deep_copy(const Value& v);

}  // namespace zvb
