// CSV files: CSVREADER reads a file into rows of converted values, CSVHEADER reads
// its first row as texts, CSVWRITER writes rows (and a header row). All three are
// registered without counts and receive arrays whole.
#pragma once

#include <string>

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily csv_builtins();

// The text CSVWRITER writes for a cell that is not a STRING, into `out` (cleared
// first). A number's text gives it back through csv_auto_value: a FLOAT64 as the same
// number (an INT64 when it is whole and in that range), a zero with its sign, and a
// FLOAT32 or FLOAT16 as a FLOAT64 that rounds to the same float.
void csv_value_text(std::string& out, const Value& cell);
// The value CSVREADER makes of a cell's text in an AUTO column.
Value csv_auto_value(std::string text);

}  // namespace zvb
