// Regular-expression builtins: REGEX_MATCH and REGEX_REPLACE$ (text first, pattern
// compiled on every call), REGEX.MATCH, REGEX.FINDALL and REGEX.REPLACE (pattern
// first, compiled patterns cached). All receive arrays whole.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily regex_builtins();

}  // namespace zvb
