// The operating system's random source, for seeding generators whose output must
// not be guessable.
#pragma once

#include <cstddef>

namespace zvb {

// Fills the buffer with random bytes from the system; false when the system has no
// source or refuses.
bool system_random_bytes(void* buffer, size_t size);

}  // namespace zvb
