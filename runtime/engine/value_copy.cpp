// Deep copies of arrays, maps and tensors.
#include "engine/value_copy.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/nesting_guard.h"

namespace zvb {

namespace {

// Marked before the second thread can reach it, so the flag never changes under a
// reader.
void mark_shared(HeapObject* h) {
    if (!h->shared) h->shared = true;
}

// Containers already copied, by original: a container met again (a cycle, or shared
// twice) gets the same copy.
using CopyMemo = std::unordered_map<const HeapObject*, Value>;

Value copy_in(const Value& v, CopyMemo& memo) {
    if (!v.heap_ptr()) return v;
    if (v.type == ValueType::STRING) {
        mark_shared(v.heap);
        return v;
    }
    auto seen = memo.find(v.heap);
    if (seen != memo.end()) return seen->second;
    NestingGuard level;
    switch (v.type) {
        case ValueType::ARRAY: {
            Value out = value_new_array();
            memo.emplace(v.heap, out);
            const auto& items = v.arr()->items;
            out.arr()->items.reserve(items.size());
            for (size_t i = 0; i < items.size(); ++i) out.arr()->items.push_back(copy_in(items[i], memo));
            return out;
        }
        case ValueType::OBJECT: {
            Value out = value_new_object();
            memo.emplace(v.heap, out);
            for (const ObjectEntry& e : v.obj()->entries)
                out.obj()->entries.push_back(ObjectEntry{e.key, copy_in(e.value, memo)});
            return out;
        }
        case ValueType::TENSOR: {
            std::vector<int64_t> shape = v.tensor()->shape;
            std::vector<double> data = v.tensor()->data;
            Value out = value_new_tensor(shape, data);
            memo.emplace(v.heap, out);
            return out;
        }
        default: return v;
    }
}

}  // namespace

Value value_deep_copy(const Value& v) {
    CopyMemo memo;
    Value out = copy_in(v, memo);
    // The memo holds a reference to every copy; a copy that contains itself keeps
    // its own count, as the original does.
    return out;
}

void value_share(const Value& v) {
    // A work list, not recursion: values may nest as deep as memory allows.
    std::vector<const Value*> work{&v};
    std::unordered_set<const HeapObject*> seen;
    while (!work.empty()) {
        const Value* next = work.back();
        work.pop_back();
        HeapObject* h = next->heap_ptr();
        if (!h || !seen.insert(h).second) continue;
        mark_shared(h);
        if (next->type == ValueType::ARRAY)
            for (const Value& item : next->arr()->items) work.push_back(&item);
        else if (next->type == ValueType::OBJECT)
            for (const ObjectEntry& e : next->obj()->entries) work.push_back(&e.value);
    }
}

}  // namespace zvb
