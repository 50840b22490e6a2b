// Names that cross into the C library (file paths, library and symbol names,
// environment names, commands) end there at their first NUL byte. A program's text
// may hold NUL bytes anywhere, and a name cut short would be acted on as another file,
// library or command, so the platform layers take a name holding one as naming
// nothing: not found, not made, not run.
#pragma once

#include <string_view>

namespace zvb {

inline bool holds_nul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

}  // namespace zvb
