// Sorting over inputs large enough for the library sort's partitioning (the golden
// programs' small arrays only reach its insertion sort): NaNs among many numbers, long
// runs of equal keys for GRADE's stability, and the mixed order of XSORT.
#include <cmath>
#include <limits>

#include "builtins/data/math.h"
#include "builtins/data/ordering.h"
#include "unit/builtins/builtin_harness.h"

namespace zvb {
namespace {

using namespace zvb::test;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Value sorted(const char* name, std::vector<Value> args) { return call(ordering_builtins(), name, std::move(args)); }

// 3000 values, every third a NaN, the rest a descending saw with many repeats.
Value numbers_with_nans() {
    std::vector<Value> items;
    for (int i = 0; i < 3000; ++i)
        items.push_back(i % 3 == 0 ? F(kNaN) : i % 2 ? I(1000 - i % 97) : F(0.5 * (i % 89)));
    return value_new_array(std::move(items));
}

TEST(Ordering, NaNsSortAfterEveryNumberAndBeforeThemDescending) {
    for (bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        const Value result = sorted("SORT", {numbers_with_nans(), B(descending)});
        const auto& out = value_as_array(result)->items;
        ASSERT_EQ(out.size(), 3000u);
        size_t nans = 0;
        std::vector<double> numbers;
        for (const Value& v : out) {
            const double x = value_to_double(v);
            if (std::isnan(x)) {
                ++nans;
                EXPECT_EQ(numbers.empty(), descending) << "NaNs form one block at the right end";
            } else {
                numbers.push_back(x);
            }
        }
        EXPECT_EQ(nans, 1000u);
        for (size_t i = 1; i < numbers.size(); ++i)
            EXPECT_TRUE(descending ? numbers[i - 1] >= numbers[i] : numbers[i - 1] <= numbers[i]) << i;
    }
}

TEST(Ordering, GradeIsStableAndPutsNaNsLastInInputOrder) {
    const Value input = numbers_with_nans();
    const auto& items = value_as_array(input)->items;
    const Value result = sorted("GRADE", {input});
    const auto& grade = value_as_array(result)->items;
    ASSERT_EQ(grade.size(), items.size());
    for (size_t i = 1; i < grade.size(); ++i) {
        const int64_t p = grade[i - 1].i, q = grade[i].i;
        const double x = value_to_double(items[static_cast<size_t>(p)]);
        const double y = value_to_double(items[static_cast<size_t>(q)]);
        if (number_before(x, y)) continue;
        ASSERT_FALSE(number_before(y, x)) << "out of order at " << i;
        EXPECT_LT(p, q) << "equal keys keep their input order at " << i;
    }
}

TEST(Ordering, XsortPutsNumbersBeforeTextsAcrossALargeMix) {
    std::vector<Value> items;
    for (int i = 0; i < 500; ++i) items.push_back(i % 2 ? S(i % 3 ? "b" : "a") : i % 5 ? I(i % 7) : F(kNaN));
    const Value result = sorted("XSORT", {value_new_array(std::move(items))});
    const auto& out = value_as_array(result)->items;
    ASSERT_EQ(out.size(), 500u);
    size_t i = 0;
    while (i < out.size() && out[i].type != ValueType::STRING) ++i;
    EXPECT_EQ(i, 250u);
    for (size_t j = i; j < out.size(); ++j) EXPECT_EQ(out[j].type, ValueType::STRING);
    EXPECT_EQ(show(out[i]), "STRING:a");
    EXPECT_EQ(show(out.back()), "STRING:b");
    EXPECT_TRUE(std::isnan(out[i - 1].d));  // the last number is a NaN
}

// A shuffle of 100,000 elements spreads every value over every position: the counts of
// values of each tenth landing in each tenth of the positions pass a chi-square test
// (81 degrees of freedom, bound at p = 0.0001), and the values from 32,768 up fill the
// first 32,768 positions as often as a uniform shuffle fills them (22,031, five
// standard deviations of 70 either side), for five seeds.
TEST(Ordering, ShuffleOfALongArrayIsUniformOverPositions) {
    constexpr int64_t kCount = 100000;
    std::vector<Value> items;
    for (int64_t i = 0; i < kCount; ++i) items.push_back(I(i));
    const Value input = value_new_array(std::move(items));
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        call(math_builtins(), "RANDOMSEED", {I(seed)});
        const Value result = sorted("SHUFFLE", {input});
        const auto& out = value_as_array(result)->items;
        ASSERT_EQ(out.size(), static_cast<size_t>(kCount));
        std::vector<double> cells(100, 0.0);
        int64_t high_in_front = 0;
        for (int64_t pos = 0; pos < kCount; ++pos) {
            const int64_t v = out[static_cast<size_t>(pos)].i;
            cells[static_cast<size_t>(pos / (kCount / 10) * 10 + v / (kCount / 10))] += 1;
            high_in_front += pos < 32768 && v >= 32768;
        }
        double chi_square = 0;
        for (double c : cells) chi_square += (c - 1000.0) * (c - 1000.0) / 1000.0;
        EXPECT_LT(chi_square, 137.0);
        EXPECT_NEAR(static_cast<double>(high_in_front), 22031.0, 350.0);
    }
}

}  // namespace
}  // namespace zvb
