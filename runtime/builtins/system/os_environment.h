// Operating-system builtins: OS.GETOS and OS.GETOS$, OS.ARGS, OS.EXEC, OS.HOSTNAME$,
// OS.IP$, OS.FEATURE, OS.SCREENSHOT, OS.LOAD, GETENV$, SETENV, SETLOCALE,
// CLIPBOARD.SET and CLIPBOARD.GET$.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily os_environment_builtins();

}  // namespace zvb
