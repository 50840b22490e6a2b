// Text formatting builtins: FORMAT$ (the brace-field language) and FRMV$ (an array as
// lines of text). Both receive arrays whole.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily text_formatting_builtins();

}  // namespace zvb
