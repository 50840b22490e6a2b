// The loaded shared objects, read with dl_iterate_phdr, and kept with dlopen's
// RTLD_NOLOAD | RTLD_NODELETE (kept_libraries.h).
#include "desktop/kept_libraries.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <utility>

namespace zvb {

std::vector<std::string> loaded_libraries() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            // The program itself has no name; the kernel's vDSO is no file to open.
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    std::sort(names.begin(), names.end());
    return names;
}

void keep_new_libraries_loaded(std::vector<std::string>& known) {
    std::vector<std::string> now = loaded_libraries();
    for (const std::string& name : now) {
        if (std::binary_search(known.begin(), known.end(), name)) continue;
        // Opens nothing new: takes the loaded object, marks it, and gives the count back.
        if (void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
    }
    known = std::move(now);
}

}  // namespace zvb
