// Calendar conversions, date arguments and date texts (see date_core.h for the
// ranges). Fields come from localtime_r and gmtime_r, which keep no shared result, so
// machines on several threads may convert at once; instants are counted here, local
// ones with the offsets localtime_r gives.
#include "builtins/system/date_core.h"

#include <climits>
#include <cmath>

#include "engine/convert.h"

namespace zvb {

namespace {

// Instants are taken only for years in this range (after months are rolled over).
constexpr int64_t kInstantYearMin = 1969;
constexpr int64_t kInstantYearMax = 3002;

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

DateFields fields_of(const std::tm& t) {
    DateFields f;
    f.year = t.tm_year + 1900LL;
    f.month = t.tm_mon + 1;
    f.day = t.tm_mday;
    f.hour = t.tm_hour;
    f.minute = t.tm_min;
    f.second = t.tm_sec;
    f.weekday = t.tm_wday;
    f.yday = t.tm_yday;
    return f;
}

bool fits_int(int64_t v) { return v >= INT_MIN && v <= INT_MAX; }

int64_t days_in_month(int64_t year, int64_t month) {
    static const int8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to a civil date of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2 ? 1 : 0;
    int64_t era = floor_div(y, 400);
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The fields, rolled over, as seconds of a clock that knows no zone (local wall time
// read as if it were UTC); false when the year leaves the instant range or a field
// does not fit 32 bits.
bool wall_seconds(const DateFields& f, int64_t& out) {
    if (f.month < INT64_MIN / 2 || f.month > INT64_MAX / 2) return false;
    int64_t year = f.year + floor_div(f.month - 1, 12);
    int64_t month0 = (f.month - 1) - floor_div(f.month - 1, 12) * 12;
    if (f.year < INT_MIN || f.year > INT_MAX || year < kInstantYearMin || year > kInstantYearMax) return false;
    if (!fits_int(f.day) || !fits_int(f.hour) || !fits_int(f.minute) || !fits_int(f.second)) return false;
    out = (days_from_civil(year, month0 + 1, 1) + f.day - 1) * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
    return true;
}

// Seconds east of UTC of the local time at an instant.
int64_t utc_offset_at(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    std::tm tm;
    return localtime_r(&t, &tm) ? tm.tm_gmtoff : 0;
}

// One number as C's "%d": white space, an optional sign, at least one digit. Values
// beyond an int saturate.
bool read_int(std::string_view s, size_t& pos, int64_t& out) {
    size_t i = pos;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min<int64_t>(v * 10 + (s[i] - '0'), 1LL << 40);
    v = negative ? -v : v;
    out = std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, v));
    pos = i;
    return true;
}

bool expect(std::string_view s, size_t& pos, char c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// Reads "a<sep>b<sep>c"; the count of numbers read.
int read_triple(std::string_view s, size_t& pos, char sep, int64_t (&n)[3]) {
    int count = 0;
    for (int k = 0; k < 3; ++k) {
        if (k > 0 && !expect(s, pos, sep)) break;
        if (!read_int(s, pos, n[k])) break;
        ++count;
    }
    return count;
}

}  // namespace

int64_t whole_seconds(double seconds) { return double_to_int64(seconds); }

bool local_tm(int64_t seconds, std::tm& out) { return local_time_fields(seconds, out); }

bool utc_tm(int64_t seconds, std::tm& out) {
    if (seconds < kUtcFieldsMin || seconds > kUtcFieldsMax) return false;
    time_t t = static_cast<time_t>(seconds);
    return gmtime_r(&t, &out) != nullptr;
}

bool local_fields(int64_t seconds, DateFields& out) {
    std::tm t;
    if (!local_tm(seconds, t)) return false;
    out = fields_of(t);
    return true;
}

bool utc_fields(int64_t seconds, DateFields& out) {
    std::tm t;
    if (!utc_tm(seconds, t)) return false;
    out = fields_of(t);
    return true;
}

// A local time is read as Python's zoneinfo reads it (fold 0): a time that a change of
// the clocks repeats is its first instant, and a time that a change skips is taken
// with the offset before the change (02:30 on a day the clocks go from 02:00 to 03:00
// is 03:30). The offsets before and after come from a day either side, so one change
// in the two days around the time is seen; the C library's mktime instead guessed
// from the offset of its previous call, so a repeated time gave either instant.
// The result lies in the local fields' range when its local year is 1970 or later,
// which is when the wall time is (a skipped time only moves it later).
bool local_instant(const DateFields& f, int64_t& out) {
    int64_t wall;
    if (!wall_seconds(f, wall) || wall < 0) return false;
    const int64_t before = utc_offset_at(wall - 86400), after = utc_offset_at(wall + 86400);
    int64_t t = wall - before;
    if (before != after && utc_offset_at(t) != before && utc_offset_at(wall - after) == after) t = wall - after;
    if (t > kDateDisplayMax) return false;
    out = t;
    return true;
}

bool utc_instant(const DateFields& f, int64_t& out) {
    int64_t t;
    if (!wall_seconds(f, t) || t < kUtcFieldsMin || t > kUtcFieldsMax) return false;
    out = t;
    return true;
}

void roll_over_date(DateFields& f) {
    int64_t year = f.year + floor_div(f.month - 1, 12);
    int64_t month0 = (f.month - 1) - floor_div(f.month - 1, 12) * 12;
    civil_from_days(days_from_civil(year, month0 + 1, 1) + f.day - 1, f.year, f.month, f.day);
}

bool read_date_text(std::string_view text, DateFields& out) {
    size_t pos = 0;
    int64_t d[3] = {0, 0, 0};
    DateFields f;
    if (read_triple(text, pos, '-', d) == 3) {
        int64_t t[3] = {0, 0, 0};
        if (pos < text.size() && text[pos] == 'T') ++pos;  // form 2; form 1 lets %d skip white space
        read_triple(text, pos, ':', t);
        f = DateFields{d[0], d[1], d[2], t[0], t[1], t[2]};
    } else if (pos = 0; read_triple(text, pos, '.', d) == 3) {
        f = DateFields{d[2], d[1], d[0], 0, 0, 0};
    } else {
        return false;
    }
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > days_in_month(f.year, f.month)) return false;
    if (f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 59) return false;
    out = f;
    return true;
}

bool date_text_instant(std::string_view text, bool utc, int64_t& out) {
    DateFields f;
    return read_date_text(text, f) && (utc ? utc_instant(f, out) : local_instant(f, out));
}

double date_value_to_epoch(const Value& v) {
    switch (v.type) {
        case ValueType::BOOLEAN:
        case ValueType::BYTE:
        case ValueType::INT16:
        case ValueType::INT32:
        case ValueType::INT64:
        case ValueType::FLOAT16:
        case ValueType::FLOAT32:
        case ValueType::FLOAT64: return value_to_double(v);
        case ValueType::STRING: {
            int64_t t;
            return date_text_instant(value_text(v), false, t) ? static_cast<double>(t) : 0.0;
        }
        default: return 0.0;
    }
}

}  // namespace zvb
