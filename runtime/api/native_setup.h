// Where the runtime's layers meet. The engine builds and runs machines; the builtin
// families, the front end and the host interfaces sit above it. This file hands the
// engine what it needs of those layers (engine/layers.h), and sets up a host's
// machine with the one list of further builtin groups, so a program sees the same
// builtins, hooks and foreign calls whether zvb or a native context runs it.
#pragma once

namespace zvb {

struct VM;

// Sets up a machine that a host runs programs in (zvb's, a native context's): the
// run-source and evaluation hooks behind EXECUTE and EVAL, run in this same
// machine, then the further builtin groups in their fixed order. Installs no
// output sink and no check hook.
void setup_host_machine(VM& vm);

// Hands the engine its layers (core builtins, an ASYNC task's machine, the
// compiler). Runs by itself when the runtime is loaded; calling it again changes
// nothing.
void join_runtime_layers();

}  // namespace zvb
