// Process-wide tuning of the C allocator for the runtime's allocation pattern.
#pragma once

namespace zvb {

// Called by every machine's construction; acts once per process.
void tune_allocator_once();

}  // namespace zvb
