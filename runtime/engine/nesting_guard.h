// The depth guard of walkers that recurse once per level of a nested value (display,
// equality, element-wise operators and builtins, leaf walks). Arrays and maps nest
// without limit and may contain themselves; a walk that goes deeper than
// kMaxValueNesting levels, or finds the thread's native stack running low, fails with
// a clear, catchable error instead of overflowing the stack or never ending.
#pragma once

#include <cstddef>

namespace zvb {

constexpr size_t kMaxValueNesting = 10000;
// Native stack a walker must find left to go one level deeper.
constexpr size_t kWalkStackReserve = 128 * 1024;

// The text of the error (code 99) a walk that went too deep raises.
extern const char* const kNestingErrorText;

// One level of a walk: counts the levels open on this thread, and throws when the walk
// goes too deep. Hold one for as long as a level's children are walked.
class NestingGuard {
public:
    NestingGuard();
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

}  // namespace zvb
