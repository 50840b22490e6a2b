// Libraries the runtime loads on first use (SDL3 and its satellites, X11, libtiff,
// giflib): what they are, for the tests that check a program which needs none of them
// never maps them.
#pragma once

#include <string>
#include <vector>

namespace zvb {

// Each lazily loaded library as the path it is opened by (folder and soname).
std::vector<std::string> lazy_library_paths();

}  // namespace zvb
