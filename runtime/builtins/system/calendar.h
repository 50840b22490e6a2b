// Calendar builtins: FORMAT_DATE, DATE.PARTS, EOMONTH, DATERANGE and the field
// readers YEAR, MONTH, DAY, HOUR, MINUTE, SECOND and WEEKDAY.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily calendar_builtins();

}  // namespace zvb
