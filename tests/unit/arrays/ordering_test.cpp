// Sorting over inputs large enough for the library sort's partitioning (the golden
// programs' small arrays only reach its insertion sort): NaNs among many numbers, long
// runs of equal keys for GRADE's stability, and the mixed order of XSORT.
#include <cmath>
#include <limits>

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

}  // namespace
}  // namespace zvb
