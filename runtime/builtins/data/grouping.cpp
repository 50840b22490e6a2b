// Grouping and tallies. A group's key is a display text (value_to_string), so INT64 1,
// FLOAT64 1.0 and the STRING "1" share a group; groups keep the order in which their
// keys first occur, and elements keep their input order inside a group. Every builtin
// finds an existing group through a hash index on the key (display_keys.h), which
// makes no text for an integer.
//
// GROUPBY calls a function per element; it walks the array by index against its
// current length, copying each element before the call, so a function that changes
// the array cannot make it read outside it (elements it appends are grouped too).
#include "builtins/data/grouping.h"

#include <string>

#include "builtins/data/array_common.h"
#include "builtins/data/display_keys.h"

namespace zvb {

namespace {

// Groups in order of first occurrence, found by display key (display_keys.h).
class Groups {
public:
    // The index of the group of this key, opening a new one at the end when needed;
    // opened tells which.
    size_t find_or_open(const Value& key, bool& opened) {
        const auto [group, fresh] = index_.put(key);
        opened = fresh;
        return group;
    }
    size_t size() const { return index_.size(); }
    // Walks ahead of the lookups (DisplayIndex::prefetch).
    void look_ahead(const std::vector<Value>& keys, size_t i) const {
        if (i + kLookAhead < keys.size()) index_.prefetch(keys[i + kLookAhead]);
    }

private:
    static constexpr size_t kLookAhead = 8;
    DisplayIndex index_;
};

// GROUPBY (f, array): an OBJECT from each key text to the ARRAY of its elements.
Value groupby_body(VM& vm, Args a) {
    const Value& f = a[0];
    const Value& array = a[1];
    Groups groups;
    std::vector<ObjectEntry> entries;
    for (size_t i = 0;; ++i) {
        const auto& items = value_as_array(array)->items;
        if (i >= items.size()) break;
        Value e = items[i];
        const Value key = vm_call_value(vm, f, {e});
        bool opened = false;
        const size_t g = groups.find_or_open(key, opened);
        if (opened) entries.push_back({value_to_string(key), value_new_array()});
        writable_array(entries[g].value)->items.push_back(std::move(e));
    }
    Value result = value_new_object();
    writable_map(result)->entries = std::move(entries);
    return result;
}

// AGG (keys, values, f): [first key Value, f(group ARRAY)] per group.
Value agg_body(VM& vm, Args a) {
    const auto& keys = a.items(0);
    const auto& values = a.items(1);
    const Value& f = a[2];
    const size_t n = std::min(keys.size(), values.size());
    Groups groups;
    std::vector<Value> first_keys;
    std::vector<std::vector<Value>> members;
    for (size_t i = 0; i < n; ++i) {
        groups.look_ahead(keys, i);
        bool opened = false;
        const size_t g = groups.find_or_open(keys[i], opened);
        if (opened) {
            first_keys.push_back(keys[i]);
            members.emplace_back();
        }
        members[g].push_back(values[i]);
    }
    // The calls come after the grouping: the arrays are no longer read.
    std::vector<Value> out;
    out.reserve(members.size());
    for (size_t g = 0; g < members.size(); ++g) {
        Value result = vm_call_value(vm, f, {value_new_array(std::move(members[g]))});
        out.push_back(value_new_array({first_keys[g], std::move(result)}));
    }
    return value_new_array(std::move(out));
}

// TALLY (array): [first element, INT64 count] per group.
Value tally_body(VM&, Args a) {
    Groups groups;
    std::vector<Value> firsts;
    std::vector<int64_t> counts;
    const auto& items = a.items(0);
    for (size_t i = 0; i < items.size(); ++i) {
        const Value& v = items[i];
        groups.look_ahead(items, i);
        bool opened = false;
        const size_t g = groups.find_or_open(v, opened);
        if (opened) {
            firsts.push_back(v);
            counts.push_back(0);
        }
        ++counts[g];
    }
    std::vector<Value> out;
    out.reserve(firsts.size());
    for (size_t g = 0; g < firsts.size(); ++g)
        out.push_back(value_new_array({std::move(firsts[g]), value_from_int64(counts[g])}));
    return value_new_array(std::move(out));
}

constexpr BuiltinRow kRows[] = {
    {"GROUPBY", 2, 2, groupby_body},
    {"AGG", 3, 3, agg_body},
    {"TALLY", 1, 1, tally_body},
};

}  // namespace

BuiltinFamily grouping_builtins() { return family_of(kRows); }

}  // namespace zvb
