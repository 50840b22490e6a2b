// The native index and a machine's tables of builtins.
#include "engine/builtin_registry.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace zvb {

namespace {

// Every name the process has given an index, looked up by an open-addressed table of
// indexes. Names are only ever added, and their text is copied into blocks that are
// never freed, so the views handed out stay valid for the process's life. A machine
// starts by naming some 550 builtins: a few flat arrays keep that to a handful of
// pages where a node per name would take dozens.
struct NativeIndexRegistry {
    static constexpr size_t kTextBlock = 4096;

    std::shared_mutex mutex;
    std::vector<std::string_view> names;  // by index
    std::vector<int32_t> slots;           // index + 1, or 0 for an empty slot; a power of two long
    std::vector<std::unique_ptr<char[]>> text;
    char* text_next = nullptr;
    size_t text_left = 0;

    NativeIndexRegistry() : slots(2048, 0) { names.reserve(1024); }

    size_t home(std::string_view name) const { return std::hash<std::string_view>()(name) & (slots.size() - 1); }

    int32_t find(std::string_view name) const {
        for (size_t i = home(name);; i = (i + 1) & (slots.size() - 1)) {
            const int32_t slot = slots[i];
            if (slot == 0) return -1;
            if (names[static_cast<size_t>(slot - 1)] == name) return slot - 1;
        }
    }

    void place(int32_t index) {
        size_t i = home(names[static_cast<size_t>(index)]);
        while (slots[i] != 0) i = (i + 1) & (slots.size() - 1);
        slots[i] = index + 1;
    }

    // A NUL-terminated copy of the name (builtin bodies receive their name as a C string).
    std::string_view keep(std::string_view name) {
        if (text_left < name.size() + 1) {
            const size_t size = std::max(kTextBlock, name.size() + 1);
            text.emplace_back(new char[size]);
            text_next = text.back().get();
            text_left = size;
        }
        char* copy = text_next;
        name.copy(copy, name.size());
        copy[name.size()] = '\0';
        text_next += name.size() + 1;
        text_left -= name.size() + 1;
        return std::string_view(copy, name.size());
    }

    int32_t add(std::string_view name) {
        const auto index = static_cast<int32_t>(names.size());
        names.push_back(keep(name));
        if (names.size() * 2 > slots.size()) {  // at most half full
            slots.assign(slots.size() * 2, 0);
            for (int32_t i = 0; i <= index; ++i) place(i);
        } else {
            place(index);
        }
        return index;
    }
};

// Created on first use and never destroyed: machines on other threads may still
// register or look up while the process exits.
NativeIndexRegistry& registry() {
    static NativeIndexRegistry* r = new NativeIndexRegistry();
    return *r;
}

}  // namespace

NativeName native_name_intern(std::string_view name) {
    NativeIndexRegistry& r = registry();
    {
        std::shared_lock<std::shared_mutex> lock(r.mutex);
        const int32_t index = r.find(name);
        if (index >= 0) return {index, r.names[static_cast<size_t>(index)]};
    }
    std::lock_guard<std::shared_mutex> lock(r.mutex);
    int32_t index = r.find(name);
    if (index < 0) index = r.add(name);
    return {index, r.names[static_cast<size_t>(index)]};
}

int32_t native_index_intern(std::string_view name) { return native_name_intern(name).index; }

int32_t native_index_by_name(std::string_view name) {
    NativeIndexRegistry& r = registry();
    std::shared_lock<std::shared_mutex> lock(r.mutex);
    return r.find(name);
}

std::string native_name_by_index(int32_t index) {
    NativeIndexRegistry& r = registry();
    std::shared_lock<std::shared_mutex> lock(r.mutex);
    if (index < 0 || static_cast<size_t>(index) >= r.names.size()) return std::string();
    return std::string(r.names[static_cast<size_t>(index)]);
}

size_t native_index_count() {
    NativeIndexRegistry& r = registry();
    std::shared_lock<std::shared_mutex> lock(r.mutex);
    return r.names.size();
}

std::string_view native_name_view(int32_t index) {
    NativeIndexRegistry& r = registry();
    std::shared_lock<std::shared_mutex> lock(r.mutex);
    return r.names.at(static_cast<size_t>(index));
}

void throw_too_many_arguments(std::string_view name, int min_args, int max_args, size_t got, const char* hint) {
    if (!hint)
        throw zvError(kErrWrongArgCount, std::string(name) + ": expected at most " + std::to_string(max_args) +
                                             " argument(s), got " + std::to_string(got));
    // A hinted builtin is one users call with a list of values; the message reads as a
    // sentence for them.
    throw zvError(kErrWrongArgCount, std::string(name) + ": expected " + (min_args == max_args ? "" : "at most ") +
                                         std::to_string(max_args) + (max_args == 1 ? " argument" : " arguments") +
                                         ", got " + std::to_string(got) + " (" + hint + ")");
}

