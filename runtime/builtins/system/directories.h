// Directory listings: DIR$ returns names or detail rows, DIR prints a listing. Both
// are registered without counts and receive arrays whole.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily directory_builtins();

}  // namespace zvb
