// The numeric order and the sorts by it (see numeric_order.h).
#include "builtins/data/numeric_order.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "builtins/data/array_common.h"
#include "builtins/data/radix_sort.h"
#include "engine/convert.h"
#include "platform/allocator_tuning.h"

namespace zvb {

namespace {

// Whether the INT64 i lies below (or, with `above`, above) the number d (not NaN),
// exactly.
bool whole_beside(int64_t i, double d, bool above) {
    if (d >= 9223372036854775808.0) return !above;
    if (d < -9223372036854775808.0) return above;
    const double di = static_cast<double>(i);  // rounding keeps the order: it decides where it differs
    if (di != d) return above ? di > d : di < d;
    const auto dd = static_cast<int64_t>(d);  // d is whole here, and inside the range
    return above ? i > dd : i < dd;
}

}  // namespace

NumberKey number_key(const Value& v, size_t index) {
    if (v.type == ValueType::INT64) return {static_cast<double>(v.i), v.i, true, index};
    return {v.type == ValueType::FLOAT64 ? v.d : value_to_double(v), 0, false, index};
}

bool key_before(const NumberKey& x, const NumberKey& y) {
    if (x.is_whole && y.is_whole) return x.whole < y.whole;
    if (!x.is_whole && !y.is_whole) return number_before(x.number, y.number);
    if (x.is_whole) return std::isnan(y.number) || whole_beside(x.whole, y.number, false);
    return !std::isnan(x.number) && whole_beside(y.whole, x.number, true);
}

namespace {

// The indices of items in numeric order (ascending, or its reverse); ties broken by
// index when stable (ascending only). By comparisons: for the arrays that have no
// exact radix keys (numeric_keys).
std::vector<size_t> compared_order(const std::vector<Value>& items, bool descending, bool stable) {
    std::vector<NumberKey> keys(items.size());
    bool any_nan = false;
    for (size_t i = 0; i < items.size(); ++i) {
        keys[i] = number_key(items[i], i);
        any_nan |= std::isnan(keys[i].number);
    }
    // The NaNs go to the end in index order; the rest is then sorted, and a descending
    // order puts the NaNs in front.
    const auto numbers_end =
        any_nan ? std::stable_partition(keys.begin(), keys.end(),
                                        [](const NumberKey& k) { return !std::isnan(k.number); })
                : keys.end();
    if (stable)
        std::sort(keys.begin(), numbers_end, [&](const NumberKey& x, const NumberKey& y) {
            return key_before(x, y) || (!key_before(y, x) && x.index < y.index);
        });
    else if (descending)
        std::sort(keys.begin(), numbers_end, [&](const NumberKey& x, const NumberKey& y) { return key_before(y, x); });
    else
        std::sort(keys.begin(), numbers_end, key_before);
    if (descending) std::rotate(keys.begin(), numbers_end, keys.end());
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
    return order;
}

// An uninitialised array of n entries for the sorts' keys, indices and scratch: at
// ten million elements these and the result are hundreds of megabytes written once,
// where page faults would cost more than the sort.
template <class T>
std::unique_ptr<T[]> work_array(size_t n) {
    std::unique_ptr<T[]> p(new T[n]);
    advise_huge_pages(p.get(), n * sizeof(T));
    return p;
}

// The elements as radix keys (radix_sort.h) in numeric order, the NaNs apart.
struct NumericKeys {
    size_t count = 0;                 // keys: the elements that are no NaN, in index order...
    std::unique_ptr<uint64_t[]> keys;
    std::unique_ptr<uint32_t[]> index;  // ...and their indices (when kept)
    std::vector<uint32_t> nans;         // the indices of the NaNs, in order
    // Every element an INT64, or every one a FLOAT64 that is no date: the keys alone
    // give the elements back.
    bool ints = false, plain = false;
    // Of such an array (without NaNs): its elements never fall, or always fall. Then
    // no key is made.
    bool rising = false, falling = false;
};

// How an array's elements lie, read in one pass that stops at the first sign of
// neither order: all INT64 or all plain FLOAT64 (the keys alone give them back), no
// INT64 past 2^53 beside elements that are no INT64 (whose keys would not be exact),
// never falling or always falling (compared as the numeric order compares them).
struct ArrayLie {
    bool all_int = true, all_float = true, wide_int = false, rising = true, falling = true;
};

ArrayLie array_lie(const std::vector<Value>& items) {
    constexpr int64_t kExact = int64_t{1} << 53;
    const size_t n = items.size();
    ArrayLie lie;
    if (n == 0) return lie;
    // The common arrays, all INT64 or all plain FLOAT64, in one tight pass that stops
    // where another kind of element comes.
    size_t i = 1;
    if (items[0].type == ValueType::FLOAT64 && items[0].sub_flag == 0) {
        bool rising = !std::isnan(items[0].d), falling = rising;  // comparisons with a NaN are false
        for (; i < n && items[i].type == ValueType::FLOAT64 && items[i].sub_flag == 0; ++i) {
            rising &= items[i - 1].d <= items[i].d;
            falling &= items[i - 1].d > items[i].d;
        }
        if (i == n) {
            lie.all_int = false;
            lie.rising = rising;
            lie.falling = falling;
            return lie;
        }
    } else if (items[0].type == ValueType::INT64) {
        bool rising = true, falling = true, wide = false;
        for (; i < n && items[i].type == ValueType::INT64; ++i) {
            rising &= items[i - 1].i <= items[i].i;
            falling &= items[i - 1].i > items[i].i;
            wide |= items[i].i > kExact || items[i].i < -kExact;
        }
        if (i == n) {
            lie.all_float = false;
            lie.wide_int = wide || items[0].i > kExact || items[0].i < -kExact;
            lie.rising = rising;
            lie.falling = falling;
            return lie;
        }
    }
    // A mixed array: no order is looked for.
    lie.rising = lie.falling = false;
    for (const Value& v : items) {
        if (v.type == ValueType::INT64) {
            lie.all_float = false;
            lie.wide_int |= v.i > kExact || v.i < -kExact;
        } else {
            lie.all_int = false;
            lie.all_float &= v.type == ValueType::FLOAT64 && v.sub_flag == 0;
        }
    }
    return lie;
}

// The values make(0), make(1), ... as a forward range, so that a vector is built from
// them in one pass, each element made in place (where filling a vector of NONE would
// write every element twice).
template <class Make>
class MadeValues {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = const Value*;
    using reference = Value;

