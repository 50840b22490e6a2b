// JSON builtins: JSON.PARSE$ and JSON.STRINGIFY$. Both receive arrays whole.
#pragma once

#include <string>
#include <string_view>

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily json_builtins();

// Deepest nesting of arrays and objects either direction accepts: deeper text or
// values raise error 99, so neither recursion can exhaust the native stack.
constexpr int kJsonMaxDepth = 1000;

// The reader and the writer behind the two builtins (also driven by the fuzz target
// and the benchmark). Both raise zvError 99 with the builtin's name in the message.
Value json_parse(std::string_view text);
std::string json_stringify(const Value& value);

}  // namespace zvb
