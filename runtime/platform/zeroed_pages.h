// Memory taken straight from the system as zeroed pages, which cost nothing resident
// until they are first written, and which go back to the system when given back.
//
// The C allocator cannot promise either: a block it hands out again was written
// before, so calloc clears it (every page resident at once), and what is freed stays
// in the process (the allocator tuning keeps large blocks for reuse).
#pragma once

#include <cstddef>

namespace zvb {

// At least `bytes` of zeroed memory, aligned to a page; null when the system refuses.
void* zeroed_pages_take(size_t bytes);
// Gives back what zeroed_pages_take returned for the same `bytes`; null does nothing.
void zeroed_pages_give_back(void* pages, size_t bytes);

}  // namespace zvb
