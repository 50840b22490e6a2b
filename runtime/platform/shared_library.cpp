// Shared libraries through dlopen, dlsym and dlerror.
#include "platform/shared_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include "platform/c_names.h"
namespace zvb {

namespace {

// The loader's text of this thread's last failure.
thread_local std::string last_error;

void keep_loader_error() {
    const char* text = dlerror();
    last_error = text ? text : "";
}

}  // namespace

void* shared_library_open(const std::string& file_name) {
    // The loader opens the program itself for an empty name; that is no library file.
    if (file_name.empty()) {
        last_error = "empty library file name";
        return nullptr;
    }
    if (holds_nul(file_name)) {
        last_error = "library file name holds a NUL byte";
        return nullptr;
    }
    void* library = dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) keep_loader_error();
    return library;
}

void* shared_library_symbol(void* library, const std::string& symbol) {
    if (holds_nul(symbol)) {
        last_error = "symbol name holds a NUL byte";
        return nullptr;
    }
    void* address = dlsym(library, symbol.c_str());
    if (!address) keep_loader_error();
    return address;
}

std::string shared_library_last_error() { return last_error; }

std::string shared_library_dir_of(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return std::string();
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved)) return std::string();
    std::string path(resolved);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace zvb
