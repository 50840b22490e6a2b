// The one switch over the machine's fast paths: quickened and fused instructions,
// element-wise array chains, call and method caches, in-place appends and any other
// path that stands in for the compiled instructions' general paths. With
// ZVB_FAST_PATHS=0 in the environment every one of them is off and the machine runs
// exactly the compiled instructions by the general paths; a program's output is the
// same either way, which the test suite checks.
#pragma once

namespace zvb {

// Read once per process, from ZVB_FAST_PATHS ("0" turns the fast paths off; unset or
// anything else leaves them on), unless an override is in force.
bool fast_paths_enabled();

// For tests and the fuzz target only (programs have no way to reach it): forces the
// switch on (1) or off (0) for the whole process from the next run on, or gives it
// back to the environment (-1). A run reads the switch when it starts, so changing it
// while a machine runs on another thread is not supported.
void fast_paths_override(int state);

}  // namespace zvb
