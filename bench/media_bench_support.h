// What the media benchmarks share: one machine with the graphics group registered (on
// SDL's software renderer), and calls of builtins by native index, as the native
// calling interface makes them.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/media_module.h"
#include "engine/vm.h"

namespace zvb::bench {

inline VM& bench_vm() {
    static VM* vm = [] {
        setenv("SDL_RENDER_DRIVER", "software", 1);
        VM* v = new VM;
        register_media_builtins(*v, MediaGroup::GRAPHICS);
        return v;
    }();
    return *vm;
}

inline Value call(const char* name, std::vector<Value> args = {}) {
    VM& vm = bench_vm();
    const int32_t index = native_index_by_name(name);
    const BuiltinFn& fn = *table_at(vm.builtins, static_cast<size_t>(index));
    return vm_call_native(vm, fn, args, table_index_is_aware(vm.builtins, index));
}

inline Value num(double x) { return value_from_double(x); }

}  // namespace zvb::bench
