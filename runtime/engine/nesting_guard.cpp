// The per-thread level count of value walks.
#include "engine/nesting_guard.h"

#include "engine/error.h"
#include "platform/native_stack.h"

namespace zvb {

namespace {

// Each thread counts only its own open levels.
thread_local size_t open_levels = 0;

}  // namespace

const char* const kNestingErrorText = "value nested too deeply or contains itself";

NestingGuard::NestingGuard() {
    // Either limit throws before the count rises, so a failed constructor leaves no level for the
    // destructor to take back.
    if (open_levels >= kMaxValueNesting || native_stack_left() < kWalkStackReserve)
        throw zvError(kErrRuntime, kNestingErrorText, 0);
    ++open_levels;
}

NestingGuard::~NestingGuard() { --open_levels; }

}  // namespace zvb
