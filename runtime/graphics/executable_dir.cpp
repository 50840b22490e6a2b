// The executable's directory, read from the process's own executable link.
#include "graphics/executable_dir.h"

#include <unistd.h>

#include <climits>

namespace zvb {

std::string executable_dir() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return std::string();  // failed or cut short
    const std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash);
}

}  // namespace zvb
