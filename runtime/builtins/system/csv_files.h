// CSV files: CSVREADER reads a file into rows of converted values, CSVHEADER reads
// its first row as texts, CSVWRITER writes rows (and a header row). All three are
// registered without counts and receive arrays whole.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily csv_builtins();

}  // namespace zvb
