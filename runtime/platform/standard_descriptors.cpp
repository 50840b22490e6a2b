// Descriptors 0, 1 and 2 kept taken from the runtime's load on.
#include "platform/standard_descriptors.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace zvb {

void take_closed_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Not close-on-exec: a command the program runs gets the same three.
        const int opened = ::open("/dev/null", O_RDONLY | O_NOCTTY);
        if (opened < 0) return;  // nothing to take them with: left as they were
        if (opened != fd) ::dup2(opened, fd);  // a lower one was closed meanwhile: both stay taken
    }
}

namespace {

// Before anything the runtime or its host's main function opens could take the number.
__attribute__((constructor)) void take_at_load() { take_closed_standard_descriptors(); }

}  // namespace

}  // namespace zvb
