// Path texts without the file system: PATH.JOIN$, PATH.BASENAME$, PATH.EXT$,
// PATH.DIRNAME$ and PATH.NORMALIZE$. All receive arrays whole.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily path_builtins();

}  // namespace zvb
