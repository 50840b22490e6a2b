// Output capture builtins: OUTPUT.CAPTURE_BEGIN, OUTPUT.CAPTURE_END$ and
// OUTPUT.CAPTURE_PEEK$, all registered with counts 0..0 and applied element by element.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily output_capture_builtins();

}  // namespace zvb
