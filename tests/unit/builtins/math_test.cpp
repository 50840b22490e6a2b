// Scalar math builtins: results and tags, the x86 rules for signed zeros and integer
// conversions, integer arithmetic at its limits, the random source and IIF.
#include <cmath>
#include <limits>
#include <thread>

#include "builtin_harness.h"
#include "builtins/data/math.h"
#include "builtins/data/random_source.h"

namespace zvb {
namespace {

using namespace zvb::test;

Value math(const std::string& name, std::vector<Value> args) { return call(math_builtins(), name, std::move(args)); }

// kMin64's magnitude, 2^63, has no INT64 form, which is why GCD and LCM below return it as
// FLOAT64.
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(MathBuiltins, FunctionsOfOneNumberGiveFloat64AndReadNonNumbersAsZero) {
    // Each one-number function returns FLOAT64 whatever came in: an integer, a BOOLEAN (false
    // reads as 0, so COS gives 1) or a date's number. A string reads as 0 without being parsed, so
    // SQR("16") is 0. show prints six decimals, so PI and E are also checked exactly below.
    check_cases(math_builtins(), {
        {"ABS", {I(-3)}, "FLOAT64:3"},
        {"ABS", {value_from_date(-86400.0)}, "FLOAT64:86400"},
        {"SQR", {F(16)}, "FLOAT64:4"},
        {"SQR", {S("16")}, "FLOAT64:0"},
        {"SIN", {F(0)}, "FLOAT64:0"},
        {"COS", {B(false)}, "FLOAT64:1"},
        {"EXP", {I(1)}, "FLOAT64:2.718282"},
        {"LOG", {F(0)}, "FLOAT64:-inf"},
        {"LOG10", {I(1000)}, "FLOAT64:3"},
        {"ATAN2", {F(1), F(-1)}, "FLOAT64:2.356194"},
        {"ACOS", {F(-1)}, "FLOAT64:3.141593"},
        {"TANH", {F(1e9)}, "FLOAT64:1"},
        {"FLOOR", {F(-0.5)}, "FLOAT64:-1"},
        {"CDBL", {typed(ValueType::INT16, -7)}, "FLOAT64:-7"},
        {"CDBL", {value_from_date(5.0)}, "FLOAT64:5"},
        {"PI", {}, "FLOAT64:3.141593"},
        {"E", {}, "FLOAT64:2.718282"},
    });
    // Out-of-domain inputs give NaN rather than an error, and LOG(0) above gives -inf.
    EXPECT_TRUE(std::isnan(math("SQR", {F(-1)}).d));
    EXPECT_TRUE(std::isnan(math("ASIN", {F(2)}).d));
    EXPECT_TRUE(std::isnan(math("LOG", {F(-1)}).d));
    EXPECT_EQ(math("CDBL", {value_from_date(5.0)}).sub_flag, 0);  // a date gives a plain number
    // These are exact bit-for-bit matches with the nearest doubles to pi and e, beyond the six
    // digits show prints.
    EXPECT_EQ(math("PI", {}).d, 3.141592653589793);
    EXPECT_EQ(math("E", {}).d, 2.718281828459045);
}

TEST(MathBuiltins, SignedZerosFollowX86NotTheCLibrary) {
    // CEIL(-0.5) is +0 here, where C's ceil gives -0; CEIL(-0.0) is also +0.
    Value ceil = math("CEIL", {F(-0.5)});
    EXPECT_EQ(ceil.d, 0.0);
    EXPECT_FALSE(std::signbit(ceil.d));
    EXPECT_FALSE(std::signbit(math("CEIL", {F(-0.0)}).d));
    EXPECT_EQ(math("CEIL", {F(-1.5)}).d, -1.0);
    EXPECT_EQ(math("CEIL", {F(0.2)}).d, 1.0);

    // TRUNC keeps the sign instead, so TRUNC(-0.5) is -0.
    Value trunc = math("TRUNC", {F(-0.5)});
    EXPECT_EQ(trunc.d, 0.0);
    EXPECT_TRUE(std::signbit(trunc.d));
    EXPECT_EQ(math("TRUNC", {F(-2.7)}).d, -2.0);
}

TEST(MathBuiltins, IntegerConversionsTruncateAndGiveTheMinimumWhenOutOfRange) {
    // INT and CLNG truncate toward zero into INT64. A double outside that range, NaN or an
    // infinity gives INT64's minimum, the x86 integer-indefinite value. CINT does the same in 32
    // bits: 2147483647.9 gives 2147483647, while 2147483648.0 and 3e9 give -2147483648, still
    // tagged INT64. CBOOL reads NaN and an empty map as false and a non-empty string as true. SIGN
    // gives 0 for -0.0 and -1 for NaN.
    check_cases(math_builtins(), {
        {"INT", {F(-2.7)}, "INT64:-2"},
        {"CLNG", {F(2.7)}, "INT64:2"},
        {"INT", {F(1e300)}, "INT64:-9223372036854775808"},
        {"INT", {F(kNaN)}, "INT64:-9223372036854775808"},
        {"INT", {F(-kInf)}, "INT64:-9223372036854775808"},
        {"INT", {S("42")}, "INT64:0"},
        {"CINT", {F(3.9)}, "INT64:3"},
        {"CINT", {F(-3.9)}, "INT64:-3"},
        {"CINT", {F(3e9)}, "INT64:-2147483648"},
        {"CINT", {F(2147483647.9)}, "INT64:2147483647"},
        {"CINT", {F(-2147483648.9)}, "INT64:-2147483648"},
        {"CINT", {F(2147483648.0)}, "INT64:-2147483648"},
        {"CINT", {F(kNaN)}, "INT64:-2147483648"},
        {"CBOOL", {S("x")}, "BOOLEAN:TRUE"},
        {"CBOOL", {F(kNaN)}, "BOOLEAN:FALSE"},
        {"CBOOL", {M({})}, "BOOLEAN:FALSE"},
        {"SIGN", {F(-0.0)}, "INT64:0"},
        {"SIGN", {F(kNaN)}, "INT64:-1"},
        {"SIGN", {F(0.001)}, "INT64:1"},
        {"SGN", {I(-5)}, "INT64:-1"},
    });
}

TEST(MathBuiltins, CsngRoundsToSinglePrecisionAndStaysFloat64) {
    // CSNG rounds to the nearest float and widens back, so the value equals (double)0.1f while the
    // tag stays FLOAT64.
    Value v = math("CSNG", {F(0.1)});
    EXPECT_EQ(v.type, ValueType::FLOAT64);
    EXPECT_EQ(v.d, static_cast<double>(0.1f));
    // Magnitudes past the float range become infinities, but 3.4028235e38 is close enough to round
    // to float's maximum.
    EXPECT_EQ(math("CSNG", {F(1e300)}).d, kInf);
    EXPECT_EQ(math("CSNG", {F(-1e300)}).d, -kInf);
    EXPECT_EQ(math("CSNG", {F(3.4028235e38)}).d, static_cast<double>(std::numeric_limits<float>::max()));
    EXPECT_TRUE(std::isnan(math("CSNG", {F(kNaN)}).d));
}

// ROUND multiplies by 10^d, rounds half away from zero, and divides back. ROUND(1250, -2) takes
// 12.5 to 13, giving 1300, while 1234 goes 12.34, then 12, then 1200. A fractional d is truncated
// (2.9 to 2), and d is not cut to 32 bits. If the scale or the scaled value overflows, x comes
// back unchanged (1.5 at d 400, 1e10 at d 300). If the scale underflows, the result is 0.
TEST(MathBuiltins, RoundHalvesAwayFromZeroOnTheScaledDouble) {
    // CLAMP tests lo first: a value not at or above lo, NaN included, gives lo; otherwise a value
    // above hi gives hi. So with lo 3 and hi 0, 2 gives 3 and 4 gives 0. LERP does not limit t, so
    // t = 2 gives 10 + 2*10 = 30.
    check_cases(math_builtins(), {
        {"ROUND", {F(2.5)}, "FLOAT64:3"},
        {"ROUND", {F(-2.5)}, "FLOAT64:-3"},
        {"ROUND", {F(3.14159), I(2)}, "FLOAT64:3.14"},
        {"ROUND", {I(1250), I(-2)}, "FLOAT64:1300"},
        {"ROUND", {I(1234), I(-2)}, "FLOAT64:1200"},
        {"ROUND", {F(3.14159), F(2.9)}, "FLOAT64:3.14"},  // d truncated to 2
        {"ROUND", {F(7.5), I(int64_t{1} << 32)}, "FLOAT64:7.5"},  // d past 32 bits stays huge, not 0
        // Scales beyond the double range keep x (nothing to round) or give 0.
        {"ROUND", {F(1.5), I(400)}, "FLOAT64:1.5"},
        {"ROUND", {F(1e10), I(300)}, "FLOAT64:10000000000"},
        {"ROUND", {F(1234), I(-400)}, "FLOAT64:0"},
        {"ROUND", {F(-kInf), I(2)}, "FLOAT64:-inf"},
        {"CLAMP", {I(5), I(0), I(3)}, "FLOAT64:3"},
        {"CLAMP", {I(-1), I(0), I(3)}, "FLOAT64:0"},
        {"CLAMP", {I(2), I(3), I(0)}, "FLOAT64:3"},
        {"CLAMP", {I(4), I(3), I(0)}, "FLOAT64:0"},
        {"CLAMP", {F(kNaN), I(1), I(3)}, "FLOAT64:1"},
        {"LERP", {I(10), I(20), F(0.25)}, "FLOAT64:12.5"},
        {"LERP", {I(10), I(20), I(2)}, "FLOAT64:30"},
    });
}

TEST(MathBuiltins, FactorialIsExactUpTo20ThenContinuesInDouble) {
    // FAC truncates its argument (5.9 gives 5!, 120) and gives 0 for negatives. It stays an exact
    // INT64 up to 20!, the largest factorial below 2^63, then turns FLOAT64 at 21 and reaches inf
    // at 171.
    check_cases(math_builtins(), {
        {"FAC", {I(-1)}, "INT64:0"},
        {"FAC", {I(0)}, "INT64:1"},
        {"FAC", {I(1)}, "INT64:1"},
        {"FAC", {F(5.9)}, "INT64:120"},
        {"FAC", {I(20)}, "INT64:2432902008176640000"},
        {"FAC", {I(21)}, "FLOAT64:51090942171709440000"},
        {"FAC", {I(171)}, "FLOAT64:inf"},
    });
    // 170! is compared as a ratio within 1e-13, so the double product's last bits may differ from
    // the true value's rounding.
    EXPECT_NEAR(math("FAC", {I(170)}).d / 7.257415615307999e306, 1.0, 1e-13);
    // A huge n must not loop through its factors once the product is infinite.
    EXPECT_EQ(math("FAC", {I(std::numeric_limits<int64_t>::max())}).d, kInf);
}

// GCD skips a string or array argument and truncates floats, so GCD(12, [4], 8.9) is gcd(12, 8) =
// 4; TRUE counts as 1. Signs are dropped, and gcd(0, 0) is 0. LCM reads a string or array as 0,
// which makes its whole result 0.
TEST(MathBuiltins, GcdSkipsNonNumbersAndLcmCountsThemAsZero) {
    // Past 2^63 the result becomes FLOAT64. For example, LCM(kMin64, 3) = 3 * 2^63 =
    // 27670116110564327424, LCM(2^62, 3, 5) = 15 * 2^62, and LCM(2^32, 2^32 - 1) = 2^64 - 2^32.
    // Later arguments still fold in, and a 0 brings the result back to INT64 0. GCD(kMin64, 6)
    // fits and stays INT64 2.
    check_cases(math_builtins(), {
        {"GCD", {I(12), I(18)}, "INT64:6"},
        {"GCD", {I(12), I(18), I(8)}, "INT64:2"},
        {"GCD", {I(-4), I(0)}, "INT64:4"},
        {"GCD", {I(0), I(0)}, "INT64:0"},
        {"GCD", {I(-6), S("x")}, "INT64:6"},
        {"GCD", {I(12), A({I(4)}), F(8.9)}, "INT64:4"},
        {"GCD", {B(true), I(7)}, "INT64:1"},
        {"LCM", {I(4), I(6)}, "INT64:12"},
        {"LCM", {I(2), I(3), I(4)}, "INT64:12"},
        {"LCM", {I(-4), I(6)}, "INT64:12"},
        {"LCM", {I(4), I(0)}, "INT64:0"},
        {"LCM", {I(4), S("x")}, "INT64:0"},
        {"LCM", {I(4), I(-6), I(5)}, "INT64:60"},
        {"LCM", {A({I(3)}), I(2)}, "INT64:0"},  // an array reads as 0
    });
    // Results past the INT64 range are doubles, never negative: the minimum int64's
    // magnitude 2^63, and multiples past 2^63 and past 2^64.
    check_cases(math_builtins(), {
        {"GCD", {I(kMin64), I(0)}, "FLOAT64:9223372036854775808"},
        {"GCD", {I(kMin64), I(kMin64)}, "FLOAT64:9223372036854775808"},
        {"GCD", {I(kMin64), I(6)}, "INT64:2"},
        {"LCM", {I(kMin64), I(1)}, "FLOAT64:9223372036854775808"},
        {"LCM", {I(kMin64), I(3)}, "FLOAT64:27670116110564327424"},
        {"LCM", {I(1LL << 62), I(3), I(5)}, "FLOAT64:69175290276410818560"},
        {"LCM", {I(1LL << 62), I(3), I(6), I(2)}, "FLOAT64:13835058055282163712"},  // 6 and 2 add nothing
        {"LCM", {I(1LL << 62), I(3), I(0)}, "INT64:0"},
        {"LCM", {I(4294967296), I(4294967295)}, "FLOAT64:18446744069414584320"},
    });
}

TEST(MathBuiltins, RotationsAndShiftsWorkOnTheBitPattern) {
    // Rotations work on the low width bits, 64 by default. The count is taken modulo the width, so
    // 0x8001 rotated by 17 in 16 bits moves by 1 and gives 3. A negative count turns the other
    // way, and the masked pattern is read unsigned, so ROTR(-1, 3, 32) is 4294967295. Shift counts
    // are taken modulo 64 as on x86, so SHL(1, -1) is 1 << 63. SHR keeps the sign, and a float
    // count is truncated.
    check_cases(math_builtins(), {
        {"ROTL", {I(1), I(1), I(8)}, "INT64:2"},
        {"ROTL", {I(128), I(1), I(8)}, "INT64:1"},
        {"ROTR", {I(1), I(1), I(8)}, "INT64:128"},
        {"ROTL", {I(1), I(-1), I(8)}, "INT64:128"},
        {"ROTL", {I(0x1FF), I(0), I(8)}, "INT64:255"},  // masked to the width
        {"ROTL", {I(0x8001), I(17), I(16)}, "INT64:3"},

        {"ROTR", {I(1), I(1)}, "INT64:-9223372036854775808"},
        {"ROTL", {I(kMin64), I(1)}, "INT64:1"},
        {"ROTL", {I(5), I(64)}, "INT64:5"},
        {"ROTR", {I(-1), I(3), I(32)}, "INT64:4294967295"},
        {"SHL", {I(1), I(64)}, "INT64:1"},
        {"SHL", {I(1), I(-1)}, "INT64:-9223372036854775808"},
        {"SHL", {I(3), I(62)}, "INT64:-4611686018427387904"},
        {"SHR", {I(-8), I(1)}, "INT64:-4"},
        {"SHR", {I(-1), I(70)}, "INT64:-1"},
        {"SHR", {I(256), F(4.7)}, "INT64:16"},
    });
}

TEST(MathBuiltins, RotationWidthMustBeAWordSize) {
    // Each rejected width must raise a plain std::runtime_error with this exact message. The
    // zvError handler comes first so that a zvError never reaches the message check.
    for (const char* name : {"ROTL", "ROTR"}) {
        // (2^32 + 8 is no 8: a width past 32 bits is not cut down to its low bits.)
        for (int64_t bits : {int64_t{24}, int64_t{0}, int64_t{-8}, int64_t{128}, (int64_t{1} << 32) + 8}) {
            try {
                math(name, {I(1), I(1), I(bits)});
                ADD_FAILURE() << name << " accepted width " << bits;
            } catch (const zvError&) {
                ADD_FAILURE() << "a plain runtime error is expected, not a zvError";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), std::string(name) + ": bits must be 8, 16, 32 or 64");
            }
        }
    }
}

