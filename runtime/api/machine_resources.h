// What the programs of a host's machine open that outlives their runs, in the
// process-wide registries: file handles (those of file streams among them), channels
// and ASYNC tasks, each marked with the machine's VM::resource_owner, which the
// machine's tasks share. A host gives them back when it shuts the machine down, so
// that a process running program after program keeps no descriptor, channel or result
// of a machine that is gone.
#pragma once

#include <cstdint>

namespace zvb {

struct VM;

// Closes the owner's files (their stream readers then end) and channels (waking what
// waits on them) and forgets its tasks: results nobody collected go, and a task still
// running drops its result when it ends. Never throws.
void release_machine_resources(const VM& vm) noexcept;
// The same for an owner (VM::resource_owner) whose machine is gone.
void release_owner_resources(uint64_t owner) noexcept;

}  // namespace zvb
