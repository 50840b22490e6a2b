// Array mutation and splicing builtins: PUSH, POP, FILLV, COPYV (which change their
// first argument in place), APPEND, TAKE, DROP, SHIFT, CHUNK and FLATTEN (which build
// new arrays). All receive arrays whole.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily array_mutation_builtins();

}  // namespace zvb
