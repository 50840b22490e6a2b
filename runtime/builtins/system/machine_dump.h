// DUMP: a programmer's view of the running machine (globals, reactive bindings, call
// stack or functions), written through the machine's output.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

BuiltinFamily machine_dump_builtins();

}  // namespace zvb
