// State the runtime keeps for the whole process, made once and never destroyed.
//
// A host may return from main (or call exit) while another of its threads still runs a
// machine: its END tears the media down, its next call parses, draws, plays. The exit
// handlers destroy every object of static lifetime, so such a thread met that state freed
// under it (the window's list of clients, the sprite and image tables, the GUI's state).
// What the runtime keeps for the process is therefore made on the heap and never given
// back: the process's end returns it. (Per-thread state is a thread's own and ends with
// it.) Clang's -Wexit-time-destructors lists any object of static lifetime that would be
// destroyed at exit.
#pragma once

#include <utility>

namespace zvb {

// A new T that lives until the process is gone, for a namespace-scope or function-local
// reference: `std::vector<X>& g_xs = process_lifetime<std::vector<X>>();`.
template <typename T, typename... Arguments>
T& process_lifetime(Arguments&&... arguments) {
    return *new T(std::forward<Arguments>(arguments)...);
}

}  // namespace zvb
