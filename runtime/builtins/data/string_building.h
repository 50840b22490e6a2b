// String building and conversion builtins: values to display text, text to numbers,
// single bytes, radix digits, blanks, repetition, padding and the line-end constants.
#pragma once

#include <string_view>

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily string_building_builtins();

// VAL's reading of a text: the longest number at its start after white space, in the
// classic format (decimal, "0x" hexadecimal with optional binary exponent); 0.0 when
// there is none (words such as "inf" and "nan" included) or it lies outside the
// normal double range.
double number_at_start(std::string_view text);

}  // namespace zvb
