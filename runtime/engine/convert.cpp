// Conversions, display text, truth values, equality, comparisons and casts.
// Formatting uses std::to_chars and parsing std::from_chars, which the process
// locale never influences.
#include "engine/convert.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "engine/error.h"
#include "engine/nesting_guard.h"

namespace zvb {

// Widens every numeric type and BOOLEAN (TRUE is 1.0) to double; strings, arrays, objects and any
// other type read as 0.0, so callers get no error for a non-numeric value.
double value_to_double(const Value& v) {
    switch (v.type) {
        case ValueType::BOOLEAN: return v.u8 ? 1.0 : 0.0;
        case ValueType::BYTE: return static_cast<double>(v.u8);
        case ValueType::INT16: return static_cast<double>(v.i16);
        case ValueType::INT32: return static_cast<double>(v.i32);
        case ValueType::INT64: return static_cast<double>(v.i);
        case ValueType::FLOAT16: return static_cast<double>(half_to_float(v.u16));
        case ValueType::FLOAT32: return static_cast<double>(v.f);
        case ValueType::FLOAT64: return v.d;
        default: return 0.0;
    }
}

// Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2. Anything outside [-2^63, 2^63), and
// NaN, gives the int64 minimum rather than an undefined cast. The upper bound is exclusive because
// 2^63 itself has no int64.
int64_t double_to_int64(double x) {
    // The range test also rejects NaN.
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) return static_cast<int64_t>(x);
    return std::numeric_limits<int64_t>::min();
}

// Integer types are returned exactly, float types go through double_to_int64 (truncation, int64
// minimum when out of range or NaN), and types that are not numbers give 0.
int64_t value_to_int64(const Value& v) {
    switch (v.type) {
        case ValueType::BOOLEAN: return v.u8 ? 1 : 0;
        case ValueType::BYTE: return v.u8;
        case ValueType::INT16: return v.i16;
        case ValueType::INT32: return v.i32;
        case ValueType::INT64: return v.i;
        case ValueType::FLOAT16: return double_to_int64(half_to_float(v.u16));
        case ValueType::FLOAT32: return double_to_int64(v.f);
        case ValueType::FLOAT64: return double_to_int64(v.d);
        default: return 0;
    }
}

// Writes six fixed decimals, then drops trailing zeros and a bare point: 2.5 gives "2.500000" and
// then "2.5", and 100.0 gives "100.000000", then "100.", then "100". The point stops the trimming,
// so zeros in the integer part stay. A value below 5e-7, such as -1e-7, rounds to "-0.000000" and
// ends as "-0".
void append_number(std::string& out, double x) {
    if (!std::isfinite(x)) {
        // A NaN's sign bit is an accident of the operation that made it (0 * inf and
        // SQR(-1) set it on x86): every NaN is written "nan", as FORMAT$ writes it.
        out += std::isnan(x) ? "nan" : (x < 0 ? "-inf" : "inf");
        return;
    }
    // 1e308 in fixed notation has 309 integer digits, then the point and 6 decimals.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 6);
    char* end = res.ptr;
    while (end > buf && end[-1] == '0') --end;
    if (end > buf && end[-1] == '.') --end;
    out.append(buf, end);
}

namespace {

// Shortest text that reads back to the same value, in float or double precision depending on the
// overload. 32 bytes hold any shortest form of either width. Infinities and NaN take the spellings
// of append_number.
template <typename Float>
void append_shortest(std::string& out, Float x) {
    if (!std::isfinite(x)) {
        append_number(out, x);
        return;
    }
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, res.ptr);
}

}  // namespace

void append_shortest_number(std::string& out, double x) { append_shortest(out, x); }
// The float is widened to double only for non-finite values, which append_number spells the same
// way at either width.
void append_shortest_number(std::string& out, float x) { append_shortest(out, x); }

std::string format_number(double x) {
    std::string s;
    append_number(s, x);
    return s;
}

std::string format_integer(int64_t n) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, res.ptr);
}

// 24 bytes hold the 20 characters of the int64 minimum with room to spare.
static void append_integer(std::string& out, int64_t n) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, res.ptr);
}

