// Where the runtime's layers meet. The engine builds and runs machines; the builtin
// families, the front end and the host interfaces sit above it. This file hands the
// engine what it needs of those layers (engine/layers.h): the core builtins, an ASYNC
// task's machine and the compiler. It leans on nothing of the media subsystems, so a
// build of the language alone (the fuzz targets) joins the layers as the library does.
#pragma once

namespace zvb {

// Hands the engine its layers (core builtins, an ASYNC task's machine, the
// compiler). Runs by itself when the runtime is loaded; calling it again changes
// nothing.
void join_runtime_layers();

}  // namespace zvb
