// Asynchronous task builtins: AWAIT, THREAD.ISDONE and THREAD.GETRESULT, over the
// engine's task registry (engine/tasks.h). All are registered without counts and
// receive arrays whole.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily task_builtins();

}  // namespace zvb
