// Line files and file streams: FILE.OPEN_LINES, FILE.OPEN_TAIL, FILE.READLINE$,
// FILE.AT_EOF, FILE.CLOSE, FILE.STREAM_LINES and FILE.STREAM_TAIL, over a
// process-wide registry of file handles. All are registered with counts and receive
// arrays whole.
#pragma once

#include <cstdint>
#include <string>

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily line_file_builtins();

// When the id names a channel: opens the file and starts a detached reader thread that
// sends the file's lines into the channel (with `tail`, it then waits for more) and
// closes the channel when it stops; a file that cannot be opened closes the channel at
// once. An id that names no channel does nothing.
// The handle is one of `owner`'s (VM::resource_owner).
void bi_file_stream(int64_t channel_id, const std::string& path, bool tail, uint64_t owner = 0);

// Removes the handle from the registry and closes its file, once; an unknown id does
// nothing.
void file_handle_close(int64_t id);
// Closes every file handle of the owner (a host's machine shut down), those of its
// streams too, whose reader threads then end.
void file_handles_release_owner(uint64_t owner);

}  // namespace zvb