void BuiltinFn::check_count(size_t n) const {
    if (n < static_cast<size_t>(min_args))
        throw zvError(kErrWrongArgCount, std::string(name) + ": expected at least " + std::to_string(min_args) +
                                             " argument(s), got " + std::to_string(n));
    if (max_args < 0 || n <= static_cast<size_t>(max_args)) return;
    throw_too_many_arguments(name, min_args, max_args, n, too_many_hint);
}

namespace {

BuiltinFn fn_of_row(const BuiltinRow& row, std::string_view name) {
    BuiltinFn fn;
    fn.body = row.body;
    fn.name = name;
    fn.min_args = row.min_args;
    fn.max_args = row.max_args;
    fn.too_many_hint = row.too_many_hint;
    return fn;
}

void table_set(BuiltinTable& table, int32_t index, BuiltinFn fn) {
    auto i = static_cast<size_t>(index);
    std::vector<BuiltinFn>& natives = table_own_natives(table);
    if (i >= natives.size()) natives.resize(i + 1);
    natives[i] = std::move(fn);
    if (i < table.native_aware_cache.size()) table.native_aware_cache[i] = -1;  // decide afresh for the new function
}

}  // namespace

BuiltinFn builtin_from_row(const BuiltinRow& row) { return fn_of_row(row, native_name_intern(row.name).text); }

BuiltinFn builtin_from_host(std::string_view name, HostNativeFn host) {
    BuiltinFn fn;
    fn.host = std::make_shared<const HostNativeFn>(std::move(host));
    fn.name = native_name_intern(name).text;
    return fn;
}

void table_define(BuiltinTable& table, std::string_view name, BuiltinFn fn) {
    table_set(table, native_index_intern(name), std::move(fn));
}

void table_define_row(BuiltinTable& table, const BuiltinRow& row) {
    const NativeName name = native_name_intern(row.name);
    table_set(table, name.index, fn_of_row(row, name.text));
}

const BuiltinFn* table_find(const BuiltinTable& table, std::string_view name) {
    const int32_t index = native_index_by_name(name);
    return index < 0 ? nullptr : table_at(table, static_cast<size_t>(index));
}

void table_reserve(BuiltinTable& table, size_t count) { table_own_natives(table).reserve(count); }

std::vector<BuiltinFn>& table_own_natives(BuiltinTable& table) {
    // A count of one is this table's alone: no other table can reach the vector to
    // share it meanwhile (tables share only from the process's tables, which keep
    // theirs). The copy keeps the room the shared one had.
    if (!table.natives) {
        table.natives = std::make_shared<std::vector<BuiltinFn>>();
    } else if (table.natives.use_count() > 1) {
        // Copied: another table may be reading it on another thread.
        auto own = std::make_shared<std::vector<BuiltinFn>>();
        own->reserve(table.natives->capacity());
        own->assign(table.natives->begin(), table.natives->end());
        table.natives = std::move(own);
    }
    return *table.natives;
}

void table_share(BuiltinTable& table, const BuiltinTable& from) {
    table.natives = from.natives;
    table.native_aware_cache.clear();
    table.host_native_names = from.host_native_names;
}

std::vector<std::string_view> table_names(const BuiltinTable& table) {
    std::vector<std::string_view> names;
    const size_t count = table.natives ? table.natives->size() : 0;
    for (size_t i = 0; i < count; ++i)
        if (table_at(table, i)) names.push_back(native_name_view(static_cast<int32_t>(i)));
    return names;
}

namespace {

// Engine builtins that receive arrays whole without being on the fixed list:
// __PIPE_APPLY hands its function value (a lambda with captures or a partial
// application is an ARRAY) and the piped value to an ordinary call, which broadcasts
// when the function does.
bool passes_arrays_on(std::string_view name) { return name == "__PIPE_APPLY"; }

}  // namespace

bool table_name_is_aware(const BuiltinTable& table, std::string_view name) {
    return is_array_aware_builtin(name) || passes_arrays_on(name) ||
           table.host_native_names.count(std::string(name)) != 0;
}

bool table_index_is_aware(BuiltinTable& table, int32_t index) {
    auto i = static_cast<size_t>(index);
    if (i < table.native_aware_cache.size() && table.native_aware_cache[i] >= 0) return table.native_aware_cache[i] == 1;
    bool aware = table_name_is_aware(table, native_name_by_index(index));
    if (i >= table.native_aware_cache.size()) table.native_aware_cache.resize(i + 1, -1);
    table.native_aware_cache[i] = aware ? 1 : 0;
    return aware;
}

}  // namespace zvb
