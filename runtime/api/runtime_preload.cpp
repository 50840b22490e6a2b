// The once-only preload of the runtime's companion libraries (see runtime_preload.h).
#include "api/runtime_preload.h"

#include <unistd.h>

#include <mutex>

#include "platform/shared_library.h"

namespace zvb {

namespace {

// Load order: the CUDA 12 runtime and cuBLAS, then ggml and llama.
constexpr const char* kCompanionLibraries[] = {
    "libcudart.so.12", "libcublasLt.so.12", "libcublas.so.12", "libggml-base.so",
    "libggml.so",      "libggml-cuda.so",   "libllama.so",
};

std::once_flag g_preload_once;

}  // namespace

int preload_libraries_in(const std::string& dir) {
    if (dir.empty() || dir[0] != '/') return 0;
    int loaded = 0;
    for (const char* name : kCompanionLibraries) {
        const std::string path = (dir == "/" ? dir : dir + "/") + name;
        if (::access(path.c_str(), F_OK) != 0) continue;
        // Never closed: the library stays for the life of the process.
        if (shared_library_open(path)) ++loaded;
    }
    return loaded;
}

void preload_runtime_libraries() {
    std::call_once(g_preload_once, [] {
        try {
            preload_libraries_in(runtime_library_dir());
        } catch (...) {
            // Out of memory while building a path: the start-up goes on without them.
        }
    });
}

}  // namespace zvb
