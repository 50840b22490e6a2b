// Statistics and numeric sequences.
//
// The reductions read the leaves of their first argument (a nested array walked
// depth-first, a scalar being its own leaf) as numbers, non-numbers counting 0.0, and
// accumulate in a double in leaf order; CUMSUM, CUMPROD and DISTANCE read top-level
// elements only. Every loop runs over the values in place: no leaf is copied and
// nothing is allocated per element.
//
// Policy of the family: no builtin here raises an error of its own but SUM's refusal
// of a second value that is not an AXIS (in the words of the count test); inputs a
// rule does not cover give a neutral result.
// - SUM with an axis over a ragged matrix: a missing cell, or a row that is not an
//   array, reads 0.0; cells beyond the first row's length are ignored.
// - HISTOGRAM with fewer than one bin gives an empty array.
// - MEDIAN orders its leaves as the sorting builtins do, every NaN after every
//   number, and takes the middle of that order; MIN and MAX keep their rule that a
//   NaN after the first leaf never wins.
// - HISTOGRAM's bin index is clamped as a double, so an infinite index (a width so
//   small that its reciprocal overflows) lands in the last bin, never in bin 0.
#include "builtins/data/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "builtins/data/array_common.h"
#include "builtins/data/ordering.h"
#include "engine/fast_paths.h"
#include "engine/number_sums.h"

