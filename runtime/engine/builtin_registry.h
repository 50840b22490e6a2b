// Builtins bound to names in one machine, and the process-wide native index.
//
// Every builtin name gets one number for the whole process (the native index), so the
// compiler can bake it into CALL_NATIVE and every machine's table follows the same
// numbering. A machine keeps its builtins by index; a call by exact name finds the
// name's index first. The process keeps each name once, for good, so a bound builtin
// refers to its name without a copy. A builtin that is not array-aware is applied
// element by element when it receives ARRAY arguments.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/builtin_api.h"
#include "engine/operators.h"

namespace zvb {

// A builtin that is not a table row: a host's native, a foreign function, a stub.
using HostNativeFn = std::function<Value(VM& vm, const std::vector<Value>& args)>;

// One bound builtin: a table row's body or a host callable, behind an optional
// argument-count test. Copies keep the name they were built with, so the count
// errors name the original even when a copy is bound to another name. The name is
// the process's own copy (native_name_view), NUL-terminated and never freed.
struct BuiltinFn {
    BuiltinBody body = nullptr;
    std::shared_ptr<const HostNativeFn> host;
    std::string_view name;
    int32_t min_args = kUncounted;  // negative: no count test
    int32_t max_args = kAnyCount;   // negative: no maximum
    const char* too_many_hint = nullptr;  // the row's, for the count error

    explicit operator bool() const { return body != nullptr || host != nullptr; }

    // Tests the count (error 23 "NAME: expected at least N argument(s), got M" /
    // "expected at most", or with a hint "NAME: expected 1 argument, got 2 (HINT)"),
    // then runs the body.
    Value call(VM& vm, const std::vector<Value>& args) const {
        if (min_args >= 0) check_count(args.size());
        return run(vm, args);
    }

    // The body alone, for a call whose count was tested already.
    Value run(VM& vm, const std::vector<Value>& args) const {
        if (body) return body(vm, Args(name.data(), args));
        return (*host)(vm, args);
    }

    void check_count(size_t n) const;
};

BuiltinFn builtin_from_row(const BuiltinRow& row);
BuiltinFn builtin_from_host(std::string_view name, HostNativeFn fn);

// A machine's builtins. Machines that bind the same builtins (every ASYNC task's, the
// core's at construction) share one vector of them, which never changes while shared:
// a table that binds a builtin takes a copy of its own first. So a machine costs no
// memory for its builtins until it binds one of its own (a host's native, the media).
struct BuiltinTable {
    // By native index; empty where undefined; null when nothing is bound.
    std::shared_ptr<std::vector<BuiltinFn>> natives;
    std::vector<int8_t> native_aware_cache;              // -1 unknown, 0 broadcast, 1 whole; grows as asked
    std::unordered_set<std::string> host_native_names;   // embedding host's names: array-aware
};

// The process-wide native index. Indexes are handed out in order of first
// registration and never removed or reused.
int32_t native_index_intern(std::string_view name);
// The same, with the process's copy of the name (see native_name_view), in one look-up.
struct NativeName {
    int32_t index;
    std::string_view text;
};
NativeName native_name_intern(std::string_view name);
// -1 when no machine of the process has registered the name.
int32_t native_index_by_name(std::string_view name);
// "" for a negative or unknown index.
std::string native_name_by_index(int32_t index);
// How many names have an index.
size_t native_index_count();
// The process's copy of a registered name: NUL-terminated, valid for the process's
// life. The index must be one that native_index_intern returned.
std::string_view native_name_view(int32_t index);

bool is_array_aware_builtin(std::string_view name);
size_t array_aware_builtin_count();

// What a builtin that only gives a value gives (engine/value_only.cpp): a new array or
// string made from its first argument, or another value; ACTS for a builtin that acts
// and for a name that is no builtin. A call of such a builtin written as a statement
// is a compile error.
enum class GivenValue : uint8_t { ACTS, NEW_ARRAY, NEW_STRING, OTHER };
GivenValue builtin_only_gives(std::string_view name);
size_t value_only_builtin_count();

// Binds a builtin to its name (replacing an earlier one) and to its native index.
void table_define(BuiltinTable& table, std::string_view name, BuiltinFn fn);
// The same for a table row, with its counts (builtin_from_row bound to the row's name).
void table_define_row(BuiltinTable& table, const BuiltinRow& row);
// The builtin bound to a name (exact, no case folding), or null.
const BuiltinFn* table_find(const BuiltinTable& table, std::string_view name);
// The builtin bound at a native index, or null.
inline const BuiltinFn* table_at(const BuiltinTable& table, size_t index) {
    if (!table.natives || index >= table.natives->size()) return nullptr;
    const BuiltinFn& fn = (*table.natives)[index];
    return fn ? &fn : nullptr;
}
// Room for this many native indexes, so a machine's registrations never regrow it.
void table_reserve(BuiltinTable& table, size_t count);
// Binds in `table` what `from` binds, sharing its builtins (each keeps its own record of
// which builtins take arrays whole, and of its host's names).
void table_share(BuiltinTable& table, const BuiltinTable& from);
// The table's builtins, to be changed in place: its own copy, taken now if it shares them.
std::vector<BuiltinFn>& table_own_natives(BuiltinTable& table);
// The names bound in the table, in native-index order.
std::vector<std::string_view> table_names(const BuiltinTable& table);
// Whether the builtin at a native index receives arrays whole (cached per index).
bool table_index_is_aware(BuiltinTable& table, int32_t index);
// Whether the builtin of this name receives arrays whole (decided at every call).
bool table_name_is_aware(const BuiltinTable& table, std::string_view name);

// Calls a builtin: broadcast element by element when it is not array-aware and an
// argument is an ARRAY; nothing is caught. The count is tested once, before any
// element, so an empty array never lets a wrong count through.
inline Value vm_call_native(VM& vm, const BuiltinFn& fn, const std::vector<Value>& args, bool array_aware) {
    if (fn.min_args >= 0) fn.check_count(args.size());
    if (!array_aware) {
        for (const auto& a : args)
            if (a.type == ValueType::ARRAY)
                return broadcast_apply([&](const std::vector<Value>& row) { return fn.run(vm, row); }, args);
    }
    return fn.run(vm, args);
}

}  // namespace zvb
