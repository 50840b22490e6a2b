// The runtime's dates: a FLOAT64 with the date sub-flag holding seconds since
// 1970-01-01 00:00:00 UTC. This file holds what the date and calendar families and
// the CSV reader share: the four calendar conversions with their ranges, the reading
// of date arguments and of date texts.
//
// The ranges are checked here explicitly (the C library on this platform would
// convert far wider), so dates behave alike on every system the runtime targets:
//   local fields   1970-01-01 00:00:00 local time .. 3001-01-19 07:59:59 UTC
//   UTC fields     1969-12-31 12:00:00 UTC .. 3001-01-19 21:59:59 UTC
//   instants       years 1969 .. 3002 after months are rolled over, and a result
//                  inside the matching fields range; otherwise the conversion fails.
// Instant conversions roll fields over (month 13, day 0, hour 24, negatives). A failed
// conversion is told apart from its result, since -1 is an instant like any other
// (1969-12-31 23:59:59 UTC, a local time of 1970 east of UTC).
// Months are 1..12 everywhere outside this file; struct tm stays inside it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string_view>

#include "engine/value.h"

namespace zvb {

constexpr int64_t kUtcFieldsMin = -43200;          // 1969-12-31 12:00:00 UTC
constexpr int64_t kUtcFieldsMax = 32536850399LL;   // 3001-01-19 21:59:59 UTC

// Calendar fields as programs see them: month 1..12, weekday 0 = Sunday, yday 0 =
// 1 January. Wide integers, so texts with huge numbers cannot overflow them.
struct DateFields {
    int64_t year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int64_t weekday = 0, yday = 0;
};

// A double cut toward zero to whole seconds (NaN and huge values fall outside every
// range).
int64_t whole_seconds(double seconds);

// Field conversions; false outside their range.
bool local_fields(int64_t seconds, DateFields& out);
bool utc_fields(int64_t seconds, DateFields& out);
// The struct tm behind the fields, for strftime (false outside the range).
bool local_tm(int64_t seconds, std::tm& out);
bool utc_tm(int64_t seconds, std::tm& out);

// Instant conversions of (possibly out-of-range) fields; false when they fail. A
// local time that a change of the clocks repeats is its first instant; one that a
// change skips is read with the offset before the change (so it lands after the gap
// by the gap's length), as Python's zoneinfo reads them.
bool local_instant(const DateFields& f, int64_t& out);
bool utc_instant(const DateFields& f, int64_t& out);

// Rolls year, month and day over into a real date of the proleptic Gregorian calendar
// (2024-02-30 becomes 2024-03-01); the time of day is left as it is.
void roll_over_date(DateFields& f);

// The date text forms: "Y-M-D[ws]h:m:s" and "Y-M-DTh:m:s", each number read as C's
// "%d", time numbers optional (0 when absent). With `dotted`, "D.M.Y" is tried as a
// third form. False unless the three date numbers were read.
bool read_date_text(std::string_view text, DateFields& out, bool dotted = false);

// An argument read as a date: numbers by value, STRINGs by the date text forms in
// local time (0 when not a date or when the conversion fails), anything else 0.
double date_value_to_epoch(const Value& v);

// Whether the text is a date (forms 1 to 3, year >= 100, month 1..12, day 1..31) and
// its instant: local time, or as UTC through the proleptic calendar when the local
// conversion fails (so dates before 1970 read too).
bool parse_date_string(std::string_view text, double& seconds);

}  // namespace zvb
