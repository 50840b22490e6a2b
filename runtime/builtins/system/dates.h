// Date builtins: the clocks NOW, TICK, DATE$ and TIME$, and the conversions CVDATE
// (with CDATE, a copy of it), DATEADD, DATEDIFF and DATE.UTC.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows. CDATE has no row: the core table binds it to a copy of what
// CVDATE was registered with, so its count errors name CVDATE.
BuiltinFamily date_builtins();

}  // namespace zvb