TEST(MathBuiltins, CountsAndArrayAwarenessAsRegistered) {
    // Names the math builtins registered to take array arguments whole rather than element by
    // element.
    expect_array_awareness(math_builtins(), {"GCD", "LCM", "ROTL", "ROTR", "RANDOMSEED", "IIF"});
    // Arity errors are #23 and state the bound that was broken, lower or upper.
    EXPECT_EQ(error_of(math_builtins(), "ABS", {}), "#23 ABS: expected at least 1 argument(s), got 0");
    EXPECT_EQ(error_of(math_builtins(), "ROTL", {I(1), I(1), I(8), I(0)}),
              "#23 ROTL: expected at most 3 argument(s), got 4");
    EXPECT_EQ(error_of(math_builtins(), "GCD", {I(1)}), "#23 GCD: expected at least 2 argument(s), got 1");
    // GCD folds across all five arguments: gcd(4, 6, 8, 10, 12) = 2.
    EXPECT_EQ(show(math("GCD", {I(4), I(6), I(8), I(10), I(12)})), "INT64:2");
}

TEST(MathBuiltins, ElementWiseBuiltinsBroadcastOverArrays) {
    // Broadcasting recurses into nested arrays and keeps their shape, and a scalar second argument
    // pairs with every element, as in ATAN2.
    EXPECT_EQ(show(math("ABS", {A({I(-1), A({F(-2.5), I(3)})})})), "ARRAY:[1, [2.5, 3]]");
    EXPECT_EQ(show(math("ATAN2", {A({I(0), I(0)}), I(1)})), "ARRAY:[0, 0]");
    EXPECT_EQ(show(math("CBOOL", {A({I(0), S("x")})})), "ARRAY:[FALSE, TRUE]");
    // RND over a three-element array makes three separate draws, each FLOAT64.
    Value draws = math("RND", {A({I(1), I(2), I(3)})});
    ASSERT_EQ(value_as_array(draws)->items.size(), 3u);
    for (const Value& d : value_as_array(draws)->items) EXPECT_EQ(d.type, ValueType::FLOAT64);
}