// Fails for instants outside kDateDisplayMin..kDateDisplayMax, when localtime_r fails, and for
// local years before 1970. Callers then fall back to showing the number.
bool local_time_fields(int64_t seconds, struct tm& out) {
    // Linux converts any instant; the range keeps dates displayable the same way on
    // every platform the runtime targets.
    if (seconds < kDateDisplayMin || seconds > kDateDisplayMax) return false;
    time_t t = static_cast<time_t>(seconds);
    return localtime_r(&t, &out) != nullptr && out.tm_year >= 70;
}

namespace {

// The containers being walked, outermost first: an array or map that contains
// itself (directly or through others) is met again on its own path.
using WalkPath = std::vector<const HeapObject*>;

bool on_path(const WalkPath& path, const HeapObject* h) {
    for (const HeapObject* p : path)
        if (p == h) return true;
    return false;
}

// Display text of a value. Object keys are always quoted and string members of an object are
// quoted, but strings inside an array appear bare: ["a"] shows as [a]. A FLOAT64 tagged as a date
// shows local time when local_time_fields accepts it, else the number. A tensor shows its shape,
// as "Tensor(2x3)", or "Tensor()" when it has no heap data. `path` holds only the containers open
// on the current branch, so a value shared twice but not cyclic is printed in full both times;
// only a true cycle prints "{...}" or "[...]".
void display_into(std::string& out, const Value& v, WalkPath& path) {
    switch (v.type) {
        case ValueType::NONE: out += "NONE"; return;
        case ValueType::BOOLEAN: out += v.u8 ? "TRUE" : "FALSE"; return;
        case ValueType::BYTE:
        case ValueType::INT16:
        case ValueType::INT32:
        case ValueType::INT64: append_integer(out, value_to_int64(v)); return;
        case ValueType::FLOAT16:
        case ValueType::FLOAT32: append_number(out, value_to_double(v)); return;
        case ValueType::FLOAT64:
            if (v.sub_flag == kSubFlagDate) {
                struct tm tmv;
                if (local_time_fields(double_to_int64(v.d), tmv)) {
                    char buf[64];
                    size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
                    out.append(buf, n);
                    return;
                }
            }
            append_number(out, v.d);
            return;
        case ValueType::STRING: out += value_as_string(v)->text; return;
        case ValueType::OBJECT: {
            if (on_path(path, v.heap)) {
                out += "{...}";
                return;
            }
            // The guard is held while this container's members are walked; it is released on
            // return before pop_back is reached only by an exception, in which case `path` is
            // discarded with the walk.
            NestingGuard level;
            path.push_back(v.heap);
            out += '{';
            bool first = true;
            for (const auto& e : value_as_object(v)->entries) {
                if (!first) out += ", ";
                first = false;
                out += '"';
                out += e.key;
                out += "\": ";
                if (e.value.type == ValueType::STRING) {
                    out += '"';
                    out += value_as_string(e.value)->text;
                    out += '"';
                } else {
                    display_into(out, e.value, path);
                }
            }
            out += '}';
            path.pop_back();
            return;
        }
        case ValueType::TENSOR: {
            out += "Tensor(";
            if (v.heap) {
                bool first = true;
                for (int64_t d : v.tensor()->shape) {
                    if (!first) out += 'x';
                    first = false;
                    append_integer(out, d);
                }
            }
            out += ')';
            return;
        }
        case ValueType::ARRAY: {
            if (on_path(path, v.heap)) {
                out += "[...]";
                return;
            }
            NestingGuard level;
            path.push_back(v.heap);
            out += '[';
            bool first = true;
            for (const auto& e : value_as_array(v)->items) {
                if (!first) out += ", ";
                first = false;
                display_into(out, e, path);
            }
            out += ']';
            path.pop_back();
            return;
        }
    }
}

}  // namespace

void append_display_text(std::string& out, const Value& v) {
    WalkPath path;
    display_into(out, v, path);
}

std::string value_to_string(const Value& v) {
    if (v.type == ValueType::STRING) return value_as_string(v)->text;
    std::string s;
    append_display_text(s, v);
    return s;
}

