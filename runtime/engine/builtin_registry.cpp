// The native index and a machine's tables of builtins.
#include "engine/builtin_registry.h"

#include <mutex>

namespace zvb {

namespace {

struct NativeIndexRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, int32_t> by_name;
    std::vector<std::string> names;
};

// Created on first use and never destroyed: machines on other threads may still
// register or look up while the process exits.
NativeIndexRegistry& registry() {
    static NativeIndexRegistry* r = new NativeIndexRegistry();
    return *r;
}

}  // namespace

int32_t native_index_intern(std::string_view name) {
    NativeIndexRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto [it, inserted] = r.by_name.try_emplace(std::string(name), static_cast<int32_t>(r.names.size()));
    if (inserted) r.names.emplace_back(name);
    return it->second;
}

int32_t native_index_by_name(std::string_view name) {
    NativeIndexRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.by_name.find(std::string(name));
    return it == r.by_name.end() ? -1 : it->second;
}

std::string native_name_by_index(int32_t index) {
    NativeIndexRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (index < 0 || static_cast<size_t>(index) >= r.names.size()) return std::string();
    return r.names[static_cast<size_t>(index)];
}

void BuiltinFn::check_count(size_t n) const {
    if (n < static_cast<size_t>(min_args))
        throw zvError(kErrWrongArgCount, name + ": expected at least " + std::to_string(min_args) +
                                             " argument(s), got " + std::to_string(n));
    if (max_args >= 0 && n > static_cast<size_t>(max_args))
        throw zvError(kErrWrongArgCount, name + ": expected at most " + std::to_string(max_args) +
                                             " argument(s), got " + std::to_string(n));
}

BuiltinFn builtin_from_row(const BuiltinRow& row) {
    BuiltinFn fn;
    fn.body = row.body;
    fn.name = row.name;
    fn.min_args = row.min_args;
    fn.max_args = row.max_args;
    return fn;
}

BuiltinFn builtin_from_host(std::string name, HostNativeFn host) {
    BuiltinFn fn;
    fn.host = std::make_shared<const HostNativeFn>(std::move(host));
    fn.name = std::move(name);
    return fn;
}

void table_define(BuiltinTable& table, const std::string& name, BuiltinFn fn) {
    int32_t index = native_index_intern(name);
    auto i = static_cast<size_t>(index);
    if (i >= table.native_table.size()) {
        table.native_table.resize(i + 1);
        table.native_aware_cache.resize(i + 1, -1);
    }
    table.native_table[i] = fn;
    table.native_aware_cache[i] = -1;  // decide afresh for the new function
    table.natives[name] = std::move(fn);
}

const BuiltinFn* table_find(const BuiltinTable& table, std::string_view name) {
    auto it = table.natives.find(std::string(name));
    return it == table.natives.end() ? nullptr : &it->second;
}

namespace {

// Engine builtins that broadcast for themselves: __PIPE_APPLY receives its function
// value whole (a lambda with captures or a partial application is an ARRAY) and
// applies it element by element over the piped value only.
bool broadcasts_itself(std::string_view name) { return name == "__PIPE_APPLY"; }

}  // namespace

bool table_name_is_aware(const BuiltinTable& table, std::string_view name) {
    return is_array_aware_builtin(name) || broadcasts_itself(name) ||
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
