// Scalar math builtins. Every body reads its numbers through Args (value_to_double
// or value_to_int64: strings, maps and other non-numbers read as 0, nothing is
// refused) and returns a new scalar. All but GCD, LCM, ROTL, ROTR, RANDOMSEED and IIF
// are applied element by element by the engine, so their bodies see scalars.
//
// Results follow x86 arithmetic whatever the C library does: CEIL never gives -0.0,
// and float-to-integer conversions of NaN or out-of-range values give the minimum
// integer of the target width.
//
// Out-of-range policy of the family: integer results that do not fit are computed in
// double, as the operators' (FACT past 20!, GCD and LCM past 2^63, so they are never
// negative), except the bit operations, which wrap in two's complement (SHL); an
// element of IIF whose picked branch is an empty array is NONE.
#include "builtins/data/math.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "builtins/data/random_source.h"

namespace zvb {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;

// ---- Functions of one number ----------------------------------------------------

template <double (*F)(double)>
Value unary(VM&, Args a) {
    return value_from_double(F(a.num(0)));
}

double f_abs(double x) { return std::fabs(x); }
double f_sqrt(double x) { return std::sqrt(x); }
double f_sin(double x) { return std::sin(x); }
double f_cos(double x) { return std::cos(x); }
double f_tan(double x) { return std::tan(x); }
double f_asin(double x) { return std::asin(x); }
double f_acos(double x) { return std::acos(x); }
double f_atan(double x) { return std::atan(x); }
double f_sinh(double x) { return std::sinh(x); }
double f_cosh(double x) { return std::cosh(x); }
double f_tanh(double x) { return std::tanh(x); }
double f_log(double x) { return std::log(x); }
double f_log10(double x) { return std::log10(x); }
double f_exp(double x) { return std::exp(x); }
double f_floor(double x) { return std::floor(x); }
double f_trunc(double x) { return std::trunc(x); }
double f_same(double x) { return x; }

// Arguments in (-1, 0] give +0.0, not the -0.0 of std::ceil.
double f_ceil(double x) {
    double r = std::ceil(x);
    return r == 0.0 ? 0.0 : r;
}

// Nearest single-precision value, widened back. Magnitudes that round beyond the
// largest float become infinities, as the hardware conversion gives (the plain cast
// would be undefined there).
double f_single(double x) {
    constexpr double kOverflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
    if (std::fabs(x) > FLT_MAX && !std::isnan(x)) {
        double m = std::fabs(x) >= kOverflow ? std::numeric_limits<double>::infinity() : FLT_MAX;
        return std::copysign(m, x);
    }
    return static_cast<double>(static_cast<float>(x));
}

Value atan2_body(VM&, Args a) { return value_from_double(std::atan2(a.num(0), a.num(1))); }

// ---- Conversions ----------------------------------------------------------------

// Whole numbers as they are (an INT64 past 2^53 has no double of its own); other
// numbers truncated toward zero, NaN and values outside the range giving the minimum.
Value int_body(VM&, Args a) { return value_from_int64(a.integer(0)); }

// Truncated to 32 bits; NaN and values outside the int32 range give its minimum.
Value cint_body(VM&, Args a) {
    double x = a.num(0);
    if (x > -2147483649.0 && x < 2147483648.0) return value_from_int64(static_cast<int32_t>(x));
    return value_from_int64(std::numeric_limits<int32_t>::min());
}

Value cbool_body(VM&, Args a) { return value_from_bool(value_truthy(a[0])); }

template <int Which>
Value constant_body(VM&, Args) {
    return value_from_double(Which == 0 ? kPi : kE);
}

// 1, 0 (either zero) or -1; NaN gives -1.
Value sign_body(VM&, Args a) {
    double x = a.num(0);
    return value_from_int64(x > 0 ? 1 : x == 0 ? 0 : -1);
}

// Halfway cases away from zero, tested on the double product x * 10^d (no decimal
// correction). Where that product leaves the double range the formula would give NaN
// or infinity for a finite x; there the answer is known without it: x itself when
// x * 10^d overflows (x has no digits at that place), 0 when 10^d underflows to 0.
Value round_body(VM&, Args a) {
    double x = a.num(0);
    const int32_t d = a.int32_or(1, 0);
    double s = std::pow(10.0, static_cast<double>(d));
    double scaled = x * s;
    if (std::isfinite(x)) {
        if (!std::isfinite(scaled)) return value_from_double(x);
        if (s == 0.0) return value_from_double(std::copysign(0.0, x));
    }
    return value_from_double(std::round(scaled) / s);
}

// lo and hi are not reordered: with lo > hi, x >= lo gives hi and x < lo gives lo.
Value clamp_body(VM&, Args a) {
    double x = a.num(0), lo = a.num(1), hi = a.num(2);
    if (x >= lo) return value_from_double(hi < x ? hi : x);
    return value_from_double(lo);  // x below lo, or NaN
}

Value lerp_body(VM&, Args a) {
    double from = a.num(0), to = a.num(1), t = a.num(2);
    return value_from_double((to - from) * t + from);
}

// ---- Integer arithmetic ---------------------------------------------------------

// n & 63 on the two's complement pattern; SHR fills with the sign bit.
template <bool Left>
Value shift_body(VM&, Args a) {
    int64_t x = a.integer(0);
    int n = static_cast<int>(a.integer(1) & 63);
    if (Left) return value_from_int64(static_cast<int64_t>(static_cast<uint64_t>(x) << n));
    return value_from_int64(x >> n);
}

// Rotation of the low `width` bits; counts of any sign reduce into 0..width-1.
template <bool Left>
Value rotate_body(VM&, Args a) {
    uint64_t x = static_cast<uint64_t>(a.integer(0));
    int64_t n = a.integer(1);
    const int32_t width = a.int32_or(2, 64);
    if (width != 8 && width != 16 && width != 32 && width != 64)
        throw std::runtime_error(std::string(a.name()) + ": bits must be 8, 16, 32 or 64");
    uint64_t mask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    unsigned k = static_cast<unsigned>(((n % width) + width) % width);
    uint64_t v = x & mask;
    unsigned back = static_cast<unsigned>(width - static_cast<int32_t>(k)) & 63;
    uint64_t r = Left ? (v << k) | (v >> back) : (v >> k) | (v << back);
    return value_from_int64(static_cast<int64_t>(r & mask));
}

// Exact in int64 up to 20!; from the first overflowing factor on, the product goes on
// in double from the last exact one, and stays infinite from 171! on.
Value fac_body(VM&, Args a) {
    int64_t n = a.integer(0);
    if (n < 0) return value_from_int64(0);
    int64_t acc = 1;
    for (int64_t i = 2; i <= n; ++i) {
        int64_t next;
        if (__builtin_mul_overflow(acc, i, &next)) {
            double d = static_cast<double>(acc);
            for (int64_t j = i; j <= n && !std::isinf(d); ++j) d *= static_cast<double>(j);
            return value_from_double(d);
        }
        acc = next;
    }
    return value_from_int64(acc);
}

bool is_number_tag(const Value& v) { return v.type >= ValueType::BOOLEAN && v.type <= ValueType::FLOAT64; }

// Magnitudes are unsigned so that the minimum int64 has one (2^63).
uint64_t magnitude(int64_t x) { return x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x); }