TEST(MathBuiltins, TooFewOrTooManyArgumentsAreError23) {
    EXPECT_EQ(error_of(math_builtins(), "LERP", {I(1), I(2)}), "#23 LERP: expected at least 3 argument(s), got 2");
    EXPECT_EQ(error_of(math_builtins(), "ASIN", {}), "#23 ASIN: expected at least 1 argument(s), got 0");
    EXPECT_EQ(error_of(math_builtins(), "SHR", {I(1)}), "#23 SHR: expected at least 2 argument(s), got 1");
    EXPECT_EQ(error_of(math_builtins(), "RANDOMSEED", {}), "#23 RANDOMSEED: expected at least 1 argument(s), got 0");
    EXPECT_EQ(error_of(math_builtins(), "SGN", {I(-2), I(5)}), "#23 SGN: expected at most 1 argument(s), got 2");
    EXPECT_EQ(error_of(math_builtins(), "RANDOM", {I(1), I(2), I(3)}), "#23 RANDOM: expected at most 2 argument(s), got 3");
    // RND takes the one argument older BASICs pass, and ignores it.
    EXPECT_EQ(math("RND", {I(1)}).type, ValueType::FLOAT64);
    EXPECT_EQ(error_of(math_builtins(), "RND", {I(1), I(2)}), "#23 RND: expected at most 1 argument(s), got 2");
}

