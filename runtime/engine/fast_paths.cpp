// The fast-path switch, read from the environment once per process.
#include "engine/fast_paths.h"

#include <cstdlib>
#include <cstring>

namespace zvb {

bool fast_paths_enabled() {
    static const bool enabled = [] {
        const char* v = std::getenv("ZVB_FAST_PATHS");
        return !(v && std::strcmp(v, "0") == 0);
    }();
    return enabled;
}

}  // namespace zvb
