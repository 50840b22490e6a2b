// Registering the graphics builtins on a machine: what a host calls at start-up.
// Leaves SDL out of the host's view.
#pragma once

namespace zvb {

struct VM;

// Registers the graphics builtins and installs the window services the engine and the
// console builtins use (engine/media_services.h).
void register_graphics_builtins(VM& vm);

}  // namespace zvb