uint64_t euclid(uint64_t x, uint64_t y) {
    while (y != 0) {
        uint64_t r = x % y;
        x = y;
        y = r;
    }
    return x;
}

// A magnitude as INT64, or as FLOAT64 when it is beyond the INT64 range (2^63).
Value magnitude_value(uint64_t m) {
    return m > static_cast<uint64_t>(INT64_MAX) ? value_from_double(static_cast<double>(m))
                                                : value_from_int64(static_cast<int64_t>(m));
}

// Arguments that are not numbers are skipped.
Value gcd_body(VM&, Args a) {
    uint64_t acc = magnitude(a.integer(0));
    for (size_t i = 1; i < a.size(); ++i)
        if (is_number_tag(a[i])) acc = euclid(acc, magnitude(a.integer(i)));
    return magnitude_value(acc);
}

// Arguments that are not numbers count as 0 (and make the result 0). The multiple is
// exact while it fits 64 bits unsigned; past them it goes on in double, each factor
// reduced by its common divisor with the (rounded) multiple.
Value lcm_body(VM&, Args a) {
    uint64_t acc = magnitude(a.integer(0));
    double wide = 0;  // the multiple once it left 64 bits
    bool is_wide = false;
    for (size_t i = 1; i < a.size(); ++i) {
        const uint64_t y = is_number_tag(a[i]) ? magnitude(a.integer(i)) : 0;
        if (y == 0 || (is_wide ? wide == 0 : acc == 0)) {
            acc = 0;
            wide = 0;
            is_wide = false;
            continue;
        }
        if (is_wide) {
            wide *= static_cast<double>(y / euclid(y, static_cast<uint64_t>(std::fmod(wide, static_cast<double>(y)))));
            continue;
        }
        const uint64_t reduced = acc / euclid(acc, y);
        if (__builtin_mul_overflow(reduced, y, &acc)) {
            wide = static_cast<double>(reduced) * static_cast<double>(y);
            is_wide = true;
        }
    }
    return is_wide ? value_from_double(wide) : magnitude_value(acc);
}

