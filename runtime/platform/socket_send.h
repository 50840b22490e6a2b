// One send on a connected stream socket, for the debugger line channel. A peer that
// went away makes the send fail quietly: it never raises SIGPIPE, which would end the
// whole process.
#pragma once

#include <string_view>

namespace zvb {

// Sends the bytes with a single send call; whatever the call returns (a short count,
// an error) is the caller's to ignore. False when the send failed.
bool socket_send_once(int socket, std::string_view data);

}  // namespace zvb
