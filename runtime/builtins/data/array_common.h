// Helpers shared by the array, mutation and statistics families and by the engine:
// dimension lists, nested arrays built to a shape, and the walks over the leaves of
// a nested array (its non-ARRAY values, depth-first).
//
// Every walk is iterative, so deep nesting cannot exhaust the C stack, and every walk
// refuses an array that contains itself (PUSH(a, a) makes one) with the runtime error
// "array contains itself" instead of walking without end. An array that merely
// appears twice (b = [a, a]) is no cycle and is walked twice.
//
// Counts that cannot be allocated (negative, or beyond what a vector can hold, or a
// product of dimensions that overflows) raise the runtime error "vector too long".
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/convert.h"
#include "engine/value.h"

namespace zvb {

// ---- Counts -----------------------------------------------------------------------

[[noreturn]] void throw_vector_too_long();

// A count that the rules narrow to 32 bits (bins, points): "vector too long" past the
// 32-bit range, where no narrowing could stand for it.
int32_t count_within_32_bits(int64_t n);

// A count as a vector length; "vector too long" when it is negative or larger than a
// vector of elements of elem_size bytes can hold.
size_t checked_length(int64_t n, size_t elem_size = sizeof(Value));
// count × d as a length, checked the same way (d is a dimension).
size_t grow_length(size_t count, int64_t d, size_t elem_size = sizeof(Value));

// A new ARRAY of the elements at these indices, in their order.
Value picked_elements(const std::vector<Value>& items, const std::vector<size_t>& order);

// ---- Writable payloads --------------------------------------------------------------

// The ArrayObj / ObjectObj of a value that really is one, or null. Writers use these,
// never value_as_array / value_as_object, whose shared empty objects must stay empty.
inline ArrayObj* writable_array(const Value& v) {
    return v.type == ValueType::ARRAY && v.heap ? v.arr() : nullptr;
}
inline ObjectObj* writable_map(const Value& v) {
    return v.type == ValueType::OBJECT && v.heap ? v.obj() : nullptr;
}

// ---- Shapes -------------------------------------------------------------------------

// The dimension list of a shape argument: one entry per element of an ARRAY (each read
// by value_to_int64, so nested arrays and strings count 0), else the one entry
// value_to_int64(shape).
std::vector<int64_t> dimension_list(const Value& shape);

// How a dimension list builds: the levels actually built (up to and including the
// first 0), the array count of each level, and the number of leaf slots. "vector too
// long" for a negative dimension that is reached or a count that overflows.
struct ShapePlan {
    std::vector<int64_t> dims;         // cut after the first 0
    std::vector<size_t> level_arrays;  // arrays at each level (1 at level 0)
    size_t leaves = 0;                 // leaf slots of the whole result
};
ShapePlan plan_shape(const std::vector<int64_t>& dims);

// A new nested ARRAY of the planned shape whose leaf slots, in row-major order, take
// copies of source[0], source[1], ... cycling; source may be empty only when the plan
// has no leaf slots. Built bottom-up, so the number of dimensions does not matter.
Value build_shaped(const ShapePlan& plan, const std::vector<Value>& source);

// A new nested ARRAY of the given shape (a number or an array of dimension lengths)
// whose leaves are copies of fill; no dimensions give an empty ARRAY. ZEROS and ONES.
Value make_filled_array(const Value& shape, const Value& fill);

// ---- Walks --------------------------------------------------------------------------

// The arrays on the current path of a walk, to recognise an array that contains
// itself. Paths are short in practice; a set takes over for deep ones.
class WalkPath {
public:
    // Records an array entered by the walk; throws "array contains itself" when it is
    // already on the path.
    void enter(const ArrayObj* a);
    void leave(const ArrayObj* a);

private:
    static constexpr size_t kLinearLimit = 32;
    std::vector<const ArrayObj*> path_;
    std::unordered_set<const ArrayObj*> set_;  // mirrors path_ once it has been deep
    bool use_set_ = false;
};

// Calls f(first, last) for every maximal run [first, last) of consecutive leaves of
// v, in depth-first order; a value that is not an ARRAY is a run of its own. f must
// not change the arrays being walked.
template <class F>
void for_each_leaf_run(const Value& v, F&& f) {
    if (v.type != ValueType::ARRAY) {
        f(&v, &v + 1);
        return;
    }
    struct Frame {
        const ArrayObj* array;
        size_t next;
    };
    std::vector<Frame> stack;
    WalkPath path;
    const ArrayObj* root = value_as_array(v);
    path.enter(root);
    stack.push_back({root, 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        const Value* items = top.array->items.data();
        const size_t n = top.array->items.size();
        size_t i = top.next;
        const size_t run = i;
        while (i < n && items[i].type != ValueType::ARRAY) ++i;
        if (i > run) f(items + run, items + i);
        if (i == n) {
            path.leave(top.array);
            stack.pop_back();
            continue;
        }
        top.next = i + 1;
        const ArrayObj* child = value_as_array(items[i]);
        path.enter(child);
        stack.push_back({child, 0});
    }
}

// Folds the values of [p, end), read as numbers (value_to_double), into a state:
// state = step(state, x), in order. FLOAT64 and INT64 are read inline; any other tag
// leaves the inner loop for the out-of-line conversion. Kept out of line so that the
// state stays in registers whatever loop the caller wraps around it.
template <class State, class Step>
[[gnu::noinline]] State fold_numbers(const Value* p, const Value* end, State state, Step step) {
    while (p != end) {
        for (; p != end; ++p) {
            double x;
            if (p->type == ValueType::FLOAT64)
                x = p->d;
            else if (p->type == ValueType::INT64)
                x = static_cast<double>(p->i);
            else
                break;
            state = step(state, x);
        }
        if (p != end) state = step(state, value_to_double(*p++));
    }
    return state;
}

// fold_numbers over every leaf of v, in leaf order.
template <class State, class Step>
State fold_leaves(const Value& v, State state, Step step) {
    for_each_leaf_run(v, [&](const Value* p, const Value* end) { state = fold_numbers(p, end, state, step); });
    return state;
}

// The leaves of a value as copies (sharing heap payloads).
std::vector<Value> flatten_values(const Value& v);

// The fill walk and the cycle-fill walk: every leaf of the array dst becomes a copy
// of source[k mod L], k counting its leaves in depth-first order (one source value
// fills every leaf alike). Nothing happens when dst is not an ARRAY or source is
// empty. An array that contains itself is refused before any leaf changes.
void fill_leaves(const Value& dst, const std::vector<Value>& source);

}  // namespace zvb
