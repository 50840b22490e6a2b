// Host natives: functions of the host application that zvBasic code calls like
// builtins. Arguments reach the host's callback as value ids that live for the call;
// the id it returns is consumed as the call's result. Host natives receive ARRAY
// arguments whole.
//
// A host native is a builtin of the handle's machine: calls of its name reach it
// before any function of that name, so a program may not define one (the parser
// refuses the definition, builtin_names.h). Names are the process's: once bound, a
// name is compiled as a builtin call in every handle, where the handle's own function
// of that name would never be called again. So a name that the code of any live
// handle defines as a function is not registered; the handles count those names
// together, under the lock that registration holds while it binds.
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "api/embed_handle.h"
#include "engine/builtin_registration.h"
#include "frontend/builtin_names.h"

using namespace zvb;
using namespace zvb::embed;

namespace {

// For each name, how many live handles' code defines a function of it.
struct DefinedNames {
    std::mutex lock;
    std::unordered_map<std::string, int64_t> handles;
};

// Never destroyed: a handle may be shut down while the process exits.
DefinedNames& defined_names() {
    static DefinedNames* names = new DefinedNames;
    return *names;
}

Value call_host_native(EmbedHandle* h, EmbedNativeFn fn, void* user, const std::vector<Value>& args) {
    std::vector<int64_t> ids;
    ids.reserve(args.size());
    for (const Value& a : args) ids.push_back(store_value(*h, a));
    HostCode host_code(*h, HostCode::function);
    int64_t result = 0;
    {
        MachineInUse in_use(h->vm);
        result = fn(h, static_cast<int32_t>(ids.size()), ids.empty() ? nullptr : ids.data(), user);
    }
    // The arguments live on in the program; only their ids go. A callback that
    // returns one of them thus gives NONE.
    for (int64_t id : ids) release_value(*h, id);
    Value out;
    auto it = result != 0 ? h->values.find(result) : h->values.end();
    if (it != h->values.end()) {
        out = std::move(it->second);
        h->values.erase(it);
    }
    host_code.returned();
    return out;
}

}  // namespace

namespace zvb::embed {

void claim_function_names(EmbedHandle& h, const std::vector<FuncProto>& functions) {
    DefinedNames& names = defined_names();
    std::lock_guard<std::mutex> hold(names.lock);
    // All or none: a text that fails claims nothing.
    for (const FuncProto& f : functions)
        if (!h.claimed_names.count(f.name) && bound_native_index(f.name) >= 0)
            throw std::runtime_error(f.name + ": a builtin has that name, so a call of " + f.name +
                                     " would reach the builtin, never this definition; give it another name");
    // A generated function's name is the compiler's own, never a host native's, and
    // goes with the function; claiming it would keep it for the handle's life.
    for (const FuncProto& f : functions)
        if (f.held_name.type == ValueType::NONE && h.claimed_names.insert(f.name).second) ++names.handles[f.name];
}

void release_function_names(EmbedHandle& h) {
    DefinedNames& names = defined_names();
    std::lock_guard<std::mutex> hold(names.lock);
    for (const std::string& name : h.claimed_names) {
        auto it = names.handles.find(name);
        if (it != names.handles.end() && --it->second == 0) names.handles.erase(it);
    }
    h.claimed_names.clear();
}

}  // namespace zvb::embed

extern "C" {

int32_t zvb_embed_register_native(EmbedHandle* h, const char* name, int32_t min_args, int32_t max_args,
                                  EmbedNativeFn fn, void* user) {
    if (!h || !name || !fn) return 0;
    try {
        const std::string exact(name);
        if (max_args >= 0 && min_args > max_args) {
            h->last_error = exact + ": at least " + std::to_string(min_args) + " argument(s) but at most " +
                            std::to_string(max_args) + ": no call could be made";
            return 0;
        }
        DefinedNames& names = defined_names();
        std::lock_guard<std::mutex> hold(names.lock);
        if (names.handles.count(exact) || h->vm.function_index.count(exact)) {
            h->last_error = exact + ": the code loaded in this or another handle defines a function of that name, "
                                    "which the host function would hide; not registered";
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
