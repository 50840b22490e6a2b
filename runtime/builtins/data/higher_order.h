// Higher-order array builtins: FILTER, SELECT, TAKE_WHILE, DROP_WHILE and REDUCE call
// a function value per element, SCAN folds with a named operator, ANY and ALL test the
// leaves of a value, ZIP and ENUMERATE pair elements. All receive arrays whole.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily higher_order_builtins();

}  // namespace zvb