// An array is true only when it is non-empty and every element is true, so [1, 0] is false and []
// is false. Floats use ordered comparisons, so 0, -0 and NaN are false. Objects, tensors and NONE
// fall to the default and are false.
static bool truthy_in(const Value& v, WalkPath& path) {
    switch (v.type) {
        case ValueType::BOOLEAN:
        case ValueType::BYTE: return v.u8 != 0;
        case ValueType::INT16:
        case ValueType::FLOAT16: return v.u16 != 0;
        case ValueType::INT32: return v.i32 != 0;
        case ValueType::INT64: return v.i != 0;
        case ValueType::FLOAT32: return v.f < 0 || v.f > 0;
        case ValueType::FLOAT64: return v.d < 0 || v.d > 0;
        case ValueType::STRING: return !value_as_string(v)->text.empty();
        case ValueType::ARRAY: {
            const auto& items = value_as_array(v)->items;
            if (items.empty()) return false;
            // Reaching an array already on the path means its elements are being checked further
            // up, and that check decides the result.
            if (on_path(path, v.heap)) return true;  // a cycle adds no falsehood
            NestingGuard level;
            path.push_back(v.heap);
            bool all = true;
            for (const auto& e : items)
                if (!truthy_in(e, path)) {
                    all = false;
                    break;
                }
            path.pop_back();
            return all;
        }
        default: return false;
    }
}

bool value_truthy(const Value& v) {
    WalkPath path;  // empty: no allocation unless an array is walked
    return truthy_in(v, path);
}

// values_equal with a count of the array elements it may still compare; null: no
// limit. False once the count runs out.
static bool equal_within(const Value& a, const Value& b, size_t* budget) {
    // Values of different types are never equal, even 1 as BYTE against 1 as INT32.
    if (a.type != b.type) return false;
    // The same array is equal to itself, which also ends the walk of an array that
    // contains itself.
    if (a.type == ValueType::ARRAY && a.heap == b.heap) return true;
    switch (a.type) {
        case ValueType::NONE: return true;
        case ValueType::BOOLEAN:
        case ValueType::BYTE: return a.u8 == b.u8;
        case ValueType::INT16: return a.i16 == b.i16;
        case ValueType::INT32: return a.i32 == b.i32;
        case ValueType::INT64: return a.i == b.i;
        case ValueType::FLOAT16:
        case ValueType::FLOAT32:
        case ValueType::FLOAT64: {
            double x = value_to_double(a), y = value_to_double(b);
            // Written as "not less and not greater", so +0 and -0 compare equal. Both sides share
            // one type, and FLOAT16 and FLOAT32 are widened only to compare.
            return !(x < y || x > y);
        }
        case ValueType::STRING: return value_as_string(a)->text == value_as_string(b)->text;
        case ValueType::ARRAY: {
            const auto& x = value_as_array(a)->items;
            const auto& y = value_as_array(b)->items;
            if (x.size() != y.size()) return false;
            // Each array pair costs its length before its elements are compared, so the budget
            // bounds total work. With 100000 left, two arrays of 60000 leave 40000 for everything
            // nested inside them.
            if (budget) {
                if (*budget < x.size()) return false;
                *budget -= x.size();
            }
            NestingGuard level;
            for (size_t i = 0; i < x.size(); ++i)
                if (!equal_within(x[i], y[i], budget)) return false;
            return true;
        }
        // Objects, tensors and any other heap type are equal only when they are the same heap
        // object.
        default: return a.heap == b.heap;
    }
}

bool values_equal(const Value& a, const Value& b) { return equal_within(a, b, nullptr); }

// Deciding "equal" wrongly would skip a store, so every doubtful outcome reports a change. A spent
// budget returns false, and a zvError thrown during the walk is caught and also returns false.
bool values_unchanged(const Value& a, const Value& b) {
    // A store compares at most this many elements: values that share deep structure
    // (Q = [Q, Q]) would otherwise cost time exponential in their depth on every store.
    size_t budget = 100000;
    try {
        return equal_within(a, b, &budget);
    } catch (const zvError&) {
        return false;
    }
}

