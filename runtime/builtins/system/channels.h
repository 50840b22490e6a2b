// Channel builtins: CHAN.OPEN, CHAN.SEND, CHAN.RECV, CHAN.CLOSE, CHAN.IS_EOF,
// CHAN.IS_CLOSED, CHAN.LEN and CHAN.CAP. All are registered with counts and receive
// arrays whole.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily channel_builtins();

}  // namespace zvb
