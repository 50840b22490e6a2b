// Which called names the compiler binds to a builtin. A call of a name that some
// machine of the process has registered as a builtin (the core table, the media rows,
// a host's natives, a declared foreign function) becomes a call by native index, and
// a machine looks a name up among its builtins before its functions on every other
// road too (calls by name, function values, pipes). So a FUNCTION or SUB of such a
// name could never be called by it: the parser refuses the definition.
#pragma once

#include <cstdint>
#include <string_view>

namespace zvb {

// The native index a call of the name is compiled to, or -1 when the call stays a
// call by name (resolved by the machine at run time).
int32_t bound_native_index(std::string_view name);

}  // namespace zvb
