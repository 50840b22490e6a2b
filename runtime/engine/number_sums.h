// Integer runs added to a double running sum exactly as the sequential fold
// (s = s + double(x), element after element) would add them, but in int64 with
// several accumulators: SUM over INT64 elements, and the element-wise chains folded
// straight into SUM.
//
// The two agree bit for bit whenever s starts as an integer and |s| plus the
// magnitudes of the run stay within 2^53: every partial sum of the fold is then an
// integer a double holds exactly, so no addition of the fold rounds. Beyond that the
// caller folds in order, as before; FLOAT64 runs are always folded in order, since
// reordering their additions would change the result.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace zvb {

// The largest magnitude up to which every integer is a double.
constexpr uint64_t kExactDoubleLimit = uint64_t{1} << 53;
// The longest run summed at once: kExactRun magnitudes of at most 2^53 each cannot
// overflow the int64 sum nor the uint64 total.
constexpr size_t kExactRun = 512;

// The sum of a run of at most kExactRun integers, with a bound of the total of their
// magnitudes; `fits` is false when some magnitude exceeds 2^53 or some element is no
// integer (the rest is then meaningless).
struct IntRunSum {
    int64_t sum = 0;
    uint64_t magnitude = 0;
    bool fits = true;
};

// get(i) gives the i-th integer of the run, 0 < n <= kExactRun; is(i) whether the
// i-th element really is one (when not, `fits` is false and the rest meaningless).
// The common case, every integer within +-2^31, is found in the same vectorisable pass
// (an OR of the integers moved by 2^31); only runs with larger integers take the pass
// that adds up their magnitudes. The sums wrap unsigned, which only matters when the
// run does not fit.
template <class Get, class Is>
inline IntRunSum int_run_sum(size_t n, Get get, Is is) {
    constexpr uint64_t kSmall = uint64_t{1} << 31;
    uint64_t sum = 0, bits = 0;
    bool integers = true;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t x = static_cast<uint64_t>(get(i));
        integers &= is(i);
        sum += x;
        bits |= x + kSmall;
    }
    if (!integers) return IntRunSum{0, 0, false};
    if (bits < 2 * kSmall) return IntRunSum{static_cast<int64_t>(sum), n * kSmall, true};
    uint64_t magnitude = 0;
    bool wide = false;
    for (size_t i = 0; i < n; ++i) {
        const int64_t x = get(i);
        const uint64_t a = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
        wide |= a > kExactDoubleLimit;
        magnitude += a;
    }
    return IntRunSum{static_cast<int64_t>(sum), magnitude, !wide};
}

// Adds a run (of at least one integer) to `sum` when that equals the sequential fold; false (sum unchanged)
// when the fold might round, and the caller folds the run in order itself.
inline bool add_int_run(double& sum, const IntRunSum& run) {
    if (!run.fits || !(std::fabs(sum) <= static_cast<double>(kExactDoubleLimit)) || sum != std::trunc(sum))
        return false;
    const uint64_t start = static_cast<uint64_t>(std::fabs(sum));
    if (run.magnitude > kExactDoubleLimit - start) return false;
    sum = static_cast<double>(static_cast<int64_t>(sum) + run.sum);
    return true;
}

}  // namespace zvb
