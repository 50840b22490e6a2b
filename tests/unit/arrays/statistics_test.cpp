// Statistics and numeric sequences: the reductions over nested leaves, empty input,
// NaN in MIN/MAX/MEDIAN, SUM by axis over regular and ragged matrices, HISTOGRAM's
// bins and the missing-argument errors.
#include <cmath>
#include <limits>

#include "array_test_support.h"

namespace zvb {
namespace {

using namespace zvb::test;

double number(const std::string& name, std::vector<Value> args) {
    Value v = run(name, std::move(args));
    EXPECT_EQ(v.type, ValueType::FLOAT64) << name;
    return v.d;
}

TEST(Statistics, ReductionsOverLeaves) {
    const Value m = A({A({I(1), I(2)}), A({I(3), I(4)})});
    check({
        {"SUM", {m}, "f10"},
        {"SUM", {A({})}, "f0"},
        {"SUM", {I(5)}, "f5"},
        {"SUM", {A({I(1), A({I(2), I(3)})})}, "f6"},
        {"SUM", {A({B(true), S("9"), F(0.5), typed(ValueType::INT16, -2)})}, "f-0.5"},
        {"PRODUCT", {A({})}, "f1"},
        {"PRODUCT", {A({I(2), S("x")})}, "f0"},
        {"PRODUCT", {A({I(2), A({I(3), F(0.5)})})}, "f3"},
        {"MIN", {A({})}, "f0"},
        {"MAX", {A({A({I(1), I(9)}), A({I(5)})})}, "f9"},
        {"MIN", {I(3), I(1), I(2)}, "#23 MIN: expected 1 argument, got 3 (MIN([A, B]) gives the smallest)"},
        {"MIN", {A({I(3), I(1), I(2)})}, "f1"},
        {"MEAN", {A({I(1), I(2), S("x")})}, "f1"},
        {"MEAN", {A({})}, "f0"},
        {"MEDIAN", {A({I(3), I(1), I(2)})}, "f2"},
        {"MEDIAN", {A({I(4), I(1), I(3), I(2)})}, "f2.5"},
        {"MEDIAN", {A({})}, "f0"},
        {"MEDIAN", {A({I(7), A({I(-1), I(5)}), I(5), I(9), I(0)})}, "f5"},
        {"VARIANCE", {A({I(1), I(2), I(3), I(4)})}, "f1.25"},
        {"STDEV", {A({I(2), I(4), I(4), I(4), I(5), I(5), I(7), I(9)})}, "f2"},
        {"VARIANCE", {A({I(5)})}, "f0"},
        {"STDEV", {A({})}, "f0"},
        {"MEAN", {}, "#23 MEAN: expected at least 1 argument(s), got 0"},
    });
}

TEST(Statistics, NaNLeaves) {
    EXPECT_TRUE(std::isnan(number("MIN", {A({F(kNaN), I(1)})})));  // a NaN first leaf is kept
    EXPECT_EQ(number("MIN", {A({I(1), F(kNaN), I(0)})}), 0.0);      // later NaNs never win
    EXPECT_EQ(number("MAX", {A({I(1), F(kNaN), I(-4)})}), 1.0);
    // MEDIAN orders NaNs after every number, as SORT does: [1, 3, NaN] and [1, 2, 3, NaN].
    EXPECT_EQ(number("MEDIAN", {A({I(1), F(kNaN), I(3)})}), 3.0);
    EXPECT_EQ(number("MEDIAN", {A({F(kNaN), I(1), I(2), I(3)})}), 2.5);
    EXPECT_TRUE(std::isnan(number("MEDIAN", {A({F(kNaN), I(1), F(kNaN)})})));
    EXPECT_TRUE(std::isnan(number("MEAN", {A({I(1), F(kNaN)})})));
}

TEST(Statistics, SumByAxis) {
    const Value m = A({A({I(1), I(2)}), A({I(3), I(4)})});
    check({
        {"SUM", {m, I(0)}, "[f4, f6]"},
        {"SUM", {m, I(1)}, "[f3, f7]"},
        {"SUM", {m, I(-1)}, "[f3, f7]"},
        {"SUM", {m, I(int64_t{1} << 32)}, "[f3, f7]"},  // not 0, though its low 32 bits are
        {"SUM", {A({I(1), I(2), I(3)}), I(0)}, "f6"},
        {"SUM", {A({}), I(0)}, "f0"},
        // A second value that is no axis (after a single value, or not a number) is
        // refused as a second value to MAX is.
        {"SUM", {I(4), I(1)}, "#23 SUM: expected 1 argument, got 2 (SUM([A, B]) gives the sum)"},
        {"SUM", {m, m}, "#23 SUM: expected 1 argument, got 2 (SUM([A, B]) gives the sum)"},
        // Ragged: missing cells and non-array rows read 0, cells past the first row's
        // length are left out.
        {"SUM", {A({A({I(1), I(2), I(3)}), A({I(4)}), I(5), A({I(1), I(1), I(1), I(100)})}), I(0)}, "[f6, f3, f4]"},
        {"SUM", {A({A({I(1), I(2), I(3)}), A({I(4)}), I(5), A({I(1), I(1), I(1), I(100)})}), I(1)},
         "[f6, f4, f0, f3]"},
        {"SUM", {A({A({I(1), A({I(9)})}), A({I(2), I(3)})}), I(0)}, "[f3, f3]"},
        {"SUM", {A({A({})}), I(0)}, "[]"},
    });
}

TEST(Statistics, RunningSumsAndProducts) {
    check({
        {"CUMSUM", {A({I(1), I(2), I(3)})}, "[f1, f3, f6]"},
        {"CUMPROD", {A({I(1), I(2), I(3)})}, "[f1, f2, f6]"},
        {"CUMSUM", {A({I(1), A({I(2)}), I(3)})}, "[f1, f1, f4]"},
        {"CUMSUM", {A({})}, "[]"},
        {"CUMPROD", {I(5)}, "[]"},
    });
}

TEST(Statistics, HistogramBins) {
    check({
        {"HISTOGRAM", {A({I(0), I(1), I(2), I(3), I(4)}), I(5)}, "[i1, i1, i1, i1, i1]"},
        {"HISTOGRAM", {A({I(0), I(10)}), I(2)}, "[i1, i1]"},
        {"HISTOGRAM", {A({I(7), I(7), I(7)})}, "[i3, i0, i0, i0, i0, i0, i0, i0, i0, i0]"},
        {"HISTOGRAM", {A({})}, "[i0, i0, i0, i0, i0, i0, i0, i0, i0, i0]"},
        {"HISTOGRAM", {A({I(0), A({I(1), I(2)}), I(3)}), I(2)}, "[i2, i2]"},
        {"HISTOGRAM", {A({I(0), I(4), F(kNaN)}), I(2)}, "[i2, i1]"},  // NaN counts in bin 0
        {"HISTOGRAM", {A({I(1), I(2)}), I(0)}, "[]"},
        {"HISTOGRAM", {A({I(1), I(2)}), I(-3)}, "[]"},
        {"HISTOGRAM", {A({I(1), I(2)}), I((int64_t{1} << 32) + 2)}, "vector too long"},  // not 2 bins
        // A width whose reciprocal overflows: the top leaf still lands in the last bin.
        {"HISTOGRAM", {A({F(0), F(5e-324)}), I(2)}, "[i1, i1]"},
        // An infinite width: the infinity is the largest leaf, in the last bin.
        {"HISTOGRAM", {A({I(1), I(2), F(kInf)}), I(2)}, "[i2, i1]"},
        {"HISTOGRAM", {A({F(-kInf), I(1), F(kInf)}), I(3)}, "[i2, i0, i1]"},
    });
}

TEST(Statistics, NormalizeDistanceLinspace) {
    check({
        {"NORMALIZE", {A({I(2), I(4), I(6)})}, "[f0, f0.5, f1]"},
        {"NORMALIZE", {A({I(5), I(5)})}, "[f0, f0]"},
        {"NORMALIZE", {A({A({I(0)}), A({I(10)})})}, "[f0, f1]"},
        {"NORMALIZE", {A({})}, "[]"},
        {"NORMALIZE", {I(3)}, "[f0]"},
        {"DISTANCE", {A({I(0), I(0)}), A({I(3), I(4)})}, "f5"},
        {"DISTANCE", {A({I(1), I(2), I(3)}), A({I(1)})}, "f0"},
        {"DISTANCE", {A({}), A({})}, "f0"},
        {"DISTANCE", {A({I(1)})}, "#23 DISTANCE: expected at least 2 argument(s), got 1"},
        {"LINSPACE", {I(0), I(1), I(5)}, "[f0, f0.25, f0.5, f0.75, f1]"},
        {"LINSPACE", {I(3), I(9), I(1)}, "[f3]"},
        {"LINSPACE", {I(3), I(9), I(0)}, "[f3]"},
        {"LINSPACE", {I(3), I(9), I(-7)}, "[f3]"},
        {"LINSPACE", {I(0), I(1)}, "#23 LINSPACE: expected at least 3 argument(s), got 2"},
    });
    // Element i is i * step + start, the last one stop itself, as NumPy's linspace.
    const Value xs = run("LINSPACE", {F(0.1), F(0.7), I(7)});
    EXPECT_EQ(value_as_array(xs)->items[6].d, 0.7);
    EXPECT_EQ(value_as_array(xs)->items[3].d, 3 * ((0.7 - 0.1) / 6) + 0.1);
}

TEST(Statistics, LargeFlatArraysSumExactlyInLeafOrder) {
    std::vector<Value> xs;
    double expected = 0.0;
    for (int i = 0; i < 100000; ++i) {
        const double x = (i % 7) * 0.1 - 0.25;
        xs.push_back(i % 2 ? value_from_double(x) : value_from_int64(i % 5));
        expected += i % 2 ? x : static_cast<double>(i % 5);
    }
    const Value a = value_new_array(std::move(xs));
    EXPECT_EQ(number("SUM", {a}), expected);
    EXPECT_EQ(number("MEAN", {a}), expected / 100000);
    EXPECT_EQ(value_as_array(run("CUMSUM", {a}))->items.back().d, expected);
}

}  // namespace
}  // namespace zvb
