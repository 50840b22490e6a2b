// The program base directory: the folder that program-named files are looked for in
// after the working directory (IMPORTed modules, the media builtins' files).
#pragma once

#include <string_view>

namespace zvb {

// Nothing changes it.
inline constexpr std::string_view program_base_dir = ".";

}  // namespace zvb
