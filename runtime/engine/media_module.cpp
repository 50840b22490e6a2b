// The media builtins' rows and the loading of the module behind them (see
// media_module.h).
#include "engine/media_module.h"

#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "engine/builtin_registration.h"
#include "engine/vm.h"
#include "platform/shared_library.h"

namespace zvb {

namespace {

struct MediaRow {
    MediaGroup group;
    BuiltinRow row;
};

#define ZVB_MEDIA_ROW(group, name, min, max, body) {MediaGroup::group, {name, min, max, media_first_call}},
const MediaRow kRows[] = {
#include "media_rows/media_builtins.def"
};
#undef ZVB_MEDIA_ROW
constexpr size_t kRowCount = std::size(kRows);

// The loaded module: its table, which matches kRows row for row, and the bodies by
// name. Written once under the lock, then only read.
struct LoadedModule {
    const MediaModule* table = nullptr;
    std::unordered_map<std::string_view, BuiltinBody> by_name;
};

std::mutex g_load_lock;
std::atomic<const LoadedModule*> g_loaded{nullptr};
std::atomic<MediaModuleEntry> g_linked_entry{nullptr};

// The module's table checked against the runtime's rows; "" when they match.
std::string mismatch(const MediaModule* m) {
    if (m->count != kRowCount) return "its builtins are not this runtime's";
    for (size_t i = 0; i < kRowCount; ++i)
        if (std::strcmp(m->bodies[i].name, kRows[i].row.name) != 0 || !m->bodies[i].body)
            return std::string("its builtin ") + m->bodies[i].name + " is not this runtime's " + kRows[i].row.name;
    return "";
}

// The module's file beside the runtime's own (the shared library, or the program
// that links the runtime in), whose folder was fixed when the runtime was loaded; ""
// when the loader cannot tell where that is.
std::string module_path() {
    const std::string dir = runtime_library_dir();
    if (dir.empty()) return "";
    return (dir == "/" ? dir : dir + "/") + kMediaModuleFileName;
}

// Opens the module and asks it for its table; null with the reason on failure.
const MediaModule* open_module(std::string& why) {
    MediaModuleEntry entry = g_linked_entry.load(std::memory_order_acquire);
    std::string where = "the linked media module";
    void* library = nullptr;
    if (!entry) {
        where = module_path();
        if (where.empty()) {
            why = std::string("cannot find the folder of the runtime, where ") + kMediaModuleFileName + " lies";
            return nullptr;
        }
        library = shared_library_open(where);
        if (!library) {
            why = shared_library_last_error();
            return nullptr;
        }
        entry = reinterpret_cast<MediaModuleEntry>(shared_library_symbol(library, kMediaModuleEntryName));
        if (!entry) {
            why = shared_library_last_error();
            shared_library_close(library);
            return nullptr;
        }
    }
    const MediaModule* table = entry(kMediaModuleVersion);
    if (!table) {
        why = where + ": it was built for another runtime";
        if (library) shared_library_close(library);
        return nullptr;
    }
    // A module that answered has set itself up (its services are installed): it
    // stays loaded, even when its table turns out not to fit.
    why = mismatch(table);
    if (why.empty()) return table;
    why = where + ": " + why;
    return nullptr;
}

// The loaded module, loading it on the first call; null with the reason on failure.
const LoadedModule* loaded_module(std::string& why) {
    if (const LoadedModule* m = g_loaded.load(std::memory_order_acquire)) return m;
    std::lock_guard<std::mutex> lock(g_load_lock);
    if (const LoadedModule* m = g_loaded.load(std::memory_order_relaxed)) return m;
    const MediaModule* table = open_module(why);
    if (!table) return nullptr;
    auto* m = new LoadedModule();  // lives as long as the process, as the module does
    m->table = table;
    for (size_t i = 0; i < table->count; ++i) m->by_name.emplace(table->bodies[i].name, table->bodies[i].body);
    g_loaded.store(m, std::memory_order_release);
    return m;
}

BuiltinBody body_of(const LoadedModule& m, std::string_view name) {
    const auto it = m.by_name.find(name);
    return it == m.by_name.end() ? nullptr : it->second;
}

// Every builtin of the machine still bound to the stub gets the module's body; a
// builtin bound to anything else (a host's native of the same name) stays.
void bind_module_bodies(VM& vm, const LoadedModule& m) {
    for (BuiltinFn& fn : table_own_natives(vm.builtins))
        if (fn.body == media_first_call) fn.body = body_of(m, fn.name);
}

}  // namespace

size_t media_builtin_count() { return kRowCount; }

void register_media_builtins(VM& vm, MediaGroup group) {
    const LoadedModule* m = g_loaded.load(std::memory_order_acquire);
    for (size_t i = 0; i < kRowCount; ++i) {
        if (kRows[i].group != group) continue;
        BuiltinRow row = kRows[i].row;
        if (m) row.body = m->table->bodies[i].body;
        register_row(vm, row);
    }
}

Value media_first_call(VM& vm, Args a) {
    std::string why;
    const LoadedModule* m = loaded_module(why);
    if (!m) throw zvError(kErrRuntime, std::string(a.name()) + ": " + why, 0);
    bind_module_bodies(vm, *m);
    const BuiltinBody body = body_of(*m, a.name());
    if (!body) throw zvError(kErrRuntime, std::string(a.name()) + ": no such media builtin", 0);
    return body(vm, a);
}

std::string load_media_module() {
    std::string why;
    loaded_module(why);
    return why;
}

void use_linked_media_module(MediaModuleEntry entry) { g_linked_entry.store(entry, std::memory_order_release); }

}  // namespace zvb
