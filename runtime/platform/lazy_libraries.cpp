// Libraries loaded on first use. The media and desktop libraries are not linked: every
// function they export is a small stub of ours (generated at build time from their
// export lists by tools/lazy-stubs.sh) that jumps through a slot. A slot first leads to
// zvb_lazy_bind, which opens the library, looks the function up and writes its address
// into the slot, so later calls jump straight there, as through the linker's own table.
// A program that never opens a window, plays a sound or writes a picture never maps
// them (some sixty libraries with what they pull in) and starts that much sooner.
#include "platform/lazy_libraries.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {
// Defined by the generated stubs.
extern void* zvb_lazy_slots[];
extern const uint32_t zvb_lazy_symbol_count;
extern const uint32_t zvb_lazy_library_count;
extern const uint8_t zvb_lazy_symbol_library[];
extern const char zvb_lazy_symbol_names[];
extern const char zvb_lazy_library_paths[];
void* zvb_lazy_bind(uint32_t index);
}

namespace zvb {

namespace {

// The index-th of NUL-terminated strings laid one after another.
const char* nth_string(const char* list, uint32_t index) {
    while (index-- > 0) list += std::strlen(list) + 1;
    return list;
}

struct LazyState {
    std::mutex lock;
    std::vector<void*> handles;             // per library, once opened
    std::vector<const char*> symbol_names;  // filled on the first bind
};

LazyState& lazy_state() {
    static LazyState* state = new LazyState();  // lives as long as the libraries it opened
    return *state;
}

// Dies with the reason: a function whose library is missing has nothing to return.
[[noreturn]] void cannot_load(const char* what, const char* detail) {
    std::fprintf(stderr, "zvbrt: cannot load %s: %s\n", what, detail ? detail : "unknown error");
    std::fflush(stderr);
    _exit(127);
}

// The library's handle, opened the first time (the lock held): by the path the build
// found it at, else by its soname along the usual search.
void* library_handle(LazyState& s, uint32_t library) {
    if (s.handles.empty()) s.handles.assign(zvb_lazy_library_count, nullptr);
    void*& handle = s.handles[library];
    if (handle) return handle;
    const char* path = nth_string(zvb_lazy_library_paths, library);
    handle = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        const char* soname = std::strrchr(path, '/');
        handle = dlopen(soname ? soname + 1 : path, RTLD_NOW | RTLD_GLOBAL);
    }
    if (!handle) cannot_load(path, dlerror());
    return handle;
}

}  // namespace

std::vector<std::string> lazy_library_paths() {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < zvb_lazy_library_count; ++i) out.emplace_back(nth_string(zvb_lazy_library_paths, i));
    return out;
}

}  // namespace zvb

// Called by zvb_lazy_enter with the number of the stub that was called; returns the
// function's address after storing it in the stub's slot.
extern "C" void* zvb_lazy_bind(uint32_t index) {
    zvb::LazyState& s = zvb::lazy_state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.symbol_names.empty()) {
        s.symbol_names.reserve(zvb_lazy_symbol_count);
        const char* name = zvb_lazy_symbol_names;
        for (uint32_t i = 0; i < zvb_lazy_symbol_count; ++i, name += std::strlen(name) + 1) s.symbol_names.push_back(name);
    }
    const char* name = s.symbol_names[index];
    void* handle = zvb::library_handle(s, zvb_lazy_symbol_library[index]);
    dlerror();
    void* function = dlsym(handle, name);
    if (!function) zvb::cannot_load(name, dlerror());
    __atomic_store_n(&zvb_lazy_slots[index], function, __ATOMIC_RELEASE);
    return function;
}
