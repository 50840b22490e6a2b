// Finalisers of user-defined types: an instance (an OBJECT whose "__TYPE__" member
// names its type T) whose type declares SUB DISPOSE gets T.DISPOSE called with itself
// when its last reference goes away.
//
// The last reference can go away anywhere: inside a store, a return, a builtin body
// that is rearranging an array. Running program code there could reallocate the
// stack or a container under a live reference, so dispose_hook never runs code: it
// queues the instance on the releasing thread's machine in use (vm_thread_current:
// the machine a host marked as in use, else the newest one; keeping it alive),
// and the machine runs the queue at a safe point: the next loop head of a run, or
// the end of the outermost call or run. A finaliser that stores its instance
// somewhere resurrects it; when that reference goes away the finaliser runs again.
#include <utility>

#include "engine/vm.h"

namespace zvb {

namespace {

constexpr std::string_view kTypeMember = "__TYPE__";

// The name of the instance's finaliser ("" when the object is no typed instance).
std::string finaliser_name(const ObjectObj* obj) {
    const Value* type = object_find(obj, kTypeMember);
    if (!type || type->type != ValueType::STRING) return std::string();
    return std::string(value_text(*type)) + ".DISPOSE";
}

// Drops the queue's reference. When nobody else holds the instance, it is destroyed
// here without consulting the hook again (its finaliser has had its turn).
void drop_after_finaliser(Value& instance) {
    HeapObject* h = instance.heap;
    if (heap_object_count(h) == 1) {
        instance.type = ValueType::NONE;
        instance.bits = 0;
        heap_object_destroy(h);
        return;
    }
    instance = Value();
}

}  // namespace

void dispose_hook(HeapObject* h) {
    if (!h) return;
    VM* vm = vm_thread_current();
    if (!vm || vm->closing || h->kind != HeapKind::OBJECT) return;
    std::string name = finaliser_name(static_cast<ObjectObj*>(h));
    if (name.empty() || !vm_has_function(*vm, name)) return;
    heap_object_retain(h);
    vm->pending_finalisers.push_back(Value::adopt(ValueType::OBJECT, h));
    vm->finalisers_due = true;
}

void vm_run_finalisers(VM& vm) {
    while (!vm.pending_finalisers.empty()) {
        std::vector<Value> batch;
        batch.swap(vm.pending_finalisers);
        vm.finalisers_due = false;
        for (Value& instance : batch) {
            if (!vm.abort_requested) {
                try {
                    vm_call_by_name(vm, finaliser_name(instance.obj()), std::vector<Value>{instance});
                } catch (...) {
                    // A failing finaliser is silent; the instance goes as without the error.
                }
            }
            drop_after_finaliser(instance);
        }
    }
    vm.finalisers_due = false;
}

}  // namespace zvb
