// The embedding handles and native contexts that are made and not shut down yet, so
// that a second shutdown of one is told apart and ignored instead of freeing it again.
// Only an address can be told: once another handle or context is made at the address of
// one shut down, a shutdown through the old pointer reaches the new one.
#pragma once

namespace zvb {

// Puts a new handle or context on the list.
void live_handle_made(const void* p);
// Whether p is on the list.
bool live_handle(const void* p);
// Takes p off the list at its shutdown.
void live_handle_ended(const void* p);

}  // namespace zvb