namespace zvb {

namespace {

// Stores a number into a slot that holds no heap object (a fresh NONE), without the
// release check of an assignment.
inline void put_number(Value& slot, double x) {
    slot.type = ValueType::FLOAT64;
    slot.d = x;
}

// A new ARRAY of n FLOAT64 values written by fill(Value* slots).
template <class Fill>
Value number_array(size_t n, Fill&& fill) {
    std::vector<Value> out(n);
    fill(out.data());
    return value_new_array(std::move(out));
}

constexpr auto kAdd = [](double s, double x) { return s + x; };

struct SumCount {
    double sum = 0.0;
    size_t count = 0;
};

SumCount sum_count(const Value& v) {
    return fold_leaves(v, SumCount{}, [](SumCount s, double x) { return SumCount{s.sum + x, s.count + 1}; });
}

// The smallest and largest leaf, both starting at the first: a later leaf replaces
// them only when strictly smaller or greater, so a NaN after the first never wins.
struct Extent {
    double lo = 0.0, hi = 0.0;
    size_t count = 0;
};

Extent extent_of(const Value& v) {
    return fold_leaves(v, Extent{}, [](Extent e, double x) {
        if (e.count++ == 0) {
            e.lo = e.hi = x;
        } else if (x < e.lo) {
            e.lo = x;
        } else if (x > e.hi) {
            e.hi = x;
        }
        return e;
    });
}

// ---- Reductions -------------------------------------------------------------------

// Column sums (axis 0) or row sums (any other axis) of a matrix whose first element
// is a row; c is the first row's length.
Value axis_sums(const std::vector<Value>& rows, bool columns) {
    const size_t c = value_as_array(rows[0])->items.size();
    return number_array(columns ? c : rows.size(), [&](Value* sums) {
        if (columns)
            for (size_t j = 0; j < c; ++j) put_number(sums[j], 0.0);
        for (size_t i = 0; i < rows.size(); ++i) {
            const auto& cells = value_as_array(rows[i])->items;
            const Value* row = cells.data();
            const Value* end = row + std::min(c, cells.size());
            if (columns)
                fold_numbers(row, end, sums, [](Value* sum, double x) {
                    sum->d += x;
                    return sum + 1;
                });
            else
                put_number(sums[i], fold_numbers(row, end, 0.0, kAdd));
        }
    });
}

// SUM's fold of a run of leaves, s = s + x in order, with stretches of INT64 added in
// int64 where that gives the same double (engine/number_sums.h).
double sum_run(const Value* p, const Value* end, double sum) {
    if (!fast_paths_enabled()) return fold_numbers(p, end, sum, kAdd);
    while (p != end) {
        const size_t n = std::min(kExactRun, static_cast<size_t>(end - p));
        const IntRunSum run = int_run_sum(n, [p](size_t i) { return p[i].i; },
                                          [p](size_t i) { return p[i].type == ValueType::INT64; });
        if (!add_int_run(sum, run)) sum = fold_numbers(p, p + n, sum, kAdd);
        p += n;
    }
    return sum;
}

constexpr const char* kSumHint = "SUM([A, B]) gives the sum";

// An AXIS is a number given with an array; anything else in its place is a second
// value to add, which SUM refuses as MAX(2, 7) is refused, not drops.
Value sum_body(VM&, Args a) {
    const Value& v = a[0];
    if (a.has(1)) {
        const ValueType axis = a[1].type;
        if (v.type != ValueType::ARRAY || axis == ValueType::NONE || is_heap_type(axis))
            throw_too_many_arguments(a.name(), 1, 1, a.size(), kSumHint);
        const auto& rows = value_as_array(v)->items;
        if (!rows.empty() && rows[0].type == ValueType::ARRAY) return axis_sums(rows, a.integer(1) == 0);
    }
    double sum = 0.0;
    for_each_leaf_run(v, [&sum](const Value* p, const Value* end) { sum = sum_run(p, end, sum); });
    return value_from_double(sum);
}

Value product_body(VM&, Args a) {
    return value_from_double(fold_leaves(a[0], 1.0, [](double p, double x) { return p * x; }));
}

// MIN (Max false) and MAX (Max true); no leaves give 0.0.
template <bool Max>
Value extreme_body(VM&, Args a) {
    const Extent e = extent_of(a[0]);
    return value_from_double(Max ? e.hi : e.lo);
}

Value mean_body(VM&, Args a) {
    const SumCount s = sum_count(a[0]);
    return value_from_double(s.count == 0 ? 0.0 : s.sum / static_cast<double>(s.count));
}

Value median_body(VM&, Args a) {
    const Value& v = a[0];
    std::vector<double> xs;
    xs.reserve(value_as_array(v)->items.size());
    fold_leaves(v, 0, [&xs](int, double x) {
        xs.push_back(x);
        return 0;
    });
    if (xs.empty()) return value_from_double(0.0);
    // Selection gives the elements a full ascending sort would put at n/2 (and n/2-1).
    const size_t mid = xs.size() / 2;
    std::nth_element(xs.begin(), xs.begin() + static_cast<ptrdiff_t>(mid), xs.end(), number_before);
    if (xs.size() % 2 == 1) return value_from_double(xs[mid]);
    const double below = *std::max_element(xs.begin(), xs.begin() + static_cast<ptrdiff_t>(mid), number_before);
    return value_from_double((below + xs[mid]) * 0.5);
}

// VARIANCE (Root false) and STDEV (Root true): the population variance, two passes.
template <bool Root>
Value variance_body(VM&, Args a) {
    const Value& v = a[0];
    const SumCount s = sum_count(v);
    if (s.count < 2) return value_from_double(0.0);
    const double k = 1.0 / static_cast<double>(s.count);
    const double mean = k * s.sum;
    const double squares = fold_leaves(v, 0.0, [mean](double acc, double x) {
        const double d = x - mean;
        return acc + d * d;
    });
    const double variance = k * squares;
    return value_from_double(Root ? std::sqrt(variance) : variance);
}

// ---- Sequences ----------------------------------------------------------------------

// CUMSUM (Product false) and CUMPROD (Product true) over the top-level elements.
template <bool Product>
Value running_body(VM&, Args a) {
    const auto& items = a.items(0);
    struct Running {
        double acc;
        Value* out;
    };
    return number_array(items.size(), [&](Value* out) {
        fold_numbers(items.data(), items.data() + items.size(), Running{Product ? 1.0 : 0.0, out},
                     [](Running r, double x) {
                         r.acc = Product ? r.acc * x : r.acc + x;
                         put_number(*r.out, r.acc);
                         return Running{r.acc, r.out + 1};
                     });
    });
}

Value histogram_body(VM&, Args a) {
    const Value& v = a[0];
    const int32_t bins = a.has(1) ? count_within_32_bits(a.integer(1)) : 10;
    if (bins < 1) return value_new_array();
    std::vector<int64_t> counts(static_cast<size_t>(bins), 0);
    const Extent e = extent_of(v);
    if (e.count > 0) {
        double w = e.hi - e.lo;
        if (w == 0.0 || std::isnan(w)) w = 1.0;
        const double scale = 1.0 / w;
        const double nbins = bins;
        const double lo = e.lo, hi = e.hi;
        fold_leaves(v, counts.data(), [=](int64_t* c, double x) {
            const double index = (x - lo) * scale * nbins;
            size_t bin = 0;  // negative and NaN
            // The largest leaf goes in the last bin also when the width is infinite,
            // where its index would be infinity times 0 (equal leaves stay in bin 0).
            if (index >= nbins || (x == hi && hi != lo))
                bin = static_cast<size_t>(bins) - 1;
            else if (index > 0.0)
                bin = static_cast<size_t>(index);
            ++c[bin];
            return c;
        });
    }
    std::vector<Value> out;
    out.reserve(counts.size());
    for (int64_t c : counts) out.push_back(value_from_int64(c));
    return value_new_array(std::move(out));
}

// Min-max scaling of the leaves into 0..1, flattened.
Value normalize_body(VM&, Args a) {
    const Value& v = a[0];
    const Extent e = extent_of(v);
    const double lo = e.lo;
    const double w = e.hi - e.lo;
    const bool flat = w == 0.0 || std::isnan(w);
    return number_array(e.count, [&](Value* out) {
        fold_leaves(v, out, [=](Value* slot, double x) {
            put_number(*slot, flat ? 0.0 : (x - lo) / w);
            return slot + 1;
        });
    });
}

// Euclidean distance over the shorter of two vectors.
Value distance_body(VM&, Args a) {
    const auto& x = a.items(0);
    const auto& y = a.items(1);
    const size_t n = std::min(x.size(), y.size());
    double s = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double d = value_to_double(x[i]) - value_to_double(y[i]);
        s += d * d;
    }
    return value_from_double(std::sqrt(s));
}

// Element i is i * step + start, and the last one is stop itself, as NumPy's
// linspace gives them: the product of the steps rounds, and the end must not.
Value linspace_body(VM&, Args a) {
    const double start = a.num(0);
    const double stop = a.num(1);
    const int32_t n = count_within_32_bits(a.integer(2));
    if (n <= 1) return value_new_array(std::vector<Value>{value_from_double(start)});
    const double step = (stop - start) / static_cast<double>(n - 1);
    return number_array(static_cast<size_t>(n), [&](Value* out) {
        for (int32_t i = 0; i + 1 < n; ++i) put_number(out[i], static_cast<double>(i) * step + start);
        put_number(out[n - 1], stop);
    });
}

// ---- The table ------------------------------------------------------------------------

constexpr BuiltinRow kRows[] = {
    {"NORMALIZE", 1, 1, normalize_body},
    {"DISTANCE", 2, 2, distance_body},
    {"SUM", 1, 2, sum_body, kSumHint},
    {"PRODUCT", 1, 1, product_body, "PRODUCT([A, B]) gives the product"},
    {"MIN", 1, 1, extreme_body<false>, "MIN([A, B]) gives the smallest"},
    {"MAX", 1, 1, extreme_body<true>, "MAX([A, B]) gives the largest"},
    {"MEAN", 1, 1, mean_body, "MEAN([A, B]) gives the mean"},
    {"MEDIAN", 1, 1, median_body, "MEDIAN([A, B]) gives the median"},
    {"VARIANCE", 1, 1, variance_body<false>, "VARIANCE([A, B]) gives the variance"},
    {"STDEV", 1, 1, variance_body<true>, "STDEV([A, B]) gives the standard deviation"},
    {"CUMSUM", 1, 1, running_body<false>},
    {"CUMPROD", 1, 1, running_body<true>},
    {"HISTOGRAM", 1, 2, histogram_body},
    {"LINSPACE", 3, 3, linspace_body},
};

}  // namespace

BuiltinFamily statistics_builtins() { return family_of(kRows); }

}  // namespace zvb
