// Conversions of values: numbers, integers, display text, truth, equality,
// comparison, typed casts, calendar fields of epoch seconds.
//
// Numbers display and parse in the classic format whatever locale the process has
// set: "." as decimal point and no digit grouping, so JSON, CSV and VAL round-trip.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/opcodes.h"
#include "engine/value.h"
#include "platform/export.h"

namespace zvb {

ZVB_EXPORT double value_to_double(const Value& v);
ZVB_EXPORT int64_t value_to_int64(const Value& v);

// A double truncated toward zero; NaN and values outside the int64 range give the
// minimum int64.
int64_t double_to_int64(double x);

// An integer narrowed to 32 bits, as builtins read counts, positions, steps, widths and
// calendar fields: a value beyond the range stands at its end (a position past it
// names nothing, a count past it is all there is, a field past it leaves the calendar),
// never for the small number its low 32 bits would be.
inline int32_t saturate_int32(int64_t n) {
    return n < INT32_MIN ? INT32_MIN : n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// Fixed notation with six decimals, trailing zeros and a trailing point removed;
// never exponent form. Infinities are "inf" and "-inf", every NaN "nan".
std::string format_number(double x);
void append_number(std::string& out, double x);
std::string format_integer(int64_t n);
// The shortest text that reads back (by from_chars, strtod or VAL) as exactly x, in
// fixed or exponent form, whichever is shorter ("1e-07", "0.30000000000000004",
// "5"); the float overload reads back as exactly the float. Infinities and NaN as
// format_number writes them. For writers of data that must read back unchanged.
void append_shortest_number(std::string& out, double x);
void append_shortest_number(std::string& out, float x);

// The display text of a value (arrays and maps recursively).
ZVB_EXPORT std::string value_to_string(const Value& v);
void append_display_text(std::string& out, const Value& v);

// Dates display as local time from 1970-01-01 00:00:00 local time (which lies at or
// after kDateDisplayMin in every zone) to kDateDisplayMax; outside they display as
// numbers.
constexpr int64_t kDateDisplayMin = -50400;           // 1970-01-01 00:00:00 at UTC+14
constexpr int64_t kDateDisplayMax = 32536799999LL;    // 3001-01-19 07:59:59 UTC
// Local calendar fields of whole epoch seconds; false outside the display range (a
// local year before 1970 included) or when the system conversion fails.
bool local_time_fields(int64_t seconds, struct tm& out);

ZVB_EXPORT bool value_truthy(const Value& v);

// Strict equality deciding whether a stored value changed: same tag and same
// contents (arrays element-wise), maps and tensors by identity; NaN equals every
// value of its tag; a date equals the plain number of the same seconds.
bool values_equal(const Value& a, const Value& b);
// values_equal for the changed-value test of a store: arrays too deep or too large to
// compare in bounded time (or that contain themselves) count as changed, so the store
// itself never fails or stalls.
bool values_unchanged(const Value& a, const Value& b);

// EQ..GE of two numbers: EQ holds unless one is less or greater than the other (so
// a NaN equals every number), NE is its negation, the orderings are false with a
// NaN; other codes give false.
inline bool compare_doubles(double x, double y, Op op) {
    switch (op) {
        case Op::EQ: return !(x < y || x > y);
        case Op::NE: return x < y || x > y;
        case Op::LT: return x < y;
        case Op::GT: return x > y;
        case Op::LE: return x <= y;
        case Op::GE: return x >= y;
        default: return false;
    }
}

// The language's scalar comparison for EQ..GE (other codes give false).
bool compare_scalar(const Value& l, const Value& r, Op op);
inline Value compare_values(const Value& l, const Value& r, Op op) { return value_from_bool(compare_scalar(l, r, op)); }

// Conversion to a declared type tag; tags outside 1-9 copy the value unchanged.
Value cast_value(const Value& v, uint8_t tag);

// Half-precision bits of a number: rounded to single, then truncated; no half
// subnormals (they become signed zero); 65536 and up, infinities and NaN become
// infinity.
uint16_t double_to_half_bits(double x);

struct CivilTime {
    int64_t year, month, day, hour, minute, second, weekday;  // weekday 0 = Sunday
};
// UTC calendar fields of epoch seconds (rounded down), proleptic Gregorian, for every
// count of seconds that rounds down into the int64 range; false for any other number
// (NaN, infinities, 9.3e18 and beyond), which no calendar date stands for.
bool civil_from_epoch(double seconds, CivilTime& out);
// The proleptic Gregorian date (month 1..12) of a count of days since 1970-01-01.
void civil_from_days(int64_t days, int64_t& year, int64_t& month, int64_t& day);

// Same length and same bytes after ASCII upper-casing.
bool istr_equal(std::string_view a, std::string_view b);

// Whole-text number parsing in the classic format: leading white space and one
// optional sign are accepted, then the number must fill the rest of the text.
bool parse_int64_text(std::string_view text, int64_t& out);
bool parse_double_text(std::string_view text, double& out);

}  // namespace zvb
