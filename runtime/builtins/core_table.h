// The builtins every machine registers at construction.
#pragma once

#include <cstddef>

namespace zvb {

struct VM;

// Registers the core builtins in their fixed order, and the constants PI and E.
void register_core_builtins(VM& vm);
// The core names in registration order.
const char* const* core_builtin_names(size_t& count);

}  // namespace zvb
