// Sorting over inputs large enough for the library sort's partitioning (the golden
// programs' small arrays only reach its insertion sort): NaNs among many numbers, long
// runs of equal keys for GRADE's stability, and the mixed order of XSORT.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <string>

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

// The numeric order as a reference sees it: exact for INT64 against any double (a long
// double holds both), NaN after every number and equal to NaN, -0.0 equal to 0.0.
bool reference_before(const Value& a, const Value& b) {
    const auto number = [](const Value& v) {
        return v.type == ValueType::INT64 ? static_cast<long double>(v.i) : static_cast<long double>(value_to_double(v));
    };
    const long double x = number(a), y = number(b);
    return x < y || (std::isnan(y) && !std::isnan(x));
}

// Arrays of every shape the radix keys meet, against std::stable_sort under the
// reference order: GRADE must give its very indices; SORT (unstable) the same elements
// in an order the reference cannot tell from its own, descending the reverse with the
// NaNs in front.
TEST(Ordering, SortAndGradeAgreeWithAReferenceSortOverEveryKindOfArray) {
    std::mt19937_64 random(85);
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const double specials[] = {0.0, -0.0, kNaN, -kNaN, INFINITY, -INFINITY, 5e-324, -5e-324, 1e308, 0.5, -0.5};
    const int64_t wide[] = {INT64_MIN, INT64_MAX, (int64_t{1} << 53) + 1, -(int64_t{1} << 53) - 1, 0, -1};
    // One element of a kind: 0 INT64s, 1 small INT64s, 2 doubles, 3 few distinct, 4 the
    // specials, 5 INT64s past 2^53, 6 anything else that counts as a number.
    const auto element = [&](int kind) -> Value {
        switch (kind) {
            case 0: return I(static_cast<int64_t>(random()));
            case 1: return I(static_cast<int64_t>(pick(2001)) - 1000);
            case 2: return F(std::ldexp(static_cast<double>(static_cast<int64_t>(random())), -static_cast<int>(pick(80))));
            case 3: return pick(2) ? I(static_cast<int64_t>(pick(4))) : F(static_cast<double>(pick(4)));
            case 4: return F(specials[pick(std::size(specials))]);
            case 5: return I(wide[pick(std::size(wide))]);
            default: {
                switch (pick(5)) {
                    case 0: return B(pick(2) == 1);
                    case 1: return S("7");
                    case 2: return value_from_date(static_cast<double>(pick(100000)));
                    case 3: return Value();
                    default: return value_new_array(std::vector<Value>{I(3)});
                }
            }
        }
    };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const size_t n = round % 4 == 0 ? pick(20) : pick(round % 3 ? 300 : 3000);
        // Each array mixes up to three kinds, then is left as it is, sorted or reversed.
        const int kinds[3] = {static_cast<int>(pick(7)), static_cast<int>(pick(7)), static_cast<int>(pick(7))};
        const size_t mix = 1 + pick(3);
        std::vector<Value> items;
        for (size_t i = 0; i < n; ++i) items.push_back(element(kinds[pick(mix)]));
        const size_t shape = pick(4);
        if (shape > 0) std::stable_sort(items.begin(), items.end(), reference_before);
        if (shape == 2) std::reverse(items.begin(), items.end());
        // A STRING first would make SORT compare texts.
        if (!items.empty() && items[0].is_string()) items.insert(items.begin(), I(-1));
        const Value input = value_new_array(std::vector<Value>(items));

        const size_t count = items.size();
        std::vector<size_t> order(count);
        for (size_t i = 0; i < count; ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t x, size_t y) { return reference_before(items[x], items[y]); });
        const Value grade = sorted("GRADE", {input});
        ASSERT_EQ(value_as_array(grade)->items.size(), count);
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(value_as_array(grade)->items[i].i, static_cast<int64_t>(order[i])) << i;

        for (bool descending : {false, true}) {
            const Value result = sorted("SORT", {input, B(descending)});
            const auto& out = value_as_array(result)->items;
            ASSERT_EQ(out.size(), count);
            std::vector<std::string> want, got;
            for (size_t i = 0; i < count; ++i) {
                const Value& expected = items[order[descending ? count - 1 - i : i]];
                // Equal to the reference's element there, as the order sees them...
                ASSERT_FALSE(reference_before(out[i], expected) || reference_before(expected, out[i]))
                    << i << ": " << show(out[i]) << " where " << show(expected);
                want.push_back(show(items[i]) + (items[i].is_date() ? "d" : ""));
                got.push_back(show(out[i]) + (out[i].is_date() ? "d" : ""));
            }
            // ...and the very elements of the input, each once.
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            ASSERT_EQ(got, want);
        }
    }
}

