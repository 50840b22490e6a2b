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

// The one reading of date texts, shared by every reader (CVDATE, the DATE columns of
// CSVREADER, every date argument): "Y-M-D[ws]h:m:s", "Y-M-DTh:m:s" and "D.M.Y", each
// number read as C's "%d", time numbers optional (0 when absent), anything after the
// last number ignored. The fields must name a real date and time: month 1..12, the day
// within its month, hour 0..23, minute and second 0..59; 2023-02-29 is no date. False
// unless the text gives such fields.
bool read_date_text(std::string_view text, DateFields& out);

// A date text as local time, or as UTC with `utc`: false when it is no date or its
// instant lies outside the conversion's range (a local time before 1970).
bool date_text_instant(std::string_view text, bool utc, int64_t& out);

// An argument read as a date: numbers by value, STRINGs as date texts in local time (0
// when not a date or outside the range), anything else 0.
double date_value_to_epoch(const Value& v);

}  // namespace zvb
