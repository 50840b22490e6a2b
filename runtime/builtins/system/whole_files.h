// Whole-file readers and writers: TXTREADER$, TXTWRITER, BINREADER$ and BINWRITER.
// All receive arrays whole.
#pragma once

#include <string>
#include <string_view>

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily whole_file_builtins();

// Every byte of the file; raises "Cannot open file: PATH" (missing, a directory, no
// permission) or "Cannot read file: PATH".
std::string read_file_or_raise(const std::string& path);
// Replaces the file's content; raises "Cannot write file: PATH" when any step fails,
// leaving the old file as it was.
void replace_file_or_raise(const std::string& path, std::string_view bytes);

}  // namespace zvb
