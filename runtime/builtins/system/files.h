// Single files and directories: FILE.EXISTS, FILE.ISDIR, FILE.SIZE, FILE.STAT, CD,
// PWD, MKDIR, RMDIR, KILL and MKTEMP$. All receive arrays whole.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily file_builtins();

}  // namespace zvb
