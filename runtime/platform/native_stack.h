// How much native stack the calling thread has left: nested runs of the machine (a
// builtin calling the program back, which calls a builtin again...) recurse on it, and
// must end in an orderly error before it runs out, whatever size the thread was given.
#pragma once

#include <cstddef>

namespace zvb {

// Bytes of the calling thread's stack below the caller's frame; a very large number
// when the platform does not tell.
size_t native_stack_left();

}  // namespace zvb
