// The brace-field format language of FORMAT$: "{index:[[fill]align][width][.precision][#][type]}"
// fields filled with values, "{{" and "}}" for literal braces.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/value.h"

namespace zvb {

// An explicit field index too large for a 32-bit integer.
struct FieldIndexOutOfRange : std::out_of_range {
    FieldIndexOutOfRange() : std::out_of_range("stoi argument out of range") {}
};

// The format with its fields filled from values[0..count). A field whose value is
// missing writes "?". Throws FieldIndexOutOfRange (nothing else of its own).
std::string format_fields(std::string_view format, const Value* values, size_t count);

}  // namespace zvb
