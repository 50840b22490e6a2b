// Descriptors 0, 1 and 2 kept taken. A process started with one of them closed gives
// that number to the next file it opens: a line file would become what INPUT reads, a
// file the runtime writes would take what PRINT writes or the error reports.
#pragma once

namespace zvb {

// Takes each of descriptors 0, 1 and 2 that is closed with /dev/null, opened so that it
// acts as the closed descriptor did for the runtime's readers and writers: standard
// input reads as an input at its end, and standard output and standard error are open
// for reading only, so that a write to them still fails (and zvb still reports output
// it could not write). Runs when the runtime is loaded, before a host's main function
// or as a host loads it; children the program starts inherit the same descriptors.
void take_closed_standard_descriptors();

}  // namespace zvb
