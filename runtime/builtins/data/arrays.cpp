// Array construction and shape builtins. None changes an argument; results are new
// arrays whose elements share heap payloads with their sources. Shapes are read as
// dimension lists and built by the helpers of array_common.
//
// Policy of the family for inputs it cannot honour: a runtime error with a plain text,
// which the machine reports as error 99 under the builtin's name.
// - A count or dimension that cannot be allocated (negative where it is reached, or a
//   product of dimensions that overflows): "vector too long". TENSOR refuses every
//   negative dimension, not only a negative element count, since a tensor of shape
//   [-2, -3] has no meaning.
// - IOTA with a start or step that is NaN or of magnitude 2^63 or more (infinities
//   included), for which the whole-number test has no answer: "start or step is NaN
//   or beyond the INT64 range".
// - An integer sequence of IOTA whose last element would leave the INT64 range:
//   "sequence leaves the INT64 range". RANGE computes its length exactly, so it never
//   wraps; a length beyond any vector is "vector too long".
// - RESHAPE of a source with no leaves into a shape with leaf slots: "source has no
//   elements". LENV and RESHAPE of an array that contains itself: "array contains
//   itself".
#include "builtins/data/arrays.h"

#include <stdexcept>

#include "builtins/data/array_common.h"

namespace zvb {

namespace {

// ---- Shape and type of a value ------------------------------------------------------

// Dimension lengths along the first elements; later elements are never looked at.
Value lenv_body(VM&, Args a) {
    const Value& v = a[0];
    std::vector<Value> dims;
    if (v.type == ValueType::STRING) {
        dims.push_back(value_from_int64(static_cast<int64_t>(value_text(v).size())));
    } else if (v.type != ValueType::ARRAY) {
        dims.push_back(value_from_int64(0));
    } else {
        WalkPath path;
        for (const ArrayObj* cur = value_as_array(v);;) {
            path.enter(cur);
            dims.push_back(value_from_int64(static_cast<int64_t>(cur->items.size())));
            if (cur->items.empty() || cur->items[0].type != ValueType::ARRAY) break;
            cur = value_as_array(cur->items[0]);
        }
    }
    return value_new_array(std::move(dims));
}

Value type_name_of(const Value& v) { return value_from_string(v.is_date() ? "DATE" : value_type_name(v.type)); }

Value typeof_body(VM&, Args a) {
    if (a.size() == 1) return type_name_of(a[0]);
    std::vector<Value> names;
    names.reserve(a.size());
    for (const Value& v : a.all()) names.push_back(type_name_of(v));
    return value_new_array(std::move(names));
}

// ISNUM, ISSTR, ISARR, ISMAP, ISBOOL, ISNONE/ISNULL: the tag lies in [Lo, Hi].
template <ValueType Lo, ValueType Hi>
Value tag_in_body(VM&, Args a) {
    ValueType t = a[0].type;
    return value_from_bool(t >= Lo && t <= Hi);
}

// ---- Tensors ------------------------------------------------------------------------

Value tensor_body(VM&, Args a) {
    std::vector<int64_t> shape{a.integer(0)};
    if (a.has(1)) shape.push_back(a.integer(1));
    size_t count = 1;
    for (int64_t d : shape) count = grow_length(count, d, sizeof(double));
    std::vector<double> data(count, 0.0);
    return value_new_tensor(shape, data);
}

// ---- Sequences ----------------------------------------------------------------------

// A start or step of IOTA: its number, and whether it is a whole number with the
// INT64 it is. An integer argument is taken exactly (one past 2^53 has no double of
// its own); NaN and doubles outside the INT64 range have no answer and are refused.
struct SequenceNumber {
    double number;
    int64_t whole;
    bool is_whole;
};

SequenceNumber sequence_number(const Value& v) {
    if (v.type >= ValueType::BOOLEAN && v.type <= ValueType::INT64) {
        const int64_t i = value_to_int64(v);
        return {static_cast<double>(i), i, true};
    }
    const double x = value_to_double(v);
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0))
        throw std::runtime_error("start or step is NaN or beyond the INT64 range");
    const auto i = static_cast<int64_t>(x);
    return {x, i, static_cast<double>(i) == x};
}

