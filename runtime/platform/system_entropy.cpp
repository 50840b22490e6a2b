// The system's random source on Linux: getrandom(2), which blocks only until the
// kernel's pool is first initialised, read in pieces and retried on interruption.
#include "platform/system_entropy.h"

#include <sys/random.h>

#include <cerrno>

namespace zvb {

bool system_random_bytes(void* buffer, size_t size) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t got = getrandom(p, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace zvb
