// The builtins through which a running program reaches back into its machine and
// host: EXECUTE, EVAL, ZVB.CHECK$, ZVB.GLOBAL_GET/SET, the reactive-binding table
// (REACT_BIND, UNREACT) and the event-handler table (__EVENT_ON, __EVENT_RAISE).
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

BuiltinFamily program_hook_builtins();

}  // namespace zvb
