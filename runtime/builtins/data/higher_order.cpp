// Higher-order array builtins.
//
// The function a builtin calls may change the very array being walked (append to it,
// clear it). So the walks go by index and read the array's current length before every
// step, copying the element before the call: elements appended during the walk are
// visited, elements removed are not, and nothing outside the array is ever read. No
// reference into the array is held across a call. An error of the called function ends
// the builtin and its partial result is dropped.
#include "builtins/data/higher_order.h"

#include <algorithm>

#include "builtins/data/array_common.h"

namespace zvb {

namespace {

// Element i of the array value as it is now, or false when the array has no element i.
bool element_now(const Value& array, size_t i, Value& out) {
    const auto& items = value_as_array(array)->items;
    if (i >= items.size()) return false;
    out = items[i];
    return true;
}

enum class Walk { FILTER, SELECT, TAKE_WHILE, DROP_WHILE };

// FILTER, SELECT, TAKE_WHILE and DROP_WHILE (f, array): one walk, four ways of keeping.
template <Walk W>
Value walk_body(VM& vm, Args a) {
    const Value& f = a[0];
    const Value& array = a[1];
    std::vector<Value> out;
    bool dropping = true;
    Value e;
    for (size_t i = 0; element_now(array, i, e); ++i) {
        if (W == Walk::DROP_WHILE && !dropping) {
            out.push_back(std::move(e));
            continue;
        }
        Value r = vm_call_value(vm, f, {e});
        if (W == Walk::SELECT) {
            out.push_back(std::move(r));
            continue;
        }
        const bool keep = value_truthy(r);
        if (W == Walk::FILTER && keep) out.push_back(std::move(e));
        if (W == Walk::TAKE_WHILE) {
            if (!keep) break;
            out.push_back(std::move(e));
        }
        if (W == Walk::DROP_WHILE && !keep) {
            dropping = false;
            out.push_back(std::move(e));
        }
    }
    return value_new_array(std::move(out));
}

// REDUCE (f, array [, initial])
Value reduce_body(VM& vm, Args a) {
    const Value& f = a[0];
    const Value& array = a[1];
    size_t i = 0;
    Value acc;
    if (a.size() >= 3)
        acc = a[2];
    else if (!element_now(array, i++, acc))
        return value_none();
    Value e;
    while (element_now(array, i++, e)) acc = vm_call_value(vm, f, {acc, e});
    return acc;
}

// SCAN (operator, array): the successive accumulators of a fold with a named operator.
Value scan_body(VM& vm, Args a) {
    const std::string op(a.str(0));
    const Value& array = a[1];
    std::vector<Value> out;
    Value acc;
    if (!element_now(array, 0, acc)) return value_new_array();
    out.push_back(acc);
    Value e;
    for (size_t i = 1; element_now(array, i, e); ++i) {
        acc = vm_apply_named_op(vm, op, acc, e);
        out.push_back(acc);
    }
    return value_new_array(std::move(out));
}

// ANY (Want true) and ALL (Want false): whether some leaf has the truthiness Want.
template <bool Want>
Value any_all_body(VM&, Args a) {
    bool found = false;
    for_each_leaf_run(a[0], [&found](const Value* p, const Value* end) {
        for (; p != end && !found; ++p) found = value_truthy(*p) == Want;
    });
    return value_from_bool(Want ? found : !found);
}

// ZIP (arrays...): tuples up to the shortest (its count gives it one array at least).
Value zip_body(VM&, Args a) {
    size_t m = SIZE_MAX;
    for (const Value& v : a.all()) m = std::min(m, value_as_array(v)->items.size());
    std::vector<Value> out;
    out.reserve(m);
    for (size_t i = 0; i < m; ++i) {
        std::vector<Value> tuple;
        tuple.reserve(a.size());
        for (const Value& v : a.all()) tuple.push_back(value_as_array(v)->items[i]);
        out.push_back(value_new_array(std::move(tuple)));
    }
    return value_new_array(std::move(out));
}

Value enumerate_body(VM&, Args a) {
    const auto& items = a.items(0);
    std::vector<Value> out;
    out.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        out.push_back(value_new_array({value_from_int64(static_cast<int64_t>(i)), items[i]}));
    return value_new_array(std::move(out));
}

constexpr BuiltinRow kRows[] = {
    {"ANY", 1, 1, any_all_body<true>, "ANY([A, B]) tells whether any is true"},
    {"ALL", 1, 1, any_all_body<false>, "ALL([A, B]) tells whether all are true"},
    {"SCAN", 2, 2, scan_body},
    {"SELECT", 2, 2, walk_body<Walk::SELECT>},
    {"FILTER", 2, 2, walk_body<Walk::FILTER>},
    {"TAKE_WHILE", 2, 2, walk_body<Walk::TAKE_WHILE>},
    {"DROP_WHILE", 2, 2, walk_body<Walk::DROP_WHILE>},
    {"ENUMERATE", 1, 1, enumerate_body},
    {"REDUCE", 2, 3, reduce_body},
    {"ZIP", 1, kAnyCount, zip_body},
};

}  // namespace

BuiltinFamily higher_order_builtins() { return family_of(kRows); }

}  // namespace zvb
