// Process-wide tuning of the C allocator for the runtime's allocation pattern.
#pragma once

#include <cstddef>

#include "platform/export.h"

namespace zvb {

// Called by every machine's construction; acts once per process.
void tune_allocator_once();

// Hands the heap's free pages back to the system. The tuning keeps freed blocks of up to
// 256 MiB for reuse; a builtin that has just freed a large block it made once (a sound
// file's bytes, a replaced sample) calls this, so that memory a program gave up leaves
// the process.
ZVB_EXPORT void give_back_free_memory();

// Asks the system to back the whole 2 MiB pages inside a block about to be written
// for the first time with huge pages (where it hands them out on request), so that
// filling a block of hundreds of megabytes takes hundreds of page faults instead of
// tens of thousands. Blocks below a few megabytes are left alone; nothing fails.
void advise_huge_pages(void* block, size_t bytes);

}  // namespace zvb
