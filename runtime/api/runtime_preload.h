// The companion libraries the runtime loads into the process at the first embedding
// start-up: GPU and language-model libraries that may lie beside libzvbrt.so. Nothing
// is looked up in them; they are only made present in the process.
#pragma once

#include <string>

namespace zvb {

// Once per process: loads each companion library present in the directory that holds
// the runtime. Missing or unloadable libraries are skipped silently; loaded ones stay
// loaded. PATH and the loader's search path are left alone.
void preload_runtime_libraries();

// Loads, in their fixed order, the companion libraries present in `dir` by their
// absolute paths; the number loaded.
int preload_libraries_in(const std::string& dir);

}  // namespace zvb
