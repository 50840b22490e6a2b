// Giving back what a host's machine's programs opened (see machine_resources.h).
#include "api/machine_resources.h"

#include "builtins/system/line_files.h"
#include "engine/channel.h"
#include "engine/tasks.h"
#include "engine/vm.h"

namespace zvb {

void release_owner_resources(uint64_t owner) noexcept {
    try {
        // Tasks first: one still running retires the owner, so what it opens from now
        // on is given back when it ends.
        tasks_release_owner(owner);
        file_handles_release_owner(owner);
        channels_release_owner(owner);
    } catch (...) {
        // Out of memory while listing them: what is left stays, as before the shutdown.
    }
}

void release_machine_resources(const VM& vm) noexcept { release_owner_resources(vm.resource_owner); }

}  // namespace zvb