TEST(MathBuiltins, RandomSourceIsTheClassicGeneratorPerThread) {
    // A fresh thread starts at state 1: the classic sequence 41, 18467, 6334.
    std::vector<double> fresh;
    // The draws run in a new thread, whose generator state no earlier test on this thread has
    // moved.
    std::thread([&] {
        for (int i = 0; i < 3; ++i) fresh.push_back(math("RND", {}).d);
    }).join();
    // The raw outputs of state 1 are scaled by 1/32767, which maps 0..32767 onto 0..1.
    EXPECT_EQ(fresh, (std::vector<double>{41 * (1.0 / 32767), 18467 * (1.0 / 32767), 6334 * (1.0 / 32767)}));

    // RANDOMSEED returns NONE and restarts this thread's state, so the next two draws repeat
    // fresh[0] and fresh[1]; RND's argument, 9 here, has no effect.
    EXPECT_EQ(math("RANDOMSEED", {I(1)}).type, ValueType::NONE);
    EXPECT_EQ(math("RND", {I(9)}).d, fresh[0]);
    EXPECT_EQ(math("RND", {}).d, fresh[1]);

    // Seeding uses the low 32 bits; a thread's seed does not reach another thread.
    math("RANDOMSEED", {I((int64_t{7} << 32) + 1)});
    double other = -1;
    // Seeding and drawing in another thread must leave this thread's state alone, so the next draw
    // here is still the first of the sequence.
    std::thread([&] {
        rand_seed(12345);
        other = math("RND", {}).d;
    }).join();
    EXPECT_EQ(math("RND", {}).d, fresh[0]);
    EXPECT_NE(other, fresh[0]);
}

