// Giving back what a host's machine's programs opened (see machine_resources.h).
#include "api/machine_resources.h"

#include "builtins/system/line_files.h"
#include "engine/channel.h"
#include "engine/tasks.h"
#include "engine/vm.h"

namespace zvb {

void release_machine_resources(const VM& vm) noexcept {
    try {
        file_handles_release_owner(vm.resource_owner);
        channels_release_owner(vm.resource_owner);
        tasks_release_owner(vm.resource_owner);
    } catch (...) {
        // Out of memory while listing them: what is left stays, as before the shutdown.
    }
}

}  // namespace zvb
