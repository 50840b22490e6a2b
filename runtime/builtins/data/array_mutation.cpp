// Array mutation and splicing builtins.
//
// PUSH, POP, FILLV and COPYV change the ArrayObj passed in, so every value sharing it
// sees the change; the others build new arrays whose elements share heap payloads
// with their sources. Counts and positions are read with value_to_int64.
//
// Policy of the family for inputs it cannot honour: an in-place writer without an
// array to write into raises error 11 ("PUSH: arg 1 must be ARRAY", as FILLV and
// COPYV do); a walk over an array that contains itself raises the runtime error
// "array contains itself", and FILLV and COPYV find out before they change anything.
// Counts and lengths are combined in 64-bit arithmetic without overflow, so every
// count, however large or small, gives the clamped result the rules describe.
//
// Replacing a leaf may release the last reference to an object whose finaliser runs
// program code; the leaf walk of FILLV and COPYV holds its arrays and re-reads their
// lengths after every write, so such code may change them safely.
#include "builtins/data/array_mutation.h"

#include <algorithm>

#include "builtins/data/array_common.h"

namespace zvb {

namespace {

// A new ARRAY holding copies of items[from, to).
Value copy_range(const std::vector<Value>& items, size_t from, size_t to) {
    return value_new_array(std::vector<Value>(items.begin() + static_cast<ptrdiff_t>(from),
                                              items.begin() + static_cast<ptrdiff_t>(to)));
}

// |count| capped at n, without negating the minimum int64.
size_t magnitude_capped(int64_t count, size_t n) {
    const auto len = static_cast<int64_t>(n);
    if (count >= 0) return static_cast<size_t>(std::min(count, len));
    return count <= -len ? n : static_cast<size_t>(-count);
}

// ---- In place -------------------------------------------------------------------------

Value push_body(VM&, Args a) {
    ArrayObj* array = writable_array(a[0]);
    if (!array) throw zvError(kErrWrongType, "PUSH: arg 1 must be ARRAY");
    array->items.push_back(a[1]);
    return value_from_int64(static_cast<int64_t>(array->items.size()));
}

Value pop_body(VM&, Args a) {
    ArrayObj* array = writable_array(a[0]);
    if (!array || array->items.empty()) return value_none();
    Value last = std::move(array->items.back());
    array->items.pop_back();
    return last;
}

// FILLV (Copy false) and COPYV (Copy true): the same walk, differing in their error
// texts and in COPYV reading an array source as its leaves.
template <bool Copy>
Value fill_body(VM&, Args a) {
    const Value& dst = a[0];
    const Value& src = a[1];
    const char* name = Copy ? "COPYV" : "FILLV";
    const char* what = Copy ? " source not supported" : " value not supported";
    if (dst.type != ValueType::ARRAY)
        throw zvError(kErrWrongType, std::string(name) + (Copy ? ": arg 1 (dst) must be ARRAY" : ": arg 1 must be ARRAY"));
    if (src.type == ValueType::STRING) throw zvError(kErrWrongType, std::string(name) + ": STRING" + what);
    if (src.type == ValueType::OBJECT) throw zvError(kErrWrongType, std::string(name) + ": OBJECT" + what);
    if (Copy && src.type == ValueType::ARRAY)
        fill_leaves(dst, flatten_values(src));  // collected first: a shared source reads its old values
    else
        fill_leaves(dst, std::vector<Value>{src});
    return dst;
}

// ---- New arrays -----------------------------------------------------------------------

Value append_body(VM&, Args a) {
    const Value& first = a[0];
    const Value& second = a[1];
    std::vector<Value> out;
    out.reserve(value_as_array(first)->items.size() + value_as_array(second)->items.size() + 2);
    for (const Value* v : {&first, &second}) {
        if (v->type == ValueType::ARRAY) {
            const auto& items = value_as_array(*v)->items;
            out.insert(out.end(), items.begin(), items.end());
        } else {
            out.push_back(*v);
        }
    }
    return value_new_array(std::move(out));
}

// TAKE (Take true) and DROP (Take false): count first, array second.
template <bool Take>
Value take_drop_body(VM&, Args a) {
    const int64_t count = a.integer(0);
    const auto& items = a.items(1);
    const size_t n = items.size();
    const size_t m = magnitude_capped(count, n);
    if (Take) return count >= 0 ? copy_range(items, 0, m) : copy_range(items, n - m, n);
    return count >= 0 ? copy_range(items, m, n) : copy_range(items, 0, n - m);
}

// The elements moved by count positions (toward the end when positive), the vacated
// positions taking the fill.
Value shift_body(VM&, Args a) {
    const auto& items = a.items(0);
    const Value& by = a[1];
    int64_t count;
    if (by.type == ValueType::ARRAY) {
        const auto& first = value_as_array(by)->items;
        count = first.empty() ? 0 : value_to_int64(first[0]);
    } else {
        count = value_to_int64(by);
    }
    const Value fill = a.has(2) ? a[2] : value_from_int64(0);
    const size_t n = items.size();
    std::vector<Value> out;
    out.reserve(n);
    if (magnitude_capped(count, n) == n) {
        out.assign(n, fill);
    } else {
        // |count| < n here, so i - count cannot overflow.
        for (size_t i = 0; i < n; ++i) {
            const int64_t from = static_cast<int64_t>(i) - count;
            out.push_back(from >= 0 && from < static_cast<int64_t>(n) ? items[static_cast<size_t>(from)] : fill);
        }
    }
    return value_new_array(std::move(out));
}

Value chunk_body(VM&, Args a) {
    const auto& items = a.items(0);
    const int64_t size = a.integer(1);
    std::vector<Value> pieces;
    if (size <= 0) return value_new_array();
    const auto width = static_cast<uint64_t>(size);
    pieces.reserve(static_cast<size_t>((items.size() + width - 1) / width));
    for (size_t from = 0; from < items.size();) {
        const size_t to = items.size() - from > width ? from + static_cast<size_t>(width) : items.size();
        pieces.push_back(copy_range(items, from, to));
        from = to;
    }
    return value_new_array(std::move(pieces));
}

Value flatten_body(VM&, Args a) { return value_new_array(flatten_values(a[0])); }

// ---- The table ------------------------------------------------------------------------

constexpr BuiltinRow kRows[] = {
    {"PUSH", 2, 2, push_body},
    {"POP", 1, 1, pop_body},
    {"FILLV", 2, 2, fill_body<false>},
    {"COPYV", 2, 2, fill_body<true>},
    {"APPEND", 2, 2, append_body},
    {"TAKE", 2, 2, take_drop_body<true>},
    {"DROP", 2, 2, take_drop_body<false>},
    {"SHIFT", 2, 3, shift_body},
    {"CHUNK", 2, 2, chunk_body},
    {"FLATTEN", 1, 1, flatten_body},
};

}  // namespace

BuiltinFamily array_mutation_builtins() { return family_of(kRows); }

}  // namespace zvb
