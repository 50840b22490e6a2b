// Registering builtins and constants in a machine.
#include "engine/builtin_registration.h"

#include "engine/vm.h"

namespace zvb {

void register_builtin(VM& vm, std::string_view name, int32_t min_args, int32_t max_args, BuiltinFn fn) {
    fn.name = native_name_intern(name).text;
    fn.min_args = min_args < 0 ? 0 : min_args;
    fn.max_args = max_args;
    define_native(vm, name, std::move(fn));
}

// A builtin defined while a program runs (a host's native, a DECLARE that EXECUTE runs)
// comes before the user function that a call site of its name has cached: no cache
// made before it is trusted.
void define_native(VM& vm, std::string_view name, BuiltinFn fn) {
    table_define(vm.builtins, name, std::move(fn));
    vm.generation = vm_new_cache_stamp();
}

void register_row(VM& vm, const BuiltinRow& row) {
    table_define_row(vm.builtins, row);
    vm.generation = vm_new_cache_stamp();
}

void define_constant(VM& vm, const std::string& name, Value value) {
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    vm_set_global(vm, upper, std::move(value));
    vm_mark_constant(vm, upper);
}

}  // namespace zvb
