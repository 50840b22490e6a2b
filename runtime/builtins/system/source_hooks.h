// EXECUTE and EVAL: running source text inside a running program, through the hooks
// the host installed in the machine.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

BuiltinFamily source_hook_builtins();

}  // namespace zvb
