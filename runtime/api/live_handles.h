// The embedding handles and native contexts that are made and not shut down yet, so
// that a second shutdown of one is told apart and ignored instead of freeing it again.
// Each address is listed with what lives there, so a handle's shutdown never reaches a
// context made at its address since, nor the other way round. Only an address can be
// told: once another of the same kind is made at the address of one shut down, a
// shutdown through the old pointer reaches the new one.
#pragma once

namespace zvb {

enum class LiveKind { embed_handle, native_context };

// Puts a new handle or context on the list.
void live_handle_made(const void* p, LiveKind kind);
// Whether p is on the list as one of that kind.
bool live_handle(const void* p, LiveKind kind);
// Takes p off the list at its shutdown.
void live_handle_ended(const void* p);

}  // namespace zvb
