// Statistics and numeric sequences: SUM, PRODUCT, MIN, MAX, MEAN, MEDIAN, VARIANCE,
// STDEV, CUMSUM, CUMPROD, HISTOGRAM, LINSPACE, NORMALIZE and DISTANCE. All receive
// arrays whole.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily statistics_builtins();

}  // namespace zvb
