// Shared libraries through dlopen, dlsym and dlerror.
#include "platform/shared_library.h"

#include <dlfcn.h>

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
    void* library = dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) keep_loader_error();
    return library;
}

void* shared_library_symbol(void* library, const std::string& symbol) {
    void* address = dlsym(library, symbol.c_str());
    if (!address) keep_loader_error();
    return address;
}

std::string shared_library_last_error() { return last_error; }

}  // namespace zvb
