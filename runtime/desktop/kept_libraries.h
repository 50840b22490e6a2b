// Keeping the libraries a screen loaded mapped for the rest of the process.
//
// SDL loads the window system's and the GL driver's libraries while a screen opens
// (libEGL or libGLX, libGLdispatch, Mesa's driver and what they need) and unloads them
// when the window or the video goes. A thread that drew through them holds per-thread
// data of theirs, thread keys whose destructors are code of those libraries: when the
// window goes on another thread while that thread lives (a machine shut down
// elsewhere), the thread's end would call into code no longer mapped. Blocks those libraries never gave back
// would reach the leak check at exit with no module left to name them by. So what was
// loaded while the video ran is marked never to be unloaded (RTLD_NODELETE): SDL's
// unloading only lowers its count, and the next screen finds it loaded as it was.
#pragma once

#include <string>
#include <vector>

namespace zvb {

// The shared objects mapped in the process now, by the names the loader gave them, in
// order.
std::vector<std::string> loaded_libraries();
// Marks every object mapped now that `known` (in order) does not name never to be
// unloaded, and adds it to `known`.
void keep_new_libraries_loaded(std::vector<std::string>& known);

}  // namespace zvb
