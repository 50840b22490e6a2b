// Display text, numbers, truth values, equality, comparisons, casts and calendar
// fields. Tests run with TZ=UTC, so dates display as UTC.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>

#include "engine/convert.h"
#include "test_values.h"

namespace zvb {
namespace {

using namespace zvb::test;

// Each case pins the exact display text. The float rows show the rule: round to six decimal
// places, then drop trailing zeros and a bare point. So 1.0 / 3 gives 0.333333, 3.14159265 gives
// 3.141593, 0.9999999 rounds up to 1, 2.5e-7 rounds to 0, and -0.0 keeps its sign.
TEST(DisplayText, EveryType) {
    // A 3 by 4 shape with 12 doubles shows its sizes joined by x as Tensor(3x4). An empty shape
    // with no data shows empty parentheses.
    std::vector<int64_t> shape34{3, 4}, shape0;
    std::vector<double> data12(12), data0;
    // Strings show bare at the top level and inside arrays. Inside a map each key and string value
    // is wrapped in double quotes with no escaping, so the text q" shows as "q"".
    struct Case {
        Value v;
        const char* expected;
    } cases[] = {
        {Value(), "NONE"},
        {B(true), "TRUE"},
        {B(false), "FALSE"},
        {typed(ValueType::BYTE, 200), "200"},
        {typed(ValueType::INT16, -300), "-300"},
        {typed(ValueType::INT32, 70000), "70000"},
        {I(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {I(1234567), "1234567"},  // never grouped
        {F(2.0), "2"},
        {F(100), "100"},
        {F(0.5), "0.5"},
        {F(0.1), "0.1"},
        {F(1.0 / 3), "0.333333"},
        {F(3.14159265), "3.141593"},
        {F(1e-7), "0"},
        {F(2.5e-7), "0"},
        {F(-0.0), "-0"},
        {F(-2.5), "-2.5"},
        {F(1e20), "100000000000000000000"},
        {F(0.9999999), "1"},
        {typedf(ValueType::FLOAT32, 0.1), "0.1"},
        {typedf(ValueType::FLOAT16, 1.5), "1.5"},
        {F(INFINITY), "inf"},
        {F(-INFINITY), "-inf"},
        {F(NAN), "nan"},
        {S("he said \"hi\""), "he said \"hi\""},
        {A({}), "[]"},
        {A({I(1), A({I(2), I(3)}), M({{"k", S("v")}, {"n", I(1)}})}), "[1, [2, 3], {\"k\": \"v\", \"n\": 1}]"},
        {A({S("a"), S("b")}), "[a, b]"},
        {M({}), "{}"},
        {M({{"list", A({S("x")})}, {"m", M({{"s", S("q\"")}})}}), "{\"list\": [x], \"m\": {\"s\": \"q\"\"}}"},
        {value_new_tensor(shape34, data12), "Tensor(3x4)"},
        {value_new_tensor(shape0, data0), "Tensor()"},
    };
    // The type name is streamed only when a row fails, to tell which row broke.
    for (const auto& c : cases) EXPECT_EQ(value_to_string(c.v), c.expected) << value_type_name(c.v.type);
}

// Date display stops at 32536799999 seconds. One second later, and any negative time, falls back
// to the plain number text. Fractions of a second are cut, not rounded: 1709647629.75 shows second
// 09.
TEST(DisplayText, DatesShowAsLocalTimeInsideTheirRangeAndAsNumbersOutside) {
    struct Case {
        double seconds;
        const char* expected;
    } cases[] = {
        {0, "1970-01-01 00:00:00"},
        {1709647629.75, "2024-03-05 14:07:09"},
        {951782400, "2000-02-29 00:00:00"},
        {32536799999.0, "3001-01-19 07:59:59"},
        {32536800000.0, "32536800000"},
        {-1, "-1"},
        {-86400.5, "-86400.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(value_to_string(value_from_date(c.seconds)), c.expected) << c.seconds;
}

// Installs a global locale with a comma as decimal point and dots between groups of three. Number
// display and parse_double_text must still use the classic point and no grouping.
TEST(DisplayText, NumbersIgnoreTheGlobalLocale) {
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        std::string do_grouping() const override { return "\3"; }
        char do_thousands_sep() const override { return '.'; }
    };
    // std::locale::global returns the previous global locale, kept in saved and put back at the
    // end so later tests see it again. EXPECT failures do not return early, so the restore still
    // runs.
    std::locale saved = std::locale::global(std::locale(std::locale::classic(), new Comma));
    EXPECT_EQ(value_to_string(F(12345.5)), "12345.5");
    EXPECT_EQ(value_to_string(I(1234567)), "1234567");
    double x = 0;
    EXPECT_TRUE(parse_double_text("1.5", x));
    EXPECT_EQ(x, 1.5);
    std::locale::global(saved);
}

// Text and arrays count 0.0 here and a boolean true counts 1.0. BYTE and FLOAT16 values read back
// as their numbers.
TEST(Numbers, ToDoubleAndToInt64) {
    EXPECT_EQ(value_to_double(B(true)), 1.0);
    EXPECT_EQ(value_to_double(S("5")), 0.0);  // text is never parsed
    EXPECT_EQ(value_to_double(typed(ValueType::BYTE, 255)), 255.0);
    EXPECT_EQ(value_to_double(typedf(ValueType::FLOAT16, 0.5)), 0.5);
    EXPECT_EQ(value_to_double(A({I(1)})), 0.0);

    // value_to_int64 truncates toward zero: 2.9 gives 2, -2.9 gives -2. NaN and doubles outside
    // the int64 range give the int64 minimum, and text, NONE and maps give 0.
    const int64_t min = std::numeric_limits<int64_t>::min();
    struct Case {
        Value v;
        int64_t expected;
    } cases[] = {
        {F(2.9), 2},       {F(-2.9), -2},         {F(NAN), min},       {F(1e19), min},
        {F(-1e19), min},   {F(-9.2233720368547758e18), min},          {B(true), 1},
        {S("42"), 0},      {typed(ValueType::INT16, -5), -5},         {typedf(ValueType::FLOAT32, 7.5), 7},
        {Value(), 0},      {M({}), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(value_to_int64(c.v), c.expected) << show(c.v);
}

// Each text goes through both parsers. The integer parser takes leading spaces and one sign, but
// no trailing space, point, exponent or comma. The double parser also takes "3.5", "1e3" and ".5".
// Twenty nines overflow int64, so only the double parser accepts them, giving 1e20.
TEST(Numbers, ClassicParsing) {
    struct Case {
        const char* text;
        bool is_int;
        int64_t i;
        bool is_double;
        double d;
    } cases[] = {
        {"42", true, 42, true, 42},      {"  -7", true, -7, true, -7},  {"+3", true, 3, true, 3},
        {"3.5", false, 0, true, 3.5},    {"1e3", false, 0, true, 1000}, {".5", false, 0, true, 0.5},
        {"42 ", false, 0, false, 0},     {"abc", false, 0, false, 0},   {"", false, 0, false, 0},
        {"1,5", false, 0, false, 0},     {"+-1", false, 0, false, 0},   {"99999999999999999999", false, 0, true, 1e20},
    };
    for (const auto& c : cases) {
        int64_t i = 0;
        double d = 0;
        // The out value is checked only when a parse reports success; nothing is required of it
        // otherwise.
        EXPECT_EQ(parse_int64_text(c.text, i), c.is_int) << c.text;
        if (c.is_int) {
            EXPECT_EQ(i, c.i) << c.text;
        }
        EXPECT_EQ(parse_double_text(c.text, d), c.is_double) << c.text;
        if (c.is_double) {
            EXPECT_EQ(d, c.d) << c.text;
        }
    }
}

// Numbers are truthy when nonzero and not NaN, and text when nonempty, even "0". An array is
// truthy only when it is nonempty and every element is truthy at any depth, so [1, 0] and [[]] are
// false. A map tests false even with members.
TEST(Truthiness, ByTag) {
    struct Case {
        Value v;
        bool expected;
    } cases[] = {
        {Value(), false},
        {B(true), true},
        {I(0), false},
        {I(-1), true},
        {typed(ValueType::BYTE, 256), false},
        {F(0.0), false},
        {F(-0.0), false},
        {F(NAN), false},
        {F(0.001), true},
        {Value::scalar(ValueType::FLOAT16, 0x8000), true},  // half -0: its bits are not zero
        {Value::scalar(ValueType::FLOAT16, 0), false},
        {S(""), false},
        {S("0"), true},
        {A({}), false},
        {A({I(1), I(0)}), false},
        {A({I(1), A({I(2)})}), true},
        {A({A({})}), false},
        {M({{"a", I(1)}}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(value_truthy(c.v), c.expected) << show(c.v);
}

// A date equals a float of the same seconds, so the date mark plays no part here. Arrays compare
// element by element, so lengths must match. Maps compare by identity, so m equals itself but not
// a new map with the same entry.
TEST(Equality, Strict) {
    Value m = M({{"a", I(1)}});
    struct Case {
        Value a, b;
        bool expected;
    } cases[] = {
        {I(1), F(1.0), false},  // different tags
        {I(3), I(3), true},
        {F(NAN), F(5.0), true},  // NaN equals every value of its tag
        {typedf(ValueType::FLOAT16, 1.0), typedf(ValueType::FLOAT16, 2.0), false},
        {value_from_date(10), F(10), true},
        {S("ab"), S("ab"), true},
        {A({I(1), A({S("x")})}), A({I(1), A({S("x")})}), true},
        {A({I(1)}), A({I(1), I(2)}), false},
        {m, m, true},
        {m, M({{"a", I(1)}}), false},  // maps by identity
        {Value(), Value(), true},
    };
    for (const auto& c : cases) EXPECT_EQ(values_equal(c.a, c.b), c.expected) << show(c.a) << " vs " << show(c.b);
}

// compare_values falls back to numbers across types: text, arrays and maps count 0.0 and true
// counts 1. So "10" > 9 is false and [5] = 0 is true. Two strings compare byte by byte, a prefix
// ordering first. A NaN operand makes EQ true and NE and LT false. Maps decide EQ and NE by
// identity, even against 0, but order as numbers.
TEST(Comparison, AcrossTypes) {
    Value m = M({});
    struct Case {
        Value l, r;
        Op op;
        bool expected;
    } cases[] = {
        {S("abc"), S("abd"), Op::LT, true},
        {S("ab"), S("abc"), Op::LT, true},
        {S("\xC3\xA9"), S("z"), Op::GT, true},  // bytes compare unsigned
        {S("b"), S("a"), Op::GE, true},
        {S("10"), I(9), Op::GT, false},  // the string counts 0.0
        {S("5"), I(0), Op::EQ, true},
        {I(2), F(2.0), Op::EQ, true},
        {B(true), I(1), Op::EQ, true},
        {F(NAN), I(1), Op::EQ, true},
        {F(NAN), I(1), Op::NE, false},
        {F(NAN), I(1), Op::LT, false},
        {m, m, Op::EQ, true},
        {m, M({}), Op::EQ, false},
        {m, M({}), Op::NE, true},
        {m, M({}), Op::LE, true},  // relations go on as numbers: both 0.0
        {m, I(0), Op::EQ, false},
        {A({I(5)}), I(0), Op::EQ, true},
        {I(1), I(2), Op::ADD, false},  // not a comparison
    };
    // The result's u8 byte holds the truth value; ADD is not a comparison and yields zero there.
    for (const auto& c : cases)
        EXPECT_EQ(compare_values(c.l, c.r, c.op).u8 != 0, c.expected)
            << show(c.l) << " " << opcode_name(static_cast<uint8_t>(c.op)) << " " << show(c.r);
    // A comparison result carries the BOOLEAN tag.
    EXPECT_EQ(compare_values(I(1), I(1), Op::EQ).type, ValueType::BOOLEAN);
}

// Integer targets keep the low bits of the truncated number. 300 - 256 = 44 as a BYTE, -1 becomes
// 255, and 70000 - 65536 = 4464 as an INT16. Text counts 0 for number targets but is truthy for
// BOOLEAN. ARRAY, OBJECT and the numbers 0 and 13 return the value unchanged.
TEST(Cast, ToEachDeclaredType) {
    struct Case {
        Value v;
        ValueType to;
        const char* expected;
    } cases[] = {
        {I(300), ValueType::BYTE, "BYTE:44"},
        {I(-1), ValueType::BYTE, "BYTE:255"},
        {I(70000), ValueType::INT16, "INT16:4464"},
        {F(1e300), ValueType::INT32, "INT32:0"},
        {F(-3.7), ValueType::INT64, "INT64:-3"},
        {S("12"), ValueType::INT64, "INT64:0"},
        {I(0), ValueType::BOOLEAN, "BOOLEAN:FALSE"},
        {S("x"), ValueType::BOOLEAN, "BOOLEAN:TRUE"},
        {F(0.1), ValueType::FLOAT32, "FLOAT32:0.1"},
        {I(7), ValueType::FLOAT64, "FLOAT64:7"},
        {value_from_date(0), ValueType::FLOAT64, "FLOAT64:0"},
        {F(2.5), ValueType::STRING, "STRING:2.5"},
        {A({I(1)}), ValueType::STRING, "STRING:[1]"},
        {I(5), ValueType::ARRAY, "INT64:5"},
        {I(5), ValueType::OBJECT, "INT64:5"},
        {I(5), static_cast<ValueType>(0), "INT64:5"},
        {I(5), static_cast<ValueType>(13), "INT64:5"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(cast_value(c.v, static_cast<uint8_t>(c.to))), c.expected);

    // Casting a date to FLOAT64 keeps the seconds but drops the date mark.
    Value d = cast_value(value_from_date(5), static_cast<uint8_t>(ValueType::FLOAT64));
    EXPECT_FALSE(d.is_date());
    Value s = S("same");
    // Casting a string to STRING builds a separate heap object, so an in-place change to one
    // cannot reach the other.
    Value s2 = cast_value(s, static_cast<uint8_t>(ValueType::STRING));
    EXPECT_NE(s.heap, s2.heap);  // always a new string
}

// Doubles round to half-precision bit patterns. 65520 stays at the largest finite half, 0x7BFF,
// while 65536 becomes infinity, 0x7C00. 1e-5 lies below 6.103515625e-05 (2^-14, the smallest
// normal half, 0x0400) and flushes to a zero of its own sign. NaN gives 0x7C00.
TEST(Cast, HalfPrecisionBits) {
    struct Case {
        double x;
        uint16_t bits;
    } cases[] = {
        {1.0, 0x3C00},    {-2.0, 0xC000}, {65504.0, 0x7BFF}, {65520.0, 0x7BFF}, {65536.0, 0x7C00},
        {1e-5, 0x0000},   {-1e-5, 0x8000}, {NAN, 0x7C00},    {-INFINITY, 0xFC00}, {0.333333, 0x3555},
        {6.103515625e-05, 0x0400},
    };
    for (const auto& c : cases) {
        Value h = cast_value(F(c.x), static_cast<uint8_t>(ValueType::FLOAT16));
        EXPECT_EQ(h.type, ValueType::FLOAT16);
        EXPECT_EQ(h.u16, c.bits) << c.x;
    }
}

// Weekday counts from Sunday as 0, so 1970-01-01 gives 4. Fractions floor toward minus infinity,
// so -0.5 falls on 1969-12-31 23:59:59 like -1. Years run before year 1 and far past 9999.
// 9223372036854774784 is the largest double below 2^63.
TEST(Calendar, CivilFromEpoch) {
    struct Case {
        double seconds;
        CivilTime expected;
    } cases[] = {
        {0, {1970, 1, 1, 0, 0, 0, 4}},
        {-1, {1969, 12, 31, 23, 59, 59, 3}},
        {-0.5, {1969, 12, 31, 23, 59, 59, 3}},
        {951782400, {2000, 2, 29, 0, 0, 0, 2}},
        {1709647629.9, {2024, 3, 5, 14, 7, 9, 2}},
        {-62135596800.0, {1, 1, 1, 0, 0, 0, 1}},
        {32536850399.0, {3001, 1, 19, 21, 59, 59, 1}},
        {253402300799.0, {9999, 12, 31, 23, 59, 59, 5}},
        // The ends of the int64 range of seconds.
        {-9223372036854775808.0, {-292277022657, 1, 27, 8, 29, 52, 0}},
        {9223372036854774784.0, {292277026596, 12, 4, 15, 13, 4, 0}},
    };
    for (const auto& c : cases) {
        CivilTime t;
        // ASSERT stops the test at the first refused time, since t would then hold nothing worth
        // comparing.
        ASSERT_TRUE(civil_from_epoch(c.seconds, t)) << c.seconds;
        EXPECT_EQ(t.year, c.expected.year) << c.seconds;
        EXPECT_EQ(t.month, c.expected.month) << c.seconds;
        EXPECT_EQ(t.day, c.expected.day) << c.seconds;
        EXPECT_EQ(t.hour, c.expected.hour) << c.seconds;
        EXPECT_EQ(t.minute, c.expected.minute) << c.seconds;
        EXPECT_EQ(t.second, c.expected.second) << c.seconds;
        EXPECT_EQ(t.weekday, c.expected.weekday) << c.seconds;
    }
    // No date stands for these.
    for (double x : {9223372036854775808.0, 9.3e18, -9.3e18, 1e300, -1e300, double(INFINITY), double(-INFINITY),
                     double(NAN)}) {
        // 2^63 and beyond, values past -2^63 on the negative side, both infinities and NaN are
        // refused.
        CivilTime t;
        EXPECT_FALSE(civil_from_epoch(x, t)) << x;
    }
}

// Lengths must match as well as letters, so "PRIN" against "PRINT" is false.
TEST(Names, CaseInsensitiveEquality) {
    EXPECT_TRUE(istr_equal("Print", "PRINT"));
    EXPECT_FALSE(istr_equal("PRIN", "PRINT"));
    EXPECT_FALSE(istr_equal("\xC3\xA9", "\xC3\x89"));  // only ASCII letters fold
}

}  // namespace
}  // namespace zvb

namespace zvb {
namespace {

using namespace zvb::test;

// Display writes [...] for an array and {...} for a map met again while it is still being written,
// so each cycle prints only once.
TEST(Cycles, ContainersThatHoldThemselvesDisplayCompareAndTestFinitely) {
    Value a = A({I(1)});
    a.arr()->items.push_back(a);  // a holds itself
    Value m = M({{"k", I(2)}});
    // object_set stores m inside its own entries, a second cycle next to the array's.
    object_set(m.obj(), "self", m);
    a.arr()->items.push_back(m);
    EXPECT_EQ(value_to_string(a), "[1, [...], {\"k\": 2, \"self\": {...}}]");
    EXPECT_TRUE(value_truthy(a) == false);  // the map member is never truthy
    Value b = A({I(1)});
    b.arr()->items.push_back(b);
    // b holds 1 and itself, and testing it ends with true.
    EXPECT_TRUE(value_truthy(b));
    // Strict equality of a self-holding array with itself finishes despite the cycle.
    EXPECT_TRUE(values_equal(a, a));
    // Break the cycles so the values can be released.
    a.arr()->items.clear();
    // Each container that holds itself must drop that hold before its outside holders go; m holds
    // itself, so its entries are cleared too.
    b.arr()->items.clear();
    m.obj()->entries.clear();
}

}  // namespace
}  // namespace zvb
