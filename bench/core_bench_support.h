// What the benchmarks of core builtins share: one machine, and calls of builtins by
// native index, as the native calling interface makes them.
#pragma once

#include <vector>

#include "engine/vm.h"

namespace zvb::bench {

inline VM& core_vm() {
    static VM vm;
    return vm;
}

inline Value call(const char* name, std::vector<Value> args) {
    VM& vm = core_vm();
    const int32_t index = native_index_by_name(name);
    const BuiltinFn& fn = *table_at(vm.builtins, static_cast<size_t>(index));
    return vm_call_native(vm, fn, args, table_index_is_aware(vm.builtins, index));
}

}  // namespace zvb::bench