// ---- Random numbers -------------------------------------------------------------

double draw_unit() { return static_cast<double>(rand_next()) * (1.0 / kRandMax); }

Value rnd_body(VM&, Args) { return value_from_double(draw_unit()); }

// RANDOM(), RANDOM(hi), RANDOM(lo, hi): both bounds inclusive; hi may lie below lo.
Value random_body(VM&, Args a) {
    double lo = 0.0, hi = 1.0;
    if (a.size() == 1) {
        hi = a.num(0);
    } else if (a.size() >= 2) {
        lo = a.num(0);
        hi = a.num(1);
    }
    return value_from_double(draw_unit() * (hi - lo) + lo);
}

Value randomseed_body(VM&, Args a) {
    rand_seed(static_cast<uint32_t>(a.integer(0)));
    return value_none();
}

// ---- IIF ------------------------------------------------------------------------

// A scalar condition returns the chosen argument itself. An array condition picks
// per element, cycling through a picked branch that is an array.
Value iif_body(VM&, Args a) {
    const Value& cond = a[0];
    const Value& yes = a[1];
    const Value& no = a[2];
    if (!cond.is_array()) return value_truthy(cond) ? yes : no;
    const auto& flags = value_as_array(cond)->items;
    std::vector<Value> picks;
    picks.reserve(flags.size());
    for (size_t i = 0; i < flags.size(); ++i) {
        const Value& branch = value_truthy(flags[i]) ? yes : no;
        if (!branch.is_array()) {
            picks.push_back(branch);
            continue;
        }
        const auto& items = value_as_array(branch)->items;
        picks.push_back(items.empty() ? value_none() : items[i % items.size()]);
    }
    return value_new_array(std::move(picks));
}

// ---- The table ------------------------------------------------------------------

constexpr BuiltinRow kRows[] = {
    {"ABS", 1, 1, unary<f_abs>},
    {"SQR", 1, 1, unary<f_sqrt>},
    {"INT", 1, 1, int_body},
    {"SIN", 1, 1, unary<f_sin>},
    {"COS", 1, 1, unary<f_cos>},
    {"TAN", 1, 1, unary<f_tan>},
    {"LOG", 1, 1, unary<f_log>},
    {"EXP", 1, 1, unary<f_exp>},
    {"RND", 0, 1, rnd_body},
    {"LOG10", 1, 1, unary<f_log10>},
    {"GCD", 2, kAnyCount, gcd_body},
    {"LCM", 2, kAnyCount, lcm_body},
    {"ROTL", 2, 3, rotate_body<true>},
    {"ROTR", 2, 3, rotate_body<false>},
    {"FAC", 1, 1, fac_body},
    {"FLOOR", 1, 1, unary<f_floor>},
    {"CEIL", 1, 1, unary<f_ceil>},
    {"ROUND", 1, 2, round_body},
    {"CLAMP", 3, 3, clamp_body},
    {"TRUNC", 1, 1, unary<f_trunc>},
    {"SIGN", 1, 1, sign_body},
    {"CDBL", 1, 1, unary<f_same>},
    {"CINT", 1, 1, cint_body},
    {"CLNG", 1, 1, int_body},
    {"CSNG", 1, 1, unary<f_single>},
    {"CBOOL", 1, 1, cbool_body},
    {"IIF", 3, 3, iif_body},
    {"LERP", 3, 3, lerp_body},
    {"ASIN", 1, 1, unary<f_asin>},
    {"ACOS", 1, 1, unary<f_acos>},
    {"ATAN", 1, 1, unary<f_atan>},
    {"ATAN2", 2, 2, atan2_body},
    {"SINH", 1, 1, unary<f_sinh>},
    {"COSH", 1, 1, unary<f_cosh>},
    {"TANH", 1, 1, unary<f_tanh>},
    {"SGN", 1, 1, sign_body},
    {"PI", 0, 0, constant_body<0>},
    {"E", 0, 0, constant_body<1>},
    {"RANDOM", 0, 2, random_body},
    {"RANDOMSEED", 1, 1, randomseed_body},
    {"SHL", 2, 2, shift_body<true>},
    {"SHR", 2, 2, shift_body<false>},
};

}  // namespace

BuiltinFamily math_builtins() { return family_of(kRows); }

}  // namespace zvb
