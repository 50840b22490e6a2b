// Registering builtins in a machine: with an argument-count test, without one, or a
// constant global.
#pragma once

#include <string>
#include <string_view>

#include "engine/builtin_registry.h"

namespace zvb {

struct VM;

// Binds `fn` behind a count test: fewer than min_args or (max_args >= 0) more than
// max_args arguments raise error 23 before the body runs.
void register_builtin(VM& vm, std::string_view name, int32_t min_args, int32_t max_args, BuiltinFn fn);
// Binds `fn` to the name without a count test and gives the name its native index.
void define_native(VM& vm, std::string_view name, BuiltinFn fn);
// A table row, with or without counts as the row says.
void register_row(VM& vm, const BuiltinRow& row);
// A constant global: the name upper-cased, assigned, and refused to later stores.
void define_constant(VM& vm, const std::string& name, Value value);

}  // namespace zvb
