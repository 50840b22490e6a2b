// Dimension lists, shaped construction and the cycle guard of the leaf walks.
#include "builtins/data/array_common.h"

#include <stdexcept>

namespace zvb {

namespace {

// Calls f(Value& slot) for every leaf slot of a nested array, in depth-first order,
// for writers that replace leaves in place. The walk holds a reference to every array
// on its path and re-reads each array's length after every call, so it stays safe
// when a replaced leaf's release runs a finaliser that changes the arrays.
template <class F>
void for_each_leaf_slot(const Value& root, F&& f) {
    struct Frame {
        Value array;  // keeps the array alive while it is walked
        size_t next;
    };
    std::vector<Frame> stack;
    WalkPath path;
    path.enter(root.arr());
    stack.push_back({root, 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        ArrayObj* a = top.array.arr();
        if (top.next >= a->items.size()) {
            path.leave(a);
            stack.pop_back();
            continue;
        }
        size_t i = top.next++;
        Value& slot = a->items[i];
        if (slot.type == ValueType::ARRAY && slot.heap) {
            Value child = slot;
            path.enter(child.arr());
            stack.push_back({std::move(child), 0});  // invalidates top and slot
        } else if (slot.type != ValueType::ARRAY) {
            f(slot);
        }
    }
}

}  // namespace

void throw_vector_too_long() { throw std::runtime_error("vector too long"); }

[[noreturn]] static void throw_array_contains_itself() { throw std::runtime_error("array contains itself"); }

size_t checked_length(int64_t n, size_t elem_size) {
    if (n < 0 || static_cast<uint64_t>(n) > static_cast<uint64_t>(PTRDIFF_MAX) / elem_size) throw_vector_too_long();
    return static_cast<size_t>(n);
}

int32_t count_within_32_bits(int64_t n) {
    if (n > INT32_MAX) throw_vector_too_long();
    return saturate_int32(n);
}

size_t grow_length(size_t count, int64_t d, size_t elem_size) {
    size_t product;
    if (__builtin_mul_overflow(count, checked_length(d, elem_size), &product) ||
        product > static_cast<size_t>(PTRDIFF_MAX) / elem_size)
        throw_vector_too_long();
    return product;
}

Value picked_elements(const std::vector<Value>& items, const std::vector<size_t>& order) {
    std::vector<Value> out;
    out.reserve(order.size());
    for (size_t i : order) out.push_back(items[i]);
    return value_new_array(std::move(out));
}

std::vector<int64_t> dimension_list(const Value& shape) {
    std::vector<int64_t> dims;
    if (shape.type == ValueType::ARRAY) {
        const auto& items = value_as_array(shape)->items;
        dims.reserve(items.size());
        for (const Value& d : items) dims.push_back(value_to_int64(d));
    } else {
        dims.push_back(value_to_int64(shape));
    }
    return dims;
}

ShapePlan plan_shape(const std::vector<int64_t>& dims) {
    ShapePlan plan;
    size_t arrays = 1;  // arrays at the level being planned
    for (int64_t d : dims) {
        plan.dims.push_back(d);
        plan.level_arrays.push_back(arrays);
        if (d == 0) {
            arrays = 0;
            break;  // later dimensions are never reached
        }
        arrays = grow_length(arrays, d);
    }
    plan.leaves = plan.dims.empty() ? 0 : arrays;
    return plan;
}

// One level of a shaped build: count new arrays of width elements, taken in order
// from next().
template <class Next>
std::vector<Value> build_level(size_t count, int64_t width, Next&& next) {
    std::vector<Value> level;
    level.reserve(count);
    for (size_t a = 0; a < count; ++a) {
        std::vector<Value> items;
        items.reserve(static_cast<size_t>(width));
        for (int64_t w = 0; w < width; ++w) items.push_back(next());
        level.push_back(value_new_array(std::move(items)));
    }
    return level;
}

Value build_shaped(const ShapePlan& plan, const std::vector<Value>& source) {
    if (plan.dims.empty()) return value_new_array();
    if (plan.leaves > 0 && source.empty()) throw std::runtime_error("source has no elements");

    // The last level holds the leaves; each level above takes its children in order.
    size_t k = plan.dims.size() - 1;
    size_t next_leaf = 0;
    std::vector<Value> level = build_level(plan.level_arrays[k], plan.dims[k], [&] {
        const Value& leaf = source[next_leaf];
        if (++next_leaf == source.size()) next_leaf = 0;
        return leaf;
    });
    while (k-- > 0) {
        size_t child = 0;
        level = build_level(plan.level_arrays[k], plan.dims[k], [&] { return std::move(level[child++]); });
    }
    return std::move(level[0]);
}

Value make_filled_array(const Value& shape, const Value& fill) {
    return build_shaped(plan_shape(dimension_list(shape)), std::vector<Value>{fill});
}

void WalkPath::enter(const ArrayObj* a) {
    if (!use_set_ && path_.size() >= kLinearLimit) {
        use_set_ = true;
        set_.insert(path_.begin(), path_.end());
    }
    if (use_set_) {
        if (!set_.insert(a).second) throw_array_contains_itself();
    } else {
        for (const ArrayObj* p : path_)
            if (p == a) throw_array_contains_itself();
    }
    path_.push_back(a);
}

void WalkPath::leave(const ArrayObj* a) {
    path_.pop_back();
    if (use_set_) set_.erase(a);
}

std::vector<Value> flatten_values(const Value& v) {
    std::vector<Value> leaves;
    leaves.reserve(value_as_array(v)->items.size());
    for_each_leaf_run(v, [&](const Value* p, const Value* end) { leaves.insert(leaves.end(), p, end); });
    return leaves;
}

void fill_leaves(const Value& dst, const std::vector<Value>& source) {
    if (!writable_array(dst) || source.empty()) return;
    for_each_leaf_run(dst, [](const Value*, const Value*) {});  // refuses a cycle before anything changes
    size_t k = 0;
    for_each_leaf_slot(dst, [&](Value& slot) {
        slot = source[k];
        if (++k == source.size()) k = 0;
    });
}

}  // namespace zvb