// GRADE of long arrays that lie in order, or nearly: in order the answer is written
// while the order is checked, block by block, so each array spans several blocks and
// its one flaw (a tie in a falling run, a step the wrong way, a NaN, an element of
// another kind) lies past the first. GRADE must give std::stable_sort's indices.
TEST(Ordering, GradeOfArraysInOrderOrFlawedLateMatchesAStableSort) {
    constexpr size_t kCount = 20000;
    enum Flaw { NONE, TIE, STEP_BACK, NAN_HERE, DATE_HERE, OTHER_KIND };
    struct Case {
        const char* name;
        bool ints, falling;
        Flaw flaw;
        size_t at;
    };
    const Case cases[] = {
        {"rising doubles", false, false, NONE, 0},
        {"falling doubles", false, true, NONE, 0},
        {"rising INT64s", true, false, NONE, 0},
        {"falling INT64s", true, true, NONE, 0},
        {"rising doubles with a tie", false, false, TIE, 13000},
        {"falling doubles with a tie", false, true, TIE, 13000},
        {"falling INT64s with a tie at the end", true, true, TIE, kCount - 1},
        {"rising doubles stepping back", false, false, STEP_BACK, 9000},
        {"falling INT64s stepping up at the end", true, true, STEP_BACK, kCount - 1},
        {"rising doubles with a NaN", false, false, NAN_HERE, 13000},
        {"falling doubles with a NaN", false, true, NAN_HERE, 4097},
        {"rising doubles with a date", false, false, DATE_HERE, 13000},
        {"rising doubles with an INT64", false, false, OTHER_KIND, 13000},
        {"falling INT64s with a double", true, true, OTHER_KIND, 13000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Value> items;
        for (size_t i = 0; i < kCount; ++i) {
            const int64_t x = c.falling ? static_cast<int64_t>(kCount - i) : static_cast<int64_t>(i);
            items.push_back(c.ints ? I(x * 2) : F(static_cast<double>(x) * 0.5));
        }
        Value& flawed = items[c.at];
        const Value& before = items[c.at - (c.at > 0)];
        switch (c.flaw) {
            case NONE: break;
            case TIE: flawed = before; break;
            case STEP_BACK: flawed = c.ints ? I(before.i + (c.falling ? 1 : -1)) : F(before.d + (c.falling ? 1 : -1)); break;
            case NAN_HERE: flawed = F(kNaN); break;
            case DATE_HERE: flawed = value_from_date(flawed.d); break;
            case OTHER_KIND: flawed = c.ints ? F(static_cast<double>(flawed.i)) : I(static_cast<int64_t>(flawed.d)); break;
        }
        std::vector<size_t> order(kCount);
        for (size_t i = 0; i < kCount; ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t x, size_t y) { return reference_before(items[x], items[y]); });
        const Value grade = sorted("GRADE", {value_new_array(std::move(items))});
        const auto& got = value_as_array(grade)->items;
        ASSERT_EQ(got.size(), kCount);
        for (size_t i = 0; i < kCount; ++i) {
            ASSERT_EQ(got[i].type, ValueType::INT64);
            ASSERT_EQ(got[i].i, static_cast<int64_t>(order[i])) << i;
        }
    }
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