    MadeValues(const Make* make, size_t at) : make_(make), at_(at) {}
    Value operator*() const { return (*make_)(at_); }
    MadeValues& operator++() {
        ++at_;
        return *this;
    }
    MadeValues operator++(int) {
        MadeValues before = *this;
        ++at_;
        return before;
    }
    bool operator==(const MadeValues& o) const { return at_ == o.at_; }
    bool operator!=(const MadeValues& o) const { return at_ != o.at_; }
    difference_type operator-(const MadeValues& o) const {
        return static_cast<difference_type>(at_) - static_cast<difference_type>(o.at_);
    }

private:
    const Make* make_;
    size_t at_;
};

// A new ARRAY of the n values make(0), make(1), ... (huge pages where it is large,
// see work_array).
template <class Make>
Value made_array(size_t n, const Make& make) {
    std::vector<Value> out;
    out.reserve(n);
    advise_huge_pages(out.data(), n * sizeof(Value));
    out.assign(MadeValues<Make>(&make, 0), MadeValues<Make>(&make, n));
    return value_new_array(std::move(out));
}

// A new ARRAY of the n INT64s index(0), index(1), ...
template <class Index>
Value index_array(size_t n, const Index& index) {
    return made_array(n, [&index](size_t r) { return value_from_int64(static_cast<int64_t>(index(r))); });
}

// Whether y may follow x in an array that lies in order: both of the kind Kind (a
// FLOAT64 no date), y not before x when rising, strictly after x when Falling (so that
// no two equal elements, which GRADE keeps in input order, are swapped). A NaN is in
// no order: every comparison with it is false. The tests are joined with `&`, not
// `&&`, so that the loop over an array in order takes no branch of its own per element
// (the payload compared may then be another kind's, whose answer is discarded): with
// one branch for each test, GCC 12 ran the rising loop an eighth slower than the
// falling one on 1 M doubles.
template <ValueType Kind, bool Falling>
bool follows_in_order(const Value& x, const Value& y) {
    if constexpr (Kind == ValueType::INT64) {
        return (y.type == Kind) & (Falling ? x.i > y.i : x.i <= y.i);
    } else {
        return (y.type == Kind) & (y.sub_flag == 0) & (Falling ? x.d > y.d : x.d <= y.d);
    }
}

// How many answers GRADE of an array in order writes between two looks at whether the
// order still holds: the first block out of order ends the attempt, having cost no
// more than that block, while the checks stay out of the loop that writes.
constexpr size_t kOrderBlock = 4096;

// GRADE of an array whose first element is of the kind Kind, when every element is and
// they never fall (the answer is 0, 1, ...) or strictly fall (n - 1, ..., 0); a NONE
// Value otherwise. The answer is written in the same pass that checks the order, each
// element once. Kept out of line: inlined into graded_numbers, the rising loop ran a
// quarter slower than the falling one (GCC 12, 1 M doubles), out of line both as fast.
template <ValueType Kind, bool Falling>
[[gnu::noinline]] Value graded_in_order(const std::vector<Value>& items) {
    const size_t n = items.size();
    std::vector<Value> out;
    out.reserve(n);
    advise_huge_pages(out.data(), n * sizeof(Value));
    out.push_back(value_from_int64(Falling ? static_cast<int64_t>(n - 1) : 0));
    bool in_order = true;
    const auto make = [&](size_t i) {
        in_order &= follows_in_order<Kind, Falling>(items[i - 1], items[i]);
        return value_from_int64(static_cast<int64_t>(Falling ? n - 1 - i : i));
    };
    for (size_t i = 1; i < n && in_order; i += kOrderBlock) {
        const size_t end = std::min(n, i + kOrderBlock);
        out.insert(out.end(), MadeValues<decltype(make)>(&make, i), MadeValues<decltype(make)>(&make, end));
    }
    if (!in_order) return Value();
    return value_new_array(std::move(out));
}

// GRADE of an array of INT64s or of plain FLOAT64s (no NaN) that already lies in order
// or in strictly falling order, read from the first two elements; a NONE Value for any
// other array.
Value graded_if_in_order(const std::vector<Value>& items) {
    if (items.size() < 2) return Value();
    const Value& first = items[0];
    if (first.type == ValueType::INT64)
        return first.i > items[1].i ? graded_in_order<ValueType::INT64, true>(items)
                                    : graded_in_order<ValueType::INT64, false>(items);
    if (first.type != ValueType::FLOAT64 || first.sub_flag != 0 || std::isnan(first.d)) return Value();
    return first.d > items[1].d ? graded_in_order<ValueType::FLOAT64, true>(items)
                                : graded_in_order<ValueType::FLOAT64, false>(items);
}

// Radix keys for every element, exact: INT64 values by their integer when all are
// INT64, else every element by its double, which is exact for integers up to 2^53.
// False when an INT64 beyond 2^53 meets an element that is no INT64 (compared_order
// orders those). An array that already lies in order (or in falling order) gets no
// keys. With `stable`, -0.0 takes the key of 0.0 (they are equal, and keep their
// order) and the indices are kept; otherwise only where the keys alone cannot give the
// elements back.
bool numeric_keys(const std::vector<Value>& items, bool stable, NumericKeys& out) {
    const ArrayLie lie = array_lie(items);
    if (lie.wide_int && !lie.all_int) return false;
    const size_t n = items.size();
    out.ints = lie.all_int;
    out.plain = lie.all_int || lie.all_float;
    if (out.plain && n > 0 && (lie.rising || lie.falling)) {
        out.rising = lie.rising;
        out.falling = !lie.rising;
        return true;
    }
    const bool indexed = stable || !out.plain;
    out.keys = work_array<uint64_t>(n);
    if (indexed) out.index = work_array<uint32_t>(n);
    uint64_t* keys = out.keys.get();
    uint32_t* index = out.index.get();
    size_t k = 0;
    if (lie.all_int) {
        for (size_t i = 0; i < n; ++i) keys[i] = int64_key(items[i].i);
        if (indexed)
            for (size_t i = 0; i < n; ++i) index[i] = static_cast<uint32_t>(i);
        out.count = n;
        return true;
    }
    for (size_t i = 0; i < n; ++i) {
        const Value& v = items[i];
        double x = v.type == ValueType::FLOAT64 ? v.d : value_to_double(v);
        if (std::isnan(x)) {
            out.nans.push_back(static_cast<uint32_t>(i));
            continue;
        }
        if (stable && x == 0.0) x = 0.0;
        keys[k] = double_key(x);
        if (indexed) index[k] = static_cast<uint32_t>(i);
        ++k;
    }
    out.count = k;
    return true;
}

// The keys in order, with their indices when kept.
struct SortedKeys {
    const uint64_t* keys;
    const uint32_t* index;  // null unless kept
};

// Sorts the keys (with their indices when kept): keys already in order, or in
// strictly falling order, cost one pass; any others the radix sort's, whose scratch
// buffers (left uninitialised) are kept in the two pointers given.
SortedKeys sort_keys(NumericKeys& k, std::unique_ptr<uint64_t[]>& key_scratch,
                     std::unique_ptr<uint32_t[]>& index_scratch) {
    const size_t n = k.count;
    uint64_t* keys = k.keys.get();
    uint32_t* index = k.index.get();
    size_t rising = 1;
    while (rising < n && keys[rising - 1] <= keys[rising]) ++rising;
    if (rising >= n) return {keys, index};
    if (rising == 1) {
        size_t falling = 1;
        while (falling < n && keys[falling - 1] > keys[falling]) ++falling;
        if (falling == n) {
            std::reverse(keys, keys + n);
            if (index) std::reverse(index, index + n);
            return {keys, index};
        }
    }
    key_scratch = work_array<uint64_t>(n);
    if (index) index_scratch = work_array<uint32_t>(n);
    if (radix_sort(keys, index, n, key_scratch.get(), index_scratch.get()))
        return {key_scratch.get(), index ? index_scratch.get() : nullptr};
    return {keys, index};
}

// The element of rank r of the sorted keys (counted from the last with Descending):
// the element its index names, or, where the keys alone give the elements back, the
// element its key is.
template <bool Descending>
Value sorted_element(const std::vector<Value>& items, const NumericKeys& k, const SortedKeys& s, size_t r) {
    const size_t rank = Descending ? k.count - 1 - r : r;
    if (s.index) return items[s.index[rank]];
    return k.ints ? value_from_int64(key_int64(s.keys[rank])) : value_from_double(key_double(s.keys[rank]));
}

}  // namespace

Value sorted_numbers(const std::vector<Value>& items, bool descending) {
    NumericKeys k;
    if (items.size() > UINT32_MAX || !numeric_keys(items, false, k))
        return picked_elements(items, compared_order(items, descending, false));
    const size_t n = items.size();
    if (k.rising || k.falling) {
        if (k.rising != descending) return made_array(n, [&](size_t r) { return items[r]; });
        return made_array(n, [&](size_t r) { return items[n - 1 - r]; });
    }
    std::unique_ptr<uint64_t[]> key_scratch;
    std::unique_ptr<uint32_t[]> index_scratch;
    const SortedKeys sorted = sort_keys(k, key_scratch, index_scratch);
    const size_t nans = k.nans.size();
    if (descending)
        return made_array(n, [&](size_t r) {
            return r < nans ? items[k.nans[r]] : sorted_element<true>(items, k, sorted, r - nans);
        });
    return made_array(n, [&](size_t r) {
        return r < k.count ? sorted_element<false>(items, k, sorted, r) : items[k.nans[r - k.count]];
    });
}

Value graded_numbers(const std::vector<Value>& items) {
    const size_t n = items.size();
    Value in_order = graded_if_in_order(items);
    if (in_order.is_array()) return in_order;
    NumericKeys k;
    if (n > UINT32_MAX || !numeric_keys(items, true, k)) {
        const std::vector<size_t> order = compared_order(items, false, true);
        return index_array(n, [&](size_t r) { return order[r]; });
    }
    if (k.rising) return index_array(n, [](size_t r) { return r; });
    if (k.falling) return index_array(n, [n](size_t r) { return n - 1 - r; });  // strictly: no two equal
    std::unique_ptr<uint64_t[]> key_scratch;
    std::unique_ptr<uint32_t[]> index_scratch;
    const SortedKeys sorted = sort_keys(k, key_scratch, index_scratch);
    return index_array(n, [&](size_t r) { return r < k.count ? sorted.index[r] : k.nans[r - k.count]; });
}

}  // namespace zvb
