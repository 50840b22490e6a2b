// How values cross to another thread. Deep copies hand a thread arrays, maps and
// tensors of its own (an array that contains itself, or two references to one
// container, keep that shape in the copy); strings stay shared, since no text that a
// second holder reaches is ever changed in place. Whatever both threads then hold is
// marked shared, so that its reference count is changed atomically from then on
// (engine/value.h); nothing else is.
#pragma once

#include "engine/value.h"

namespace zvb {

// A copy of v that shares no array, map or tensor with it; the strings it keeps are
// marked shared. Nesting deeper than the walkers' limit fails with their error
// (engine/nesting_guard.h).
Value value_deep_copy(const Value& v);

// Marks v's object and every object it reaches as shared, for a value that other
// threads may reach as it is (a task's result, read by whoever collects it).
void value_share(const Value& v);

}  // namespace zvb