TEST(MathBuiltins, RandomScalesOneDrawIntoItsBounds) {
    // RANDOM() is one draw r, RANDOM(n) is r * n, and RANDOM(lo, hi) is lo + r * (hi - lo). So
    // (10, 0) gives 10 - 10r and (5, 5) gives exactly 5. Reseeding before each makes r the known
    // first draw, 41/32767.
    math("RANDOMSEED", {I(1)});
    EXPECT_EQ(math("RANDOM", {}).d, 41 * (1.0 / 32767));
    math("RANDOMSEED", {I(1)});
    EXPECT_EQ(math("RANDOM", {I(10)}).d, 41 * (1.0 / 32767) * 10);
    math("RANDOMSEED", {I(1)});
    EXPECT_EQ(math("RANDOM", {I(10), I(0)}).d, 41 * (1.0 / 32767) * -10 + 10);  // hi below lo
    EXPECT_EQ(math("RANDOM", {I(5), I(5)}).d, 5.0);
    // r can reach 1, so both ends of -3..3 are allowed.
    for (int i = 0; i < 200; ++i) {
        double r = math("RANDOM", {I(-3), I(3)}).d;
        ASSERT_TRUE(r >= -3 && r <= 3) << r;
    }
    rand_seed(0x12345678u);  // leave the thread's state where nothing else expects it
}

