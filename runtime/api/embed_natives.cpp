// Host natives: functions of the host application that zvBasic code calls like
// builtins. Arguments reach the host's callback as value ids that live for the call;
// the id it returns is consumed as the call's result. Host natives receive ARRAY
// arguments whole.
//
// A host native is a builtin of the handle's machine: calls of its name reach it
// before any function of that name, so a program may not define one (the parser
// refuses the definition, builtin_names.h), and a name the loaded code already
// defines as a FUNCTION or SUB is not registered: that function would never be
// called again.
#include <vector>

#include "api/embed_handle.h"
#include "engine/builtin_registration.h"

using namespace zvb;
using namespace zvb::embed;

namespace {

Value call_host_native(EmbedHandle* h, EmbedNativeFn fn, void* user, const std::vector<Value>& args) {
    std::vector<int64_t> ids;
    ids.reserve(args.size());
    for (const Value& a : args) ids.push_back(store_value(*h, a));
    int64_t result = 0;
    {
        MachineInUse in_use(h->vm);
        result = fn(h, static_cast<int32_t>(ids.size()), ids.empty() ? nullptr : ids.data(), user);
    }
    // The arguments live on in the program; only their ids go. A callback that
    // returns one of them thus gives NONE.
    for (int64_t id : ids) release_value(*h, id);
    auto it = result != 0 ? h->values.find(result) : h->values.end();
    if (it == h->values.end()) return Value();
    Value out = std::move(it->second);
    h->values.erase(it);
    return out;
}

}  // namespace

extern "C" {

int32_t zvb_embed_register_native(EmbedHandle* h, const char* name, int32_t min_args, int32_t max_args,
                                  EmbedNativeFn fn, void* user) {
    if (!h || !name || !fn) return 0;
    try {
        const std::string exact(name);
        if (h->vm.function_index.count(exact)) {
            h->last_error = exact + ": the loaded code defines a function of that name, which the host function "
                                    "would hide; not registered";
            return 0;
        }
        // Named before binding, so the machine decides the new builtin's array
        // handling with the name already among the host's.
        h->vm.builtins.host_native_names.insert(exact);
        HostNativeFn body = [h, fn, user](VM&, const std::vector<Value>& args) {
            return call_host_native(h, fn, user, args);
        };
        register_builtin(h->vm, exact, min_args, max_args, builtin_from_host(exact, std::move(body)));
    } catch (...) {
        return 0;
    }
    return 1;
}

}  // extern "C"