namespace {

// Whether the order of x and y (negative, zero or positive) satisfies EQ..GE.
bool order_holds(int order, Op op) {
    switch (op) {
        case Op::EQ: return order == 0;
        case Op::NE: return order != 0;
        case Op::LT: return order < 0;
        case Op::GT: return order > 0;
        case Op::LE: return order <= 0;
        case Op::GE: return order >= 0;
        default: return false;
    }
}

// The order of an integer and a double (not NaN), exact: in double the integers near
// 2^63 round (9223372036854775807 would equal 2^63, so a FOR loop to it never ended).
int order_int_double(int64_t x, double y) {
    // Example: x = 3, y = 3.5 gives whole 3 and fraction 0.5, so -1 (x < y). x = -3, y = -3.5
    // gives fraction -0.5, so 1. Any y at or above 2^63 exceeds every int64, so the answer is -1.
    constexpr double kTwo63 = 9223372036854775808.0;
    if (y >= kTwo63) return -1;
    if (y < -kTwo63) return 1;
    const int64_t whole = static_cast<int64_t>(y);  // toward zero, in range
    if (x != whole) return x < whole ? -1 : 1;
    // y and whole agree in sign and exponent range, so the subtraction loses no bits.
    const double fraction = y - static_cast<double>(whole);  // exact
    return fraction > 0 ? -1 : fraction < 0 ? 1 : 0;
}

}  // namespace

// Handles the six comparison ops and returns false for any other op. Strings compare by bytes. For
// objects and tensors, EQ and NE test heap identity, and two values without heap data are never
// the same. Other ops on them fall through to the numeric path, where they read as 0.
bool compare_scalar(const Value& l, const Value& r, Op op) {
    if (l.type == ValueType::STRING && r.type == ValueType::STRING) {
        // std::string compares bytes as unsigned char, shorter prefix first.
        const int c = value_as_string(l)->text.compare(value_as_string(r)->text);
        return order_holds(c, op);
    }
    auto is_ref = [](ValueType t) { return t == ValueType::OBJECT || t == ValueType::TENSOR; };
    if (is_ref(l.type) || is_ref(r.type)) {
        bool same = l.type == r.type && l.heap && l.heap == r.heap;
        if (op == Op::EQ) return same;
        if (op == Op::NE) return !same;
    }
    // Integers compare as integers, also beside a double; NaN keeps the rule of
    // compare_doubles.
    const bool li = l.is_integer(), ri = r.is_integer();
    if (li && ri) {
        const int64_t x = value_to_int64(l), y = value_to_int64(r);
        return order_holds(x < y ? -1 : x > y ? 1 : 0, op);
    }
    const double x = value_to_double(l), y = value_to_double(r);
    // When only one side is an integer, order_int_double compares it exactly against the double.
    // With the integer on the right the order is computed from its side and negated.
    if (li && !std::isnan(y)) return order_holds(order_int_double(value_to_int64(l), y), op);
    if (ri && !std::isnan(x)) return order_holds(-order_int_double(value_to_int64(r), x), op);
    return compare_doubles(x, y, op);
}

// Converts through float. The exponent is rebiased from float's 127 to half's 15, a difference of
// 112, and the low 13 mantissa bits are dropped without rounding. Results below the normal half
// range become a signed zero, and exponents past it become the signed infinity pattern.
uint16_t double_to_half_bits(double x) {
    float f = static_cast<float>(x);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    uint16_t s = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    int32_t e = static_cast<int32_t>((bits >> 23) & 0xFFu) - 112;
    uint32_t m = bits & 0x7FFFFFu;
    if (e <= 0) return s;
    if (e >= 31) return static_cast<uint16_t>(s | 0x7C00u);
    return static_cast<uint16_t>(s | (static_cast<uint32_t>(e) << 10) | (m >> 13));
}