TEST(MathBuiltins, IifPicksScalarsWholeAndArraysPerElement) {
    Value a = S("a"), b = S("b");
    // A scalar condition returns the chosen argument itself, sharing its heap object; an empty
    // string counts as false.
    Value picked = math("IIF", {I(1), a, b});
    EXPECT_EQ(picked.heap, a.heap);  // the argument itself, not a copy
    EXPECT_EQ(math("IIF", {S(""), a, b}).heap, b.heap);
    // An array condition picks per element, and an array branch is indexed cyclically: [10, 20]
    // supplies 10 at index 2, and in the next case [1, 2] supplies 1 at indexes 0 and 2. A scalar
    // branch serves every position, and an empty condition gives an empty array.
    EXPECT_EQ(show(math("IIF", {A({I(1), I(0), I(1)}), A({I(10), I(20)}), I(0)})), "ARRAY:[10, 0, 10]");
    EXPECT_EQ(show(math("IIF", {A({I(0), I(1), I(0)}), S("y"), A({I(1), I(2)})})), "ARRAY:[1, y, 1]");
    EXPECT_EQ(show(math("IIF", {A({}), I(1), I(2)})), "ARRAY:[]");
    // A picked branch that is an empty array has nothing to cycle through: NONE.
    EXPECT_EQ(show(math("IIF", {A({I(1), I(0)}), A({}), I(5)})), "ARRAY:[NONE, 5]");
    // An array condition as a whole is not truthy-tested: [[]] picks per element.
    EXPECT_EQ(show(math("IIF", {A({A({})}), I(1), I(2)})), "ARRAY:[2]");
}

}  // namespace
}  // namespace zvb