Value iota_body(VM&, Args a) {
    const size_t n = checked_length(a.integer(0));
    const SequenceNumber start = a.has(1) ? sequence_number(a[1]) : SequenceNumber{1.0, 1, true};
    const SequenceNumber step = a.has(2) ? sequence_number(a[2]) : SequenceNumber{1.0, 1, true};
    std::vector<Value> out;
    out.reserve(n);
    if (start.is_whole && step.is_whole) {
        // The sequence is monotone: when the last element fits, all do.
        int64_t span, last;
        if (n > 0 && (__builtin_mul_overflow(step.whole, static_cast<int64_t>(n - 1), &span) ||
                      __builtin_add_overflow(start.whole, span, &last)))
            throw std::runtime_error("sequence leaves the INT64 range");
        // Unsigned steps: the step past the last element may wrap, harmlessly.
        auto x = static_cast<uint64_t>(start.whole);
        for (size_t i = 0; i < n; ++i, x += static_cast<uint64_t>(step.whole))
            out.push_back(value_from_int64(static_cast<int64_t>(x)));
    } else {
        for (size_t i = 0; i < n; ++i)
            out.push_back(value_from_double(static_cast<double>(i) * step.number + start.number));
    }
    return value_new_array(std::move(out));
}

// Half-open run of integers. The length is computed exactly in unsigned arithmetic,
// so no element is ever produced by an overflowing addition.
Value range_body(VM&, Args a) {
    const int64_t from = a.integer(0);
    const int64_t to = a.integer(1);
    const int64_t step = a.has(2) ? a.integer(2) : (from <= to ? 1 : -1);
    uint64_t count = 0;
    if (step > 0 && from < to) {
        count = (static_cast<uint64_t>(to) - static_cast<uint64_t>(from) - 1) / static_cast<uint64_t>(step) + 1;
    } else if (step < 0 && from > to) {
        const uint64_t down = 0 - static_cast<uint64_t>(step);
        count = (static_cast<uint64_t>(from) - static_cast<uint64_t>(to) - 1) / down + 1;
    }
    if (count > static_cast<uint64_t>(INT64_MAX)) throw_vector_too_long();
    const size_t n = checked_length(static_cast<int64_t>(count));
    std::vector<Value> out;
    out.reserve(n);
    auto x = static_cast<uint64_t>(from);
    for (size_t i = 0; i < n; ++i, x += static_cast<uint64_t>(step))
        out.push_back(value_from_int64(static_cast<int64_t>(x)));
    return value_new_array(std::move(out));
}

// ---- Shaped arrays ------------------------------------------------------------------

// ZEROS (fill 0) and ONES (fill 1).
template <int64_t Fill>
Value filled_body(VM&, Args a) {
    return make_filled_array(a[0], value_from_int64(Fill));
}

// The source's leaves laid out in the shape, cycled when there are too few.
Value reshape_body(VM&, Args a) {
    std::vector<Value> leaves = flatten_values(a[0]);
    return build_shaped(plan_shape(dimension_list(a[1])), leaves);
}

// ---- The table ------------------------------------------------------------------------

constexpr BuiltinRow kRows[] = {
    {"LENV", 1, 1, lenv_body},
    {"TYPEOF", 1, kAnyCount, typeof_body},
    {"TENSOR", 1, 2, tensor_body},
    {"IOTA", 1, 3, iota_body},
    {"RESHAPE", 2, 2, reshape_body},
    {"ZEROS", 1, 1, filled_body<0>},
    {"ONES", 1, 1, filled_body<1>},
    {"RANGE", 2, 3, range_body},
    {"ISNUM", 1, 1, tag_in_body<ValueType::BOOLEAN, ValueType::FLOAT64>},
    {"ISSTR", 1, 1, tag_in_body<ValueType::STRING, ValueType::STRING>},
    {"ISARR", 1, 1, tag_in_body<ValueType::ARRAY, ValueType::ARRAY>},
    {"ISMAP", 1, 1, tag_in_body<ValueType::OBJECT, ValueType::OBJECT>},
    {"ISBOOL", 1, 1, tag_in_body<ValueType::BOOLEAN, ValueType::BOOLEAN>},
    {"ISNONE", 1, 1, tag_in_body<ValueType::NONE, ValueType::NONE>},
    {"ISNULL", 1, 1, tag_in_body<ValueType::NONE, ValueType::NONE>},
};

}  // namespace

BuiltinFamily array_builtins() { return family_of(kRows); }

}  // namespace zvb
