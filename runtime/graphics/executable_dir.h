// The directory of the running program's executable.
#pragma once

#include <string>

namespace zvb {

// The directory, without a trailing separator; "" when it cannot be determined.
std::string executable_dir();

}  // namespace zvb
