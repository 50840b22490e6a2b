// The fast-path switch, read from the environment once per process.
#include "engine/fast_paths.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace zvb {

namespace {

std::atomic<int> g_override{-1};

}  // namespace

bool fast_paths_enabled() {
    static const bool enabled = [] {
        const char* v = std::getenv("ZVB_FAST_PATHS");
        return !(v && std::strcmp(v, "0") == 0);
    }();
    const int forced = g_override.load(std::memory_order_relaxed);
    return forced < 0 ? enabled : forced != 0;
}

void fast_paths_override(int state) { g_override.store(state < 0 ? -1 : state != 0, std::memory_order_relaxed); }

}  // namespace zvb