// Narrow integer casts keep the low bits: 300 to BYTE gives 44, and 70000 to INT16 gives 4464.
// Floats are first truncated through double_to_int64. Tags that are not a scalar type or STRING
// return the value unchanged.
Value cast_value(const Value& v, uint8_t tag) {
    switch (static_cast<ValueType>(tag)) {
        case ValueType::BOOLEAN: return value_from_bool(value_truthy(v));
        case ValueType::BYTE: return Value::scalar(ValueType::BYTE, static_cast<uint8_t>(value_to_int64(v)));
        case ValueType::INT16: {
            Value r = Value::scalar(ValueType::INT16, 0);
            r.i16 = static_cast<int16_t>(static_cast<uint16_t>(value_to_int64(v)));
            return r;
        }
        case ValueType::INT32: {
            Value r = Value::scalar(ValueType::INT32, 0);
            r.i32 = static_cast<int32_t>(static_cast<uint32_t>(value_to_int64(v)));
            return r;
        }
        case ValueType::INT64: return value_from_int64(value_to_int64(v));
        case ValueType::FLOAT16: return Value::scalar(ValueType::FLOAT16, double_to_half_bits(value_to_double(v)));
        case ValueType::FLOAT32: {
            Value r = Value::scalar(ValueType::FLOAT32, 0);
            r.f = static_cast<float>(value_to_double(v));
            return r;
        }
        case ValueType::FLOAT64: return value_from_double(value_to_double(v));
        case ValueType::STRING: return value_from_string(value_to_string(v));
        default: return v;
    }
}

bool civil_from_epoch(double seconds, CivilTime& out) {
    // Flooring first keeps fractional negatives in the right day: -0.5 floors to -1, which splits
    // into days -1 and t 86399, that is 1969-12-31 23:59:59.
    const double whole = std::floor(seconds);
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) return false;
    const int64_t s = static_cast<int64_t>(whole);
    // Split without multiplying back, which would overflow near the int64 minimum.
    int64_t days = s / 86400;
    int64_t t = s % 86400;
    if (t < 0) {
        --days;
        t += 86400;
    }
    CivilTime& c = out;
    c.hour = t / 3600;
    c.minute = (t % 3600) / 60;
    c.second = t % 60;
    civil_from_days(days, c.year, c.month, c.day);
    // Day 0, 1970-01-01, was a Thursday, so weekday counts from Sunday as 0. The double modulo
    // keeps negative day counts in 0..6.
    c.weekday = ((days + 4) % 7 + 7) % 7;
    return true;
}

void civil_from_days(int64_t days, int64_t& year, int64_t& month, int64_t& day) {
    // Counting eras of 400 years from 0000-03-01.
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March (0) to February (11), so values 10 and 11 are January and
    // February of the next year. Trace for days 0: doe 135080, yoe 369, doy 306, mp 10, giving day
    // 1, month 1 and year 369 + 1600 + 1 = 1970.
    int64_t mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// Only ASCII letters are folded; bytes of 0x80 and above must match exactly, so accented letters
// of different case are unequal.
bool istr_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Skips leading white space and a '+' (from_chars accepts only '-').
static std::string_view number_body(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    text.remove_prefix(i);
    // Drops one '+' only when a digit or other non-sign character follows. "+5" becomes "5", while
    // "++5", "+-5" and a lone "+" keep the sign and then fail to parse.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    return text;
}

bool parse_int64_text(std::string_view text, int64_t& out) {
    std::string_view body = number_body(text);
    if (body.empty()) return false;
    auto res = std::from_chars(body.data(), body.data() + body.size(), out);
    // The whole body must be consumed, so trailing spaces, "12abc" and "0x10" fail. A value
    // outside int64 fails through from_chars' range error.
    return res.ec == std::errc() && res.ptr == body.data() + body.size();
}

bool parse_double_text(std::string_view text, double& out) {
    std::string_view body = number_body(text);
    if (body.empty()) return false;
    // General format takes decimal and exponent forms and also inf and nan spellings. An exponent
    // out of double range, such as "1e999", fails with a range error rather than giving infinity.
    auto res = std::from_chars(body.data(), body.data() + body.size(), out, std::chars_format::general);
    return res.ec == std::errc() && res.ptr == body.data() + body.size();
}

}  // namespace zvb
