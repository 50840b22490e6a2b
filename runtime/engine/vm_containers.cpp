// Container, indexing and iteration instructions: MAKE_ARRAY, MAKE_OBJECT, INDEX,
// INDEX_STORE, GET_FIELD, SET_FIELD, IN, MULTI_INDEX_STORE and FOREACH_NEXT.
//
// Stores change the heap object the container value refers to, so every value that
// shares it sees the change. Indices are read with value_to_int64; map keys are the
// display text of the index. The shared empty objects are never written: a
// container value without a heap object has nothing to store into.
#include <stdexcept>
#include <string>

#include "engine/channel.h"
#include "engine/convert.h"
#include "engine/nesting_guard.h"
#include "engine/vm_instructions.h"

namespace zvb {

namespace {

// Every instruction body calls this before popping, so the pops and the `stack_top - n` arithmetic
// that follow never run below the bottom of the stack.
void require_operands(VM& vm, size_t count) {
    if (vm.stack_top < count) throw zvError(kErrStackUnderflow, "Stack underflow", vm_current_line(vm));
}

// The sign test comes first, so the unsigned cast only sees non-negative values. For example, n =
// -1 gives false, and n = 3 with size 3 gives false.
bool in_bounds(int64_t n, size_t size) { return n >= 0 && static_cast<uint64_t>(n) < size; }

[[noreturn]] void array_out_of_bounds(int64_t n, int32_t line) {
    throw zvError(kErrIndexOutOfBounds, "Array index out of bounds: " + std::to_string(n), line);
}

// Yields exactly one byte of `s` as a new string, so a multi-byte character is split. Callers
// check `n` against `s.size()` first.
Value byte_string(const std::string& s, int64_t n) { return value_from_string(std::string_view(s).substr(n, 1)); }

// The leaves of an array: its non-array values, depth first.
void collect_leaves(Value& v, std::vector<Value*>& out) {
    // A non-array is a leaf. The pointer aims into its parent's item vector, so no array may
    // change size while the collected pointers are in use.
    if (v.type != ValueType::ARRAY) {
        out.push_back(&v);
        return;
    }
    // An array without a heap object is a shared empty array and contributes no leaves.
    if (!v.heap) return;
    NestingGuard level;
    for (Value& e : v.arr()->items) collect_leaves(e, out);
}

// Copies the leaves of `v` in the same depth-first order that `collect_leaves` visits them. This
// lets leaf k of one array line up with leaf k of another.
void flatten_into(const Value& v, std::vector<Value>& out) {
    if (v.type != ValueType::ARRAY) {
        out.push_back(v);
        return;
    }
    NestingGuard level;
    for (const Value& e : value_as_array(v)->items) flatten_into(e, out);
}

// Only the first item is inspected, so [1, [2]] counts as flat.
bool is_flat_nonempty(const Value& v) {
    const auto& items = value_as_array(v)->items;
    return !items.empty() && items[0].type != ValueType::ARRAY;
}

// Stores v into the array element e, keeping e's shape where it has one: a flat
// array of the same length replaces e; any other value is spread over e's leaves
// (cyclically for an array value). An element without leaves (an empty array) and
// a value without leaves replace e, so a store is never lost.
void store_into_element(Value& e, Value v) {
    // A scalar element has no shape to keep and is simply replaced.
    if (e.type != ValueType::ARRAY) {
        e = std::move(v);
        return;
    }
    // For example, e = [1,2,3] and v = [7,8,9] makes e refer to v's array. A later store into
    // either one is then seen through both.
    if (v.type == ValueType::ARRAY && is_flat_nonempty(e) && is_flat_nonempty(v) &&
        value_as_array(e)->items.size() == value_as_array(v)->items.size()) {
        e = std::move(v);
        return;
    }
    std::vector<Value*> leaves;
    collect_leaves(e, leaves);
    std::vector<Value> flat;
    if (v.type == ValueType::ARRAY) flatten_into(v, flat);
    // These cases leave nothing to spread over or nothing to spread, so e takes v whole. Examples
    // are e = [] with any v, or v = [] with e = [[1],[2]].
    if (leaves.empty() || (v.type == ValueType::ARRAY && flat.empty())) {
        e = std::move(v);
        return;
    }
    // The replaced leaves are released only after every leaf is written: a finaliser
    // run by a release may change these arrays.
    std::vector<Value> replaced;
    replaced.reserve(leaves.size());
    // Worked example: e = [[1,2],[3,4]] has 4 leaves, and v = [9,8] flattens to [9,8], so the
    // leaves become 9,8,9,8. A scalar v = 0 sets all four leaves to 0.
    for (size_t k = 0; k < leaves.size(); ++k) {
        replaced.push_back(std::move(*leaves[k]));
        *leaves[k] = flat.empty() ? v : flat[k % flat.size()];
    }
}

// A container without a heap object has size 0, so any index throws. With c = [a,b,c,d], indices
// [0,2] and v = [x,y], c[0] becomes x and c[2] becomes y.
void scatter_store(Value& c, const Value& indices, const Value& v) {
    const size_t size = c.heap ? c.arr()->items.size() : 0;
    // The values are copied first: v may be the container itself.
    std::vector<Value> cycle;
    if (v.type == ValueType::ARRAY) {
        cycle = value_as_array(v)->items;
        // This is checked before any store, so c is left untouched. Otherwise `k % cycle.size()`
        // would divide by zero.
        if (cycle.empty()) throw zvError(kErrRuntime, "scatter: empty value array", 0);
    }
    const std::vector<Value>& idx = value_as_array(indices)->items;
    std::vector<Value> replaced;  // released after the last store, as in store_into_element
    replaced.reserve(idx.size());
    for (size_t k = 0; k < idx.size(); ++k) {
        // Each index is checked just before its store. An out-of-range index therefore throws
        // after the earlier stores have already been made.
        int64_t n = value_to_int64(idx[k]);
        if (!in_bounds(n, size))
            throw zvError(kErrIndexOutOfBounds, "scatter: index " + std::to_string(n) + " out of bounds", 0);
        Value& slot = c.arr()->items[static_cast<size_t>(n)];
        replaced.push_back(std::move(slot));
        // Value arrays cycle: v = [x] with indices [0,1,2] writes x three times.
        slot = cycle.empty() ? v : cycle[k % cycle.size()];
    }
}

[[noreturn]] void multi_out_of_bounds(int64_t n) {
    throw zvError(kErrIndexOutOfBounds, "Multi-index: out of bounds " + std::to_string(n), 0);
}

// The element of an array addressed by a multi-index step, bounds checked.
Value& multi_array_step(Value& cur, const Value& index) {
    // Unlike `scatter_store`, a container without a heap object is reported as out of bounds
    // rather than given elements. Array steps never grow an array.
    int64_t n = value_to_int64(index);
    size_t size = cur.heap ? cur.arr()->items.size() : 0;
    if (!in_bounds(n, size)) multi_out_of_bounds(n);
    return cur.arr()->items[static_cast<size_t>(n)];
}

// An OBJECT without a heap object gets a fresh object written into `v` itself. Only that slot then
// refers to the new object, so other values holding the shared empty object are not written.
ObjectObj* writable_object(Value& v) {
    if (!v.heap) v = value_new_object();
    return v.obj();
}

}  // namespace

void op_make_array(VM& vm, uint16_t n) {
    require_operands(vm, n);
    std::vector<Value> items;
    items.reserve(n);
    // The first value pushed becomes item 0. For example, pushes a, b, c with n = 3 give [a, b,
    // c].
    size_t from = vm.stack_top - n;
    for (size_t i = from; i < vm.stack_top; ++i) items.push_back(std::move(vm.stack[i]));
    vm.stack_top = from;
    vm_push(vm, value_new_array(std::move(items)));
}

void op_make_object(VM& vm, uint16_t n) {
    // The stack holds n pairs in the order key, value, so 2n operands are needed.
    require_operands(vm, size_t{2} * n);
    Value m = value_new_object();
    m.obj()->entries.reserve(n);
    size_t from = vm.stack_top - size_t{2} * n;
    for (size_t i = from; i < vm.stack_top; i += 2)
        object_set(m.obj(), value_text(vm.stack[i]), std::move(vm.stack[i + 1]));
    // The key slots and the moved-from value slots are reset before the top is lowered. This keeps
    // every entry above `stack_top` free of heap values.
    for (size_t i = from; i < vm.stack_top; ++i) vm.stack[i] = Value();
    vm.stack_top = from;
    vm_push(vm, std::move(m));
}

void op_index(VM& vm) {
    require_operands(vm, 2);
    Value i = vm_pop(vm);
    // The container lies below the index.
    Value c = vm_pop(vm);
    const int32_t line = vm_current_line(vm);
    switch (c.type) {
        case ValueType::ARRAY: {
            const auto& items = value_as_array(c)->items;
            // An index array gathers elements: c = [10,20,30] and i = [2,0] give [30,10]. Any bad
            // index throws before anything is pushed.
            if (i.type == ValueType::ARRAY) {
                std::vector<Value> out;
                out.reserve(value_as_array(i)->items.size());
                for (const Value& x : value_as_array(i)->items) {
                    int64_t n = value_to_int64(x);
                    if (!in_bounds(n, items.size())) array_out_of_bounds(n, line);
                    out.push_back(items[static_cast<size_t>(n)]);
                }
                vm_push(vm, value_new_array(std::move(out)));
                return;
            }
            int64_t n = value_to_int64(i);
            if (!in_bounds(n, items.size())) array_out_of_bounds(n, line);
            vm_push(vm, items[static_cast<size_t>(n)]);
            return;
        }
        case ValueType::STRING: {
            const std::string& s = value_as_string(c)->text;
            int64_t n = value_to_int64(i);
            // String and tensor errors are `std::runtime_error` and carry no line. Array errors
            // are `zvError` with the current line.
            if (!in_bounds(n, s.size())) throw std::runtime_error("String index out of bounds");
            vm_push(vm, byte_string(s, n));
            return;
        }
        case ValueType::TENSOR: {
            int64_t n = value_to_int64(i);
            if (!c.heap || !in_bounds(n, c.tensor()->data.size())) throw std::runtime_error("Tensor index out of bounds");
            vm_push(vm, value_from_double(c.tensor()->data[static_cast<size_t>(n)]));
            return;
        }
        case ValueType::OBJECT: {
            // The key is the index's display text, and a missing key reads as NONE.
            const Value* v = object_find(value_as_object(c), value_to_string(i));
            vm_push(vm, v ? *v : Value());
            return;
        }
        default: throw std::runtime_error("Cannot index into " + value_to_string(c));
    }
}

// The operands are container, index and value, from bottom to top, and nothing is pushed. The
// change lands in the heap object that every sharer sees.
void op_index_store(VM& vm) {
    require_operands(vm, 3);
    Value v = vm_pop(vm);
    Value i = vm_pop(vm);
    Value c = vm_pop(vm);
    switch (c.type) {
        case ValueType::ARRAY: {
            if (i.type == ValueType::ARRAY) {
                scatter_store(c, i, v);
                return;
            }
            int64_t n = value_to_int64(i);
            size_t size = c.heap ? c.arr()->items.size() : 0;
            if (!in_bounds(n, size)) array_out_of_bounds(n, 0);
            // This goes through `store_into_element`, so an element that holds an array keeps its
            // nesting.
            store_into_element(c.arr()->items[static_cast<size_t>(n)], std::move(v));
            return;
        }
        case ValueType::TENSOR: {
            int64_t n = value_to_int64(i);
            if (!c.heap || !in_bounds(n, c.tensor()->data.size())) throw std::runtime_error("Tensor index out of bounds");
            // Any value is stored as its `value_to_double` conversion, because a tensor holds only
            // doubles.
            c.tensor()->data[static_cast<size_t>(n)] = value_to_double(v);
            return;
        }
        case ValueType::OBJECT:
            // A STRING key is its own display text: used as it stands.
            if (c.heap && i.type == ValueType::STRING)
                object_set(c.obj(), value_text(i), std::move(v));
            else if (c.heap)
                object_set(c.obj(), value_to_string(i), std::move(v));
            // An OBJECT without a heap object drops the store silently.
            return;
        default: throw std::runtime_error("Cannot index-assign into this type");
    }
}

void op_get_field(VM& vm, const Value& name) {
    Value obj = vm_pop(vm);
    if (obj.type != ValueType::OBJECT) throw std::runtime_error("Cannot access field on non-object");
    // The name is used through `value_text`, with no conversion. A missing field reads as NONE.
    const Value* v = object_find(value_as_object(obj), value_text(name));
    vm_push(vm, v ? *v : Value());
}

void op_set_field(VM& vm, const Value& name) {
    require_operands(vm, 2);
    Value v = vm_pop(vm);
    Value obj = vm_pop(vm);
    if (obj.type != ValueType::OBJECT) throw std::runtime_error("Cannot set field on non-object");
    // As in `op_index_store`, an object without a heap object ignores the store.
    if (obj.heap) object_set(obj.obj(), value_text(name), std::move(v));
}

void op_in(VM& vm) {
    require_operands(vm, 2);
    // The container is on top, with the item below it.
    Value container = vm_pop(vm);
    Value item = vm_pop(vm);
    // Membership compares display text, so 1 IN ["1"] is true.
    std::string needle = value_to_string(item);
    bool found = false;
    switch (container.type) {
        case ValueType::ARRAY:
            for (const Value& e : value_as_array(container)->items) {
                if (value_to_string(e) == needle) {
                    found = true;
                    break;
                }
            }
            break;
        case ValueType::OBJECT: found = object_find(value_as_object(container), needle) != nullptr; break;
        // This is a substring search, so an empty needle is found in any string. Types not listed
        // give false.
        case ValueType::STRING: found = value_as_string(container)->text.find(needle) != std::string::npos; break;
        default: break;
    }
    vm_push(vm, value_from_bool(found));
}

void multi_index_store(Value& container, const std::vector<Value>& indices, const Value& v) {
    // An empty index list stores nothing.
    if (indices.empty()) return;
    Value* cur = &container;
    for (size_t k = 0; k + 1 < indices.size(); ++k) {
        if (cur->type == ValueType::ARRAY) {
            cur = &multi_array_step(*cur, indices[k]);
        } else if (cur->type == ValueType::OBJECT) {
            ObjectObj* o = writable_object(*cur);
            std::string key = value_to_string(indices[k]);
            Value* slot = object_find(o, key);
            if (!slot) {
                // A missing key gets a NONE entry. If more indices follow, the next step throws
                // and the entry stays. The slot pointer is taken after `push_back`, because
                // growing the vector moves its entries.
                o->entries.push_back(ObjectEntry{key, Value()});
                slot = &o->entries.back().value;
            }
            cur = slot;
        } else {
            throw zvError(kErrRuntime, "Multi-index assignment: intermediate is not array or object", 0);
        }
    }
    // The last step assigns directly, without the shape-keeping of `store_into_element`.
    const Value& last = indices.back();
    if (cur->type == ValueType::ARRAY)
        multi_array_step(*cur, last) = v;
    else if (cur->type == ValueType::OBJECT)
        object_set(writable_object(*cur), value_to_string(last), v);
    else
        throw zvError(kErrRuntime, "Multi-index assignment: leaf is not array or object", 0);
}

void op_multi_index_store(VM& vm, uint8_t n) {
    require_operands(vm, size_t{n} + 2);
    Value v = vm_pop(vm);
    std::vector<Value> indices(n);
    // Popping in reverse puts the first index pushed at `indices[0]`.
    for (size_t k = n; k-- > 0;) indices[k] = vm_pop(vm);
    Value c = vm_pop(vm);

    bool any_array = false;
    size_t length = 0;
    // Scalar indices broadcast against index arrays. For example, c, [0,1], 2 with v = [a,b]
    // stores c[0][2] = a and c[1][2] = b. Index arrays of length 0 store nothing.
    for (const Value& i : indices) {
        if (i.type != ValueType::ARRAY) continue;
        size_t len = value_as_array(i)->items.size();
        if (any_array && len != length)
            throw zvError(kErrRuntime, "Multi-index assignment: index arrays must have the same length", 0);
        any_array = true;
        length = len;
    }
    if (!any_array) {
        multi_index_store(c, indices, v);
        return;
    }
    // A scalar value is repeated for every position. A value array must match the index arrays'
    // length exactly, with no cycling.
    if (v.type == ValueType::ARRAY && value_as_array(v)->items.size() != length)
        throw zvError(kErrRuntime, "Multi-index assignment: value array length mismatch", 0);
    // `at` is refilled for each position, and `indices` is left unchanged.
    std::vector<Value> at(n);
    for (size_t p = 0; p < length; ++p) {
        for (size_t k = 0; k < n; ++k)
            at[k] = indices[k].type == ValueType::ARRAY ? value_as_array(indices[k])->items[p] : indices[k];
        multi_index_store(c, at, v.type == ValueType::ARRAY ? value_as_array(v)->items[p] : v);
    }
}

bool op_foreach_next(VM& vm) {
    require_operands(vm, 2);
    // The state is on top, with the iterated value below it. When the loop continues, the next
    // state is pushed first and the element last, so the element ends on top.
    Value state = vm_pop(vm);
    Value x = vm_pop(vm);
    switch (x.type) {
        case ValueType::ARRAY: {
            const auto& items = value_as_array(x)->items;
            int64_t n = value_to_int64(state);
            // The state is a position n that starts the walk. Stepping pushes n + 1 and
            // `items[n]`, and the loop ends when n leaves the bounds.
            if (!in_bounds(n, items.size())) return true;
            vm_push(vm, value_from_int64(n + 1));
            vm_push(vm, items[static_cast<size_t>(n)]);
            return false;
        }
        case ValueType::STRING: {
            const std::string& s = value_as_string(x)->text;
            int64_t n = value_to_int64(state);
            if (!in_bounds(n, s.size())) return true;
            vm_push(vm, value_from_int64(n + 1));
            vm_push(vm, byte_string(s, n));
            return false;
        }
        // An INT64 is read as a channel handle. The state passes through unchanged and each
        // received value becomes the element.
        case ValueType::INT64: {
            // As CHAN.RECV: a channel closed and drained (and so given back) ends the
            // loop, an id that never named one is an error.
            std::shared_ptr<Channel> ch = channel_lookup(x.i);
            if (!ch && !channel_given_back(x.i))
                throw std::runtime_error("FOR EACH: invalid channel handle " + std::to_string(x.i));
            Value received;
            if (!ch || !ch->receive(received)) return true;
            vm_push(vm, std::move(state));
            vm_push(vm, std::move(received));
            return false;
        }
        // Any other type ends the loop at once, without an error.
        default: return true;
    }
}

}  // namespace zvb
