// POSIX sockets: send with MSG_NOSIGNAL, so a closed peer gives EPIPE, not SIGPIPE.
#include "platform/socket_send.h"

#include <sys/socket.h>
#include <sys/types.h>

namespace zvb {

bool socket_send_once(int socket, std::string_view data) {
    return ::send(socket, data.data(), data.size(), MSG_NOSIGNAL) >= 0;
}

}  // namespace zvb
