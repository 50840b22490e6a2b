// The one list of further builtin groups that a host's machine registers beyond the
// core builtins, so a program sees the same builtins, hooks and foreign calls whether
// zvb or a native context runs it. The engine's own layers are joined in
// api/runtime_layers.cpp.
#pragma once

#include "platform/export.h"

namespace zvb {

struct VM;

// Sets up a machine that a host runs programs in (zvb's, a native context's): the
// run-source and evaluation hooks behind EXECUTE and EVAL, run in this same
// machine, then the further builtin groups in their fixed order. Installs no
// output sink and no check hook.
ZVB_EXPORT void setup_host_machine(VM& vm);

}  // namespace zvb
