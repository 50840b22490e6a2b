// Calendar builtins over date_core: dates split into fields, printed, moved to a
// month's end and listed in ranges.
//
// Arguments are converted, never refused. Where a builtin needs a calendar
// conversion to succeed to give any sensible result (DATE.PARTS, EOMONTH and the
// calendar units of DATERANGE), a failed conversion stops with the runtime error
// "date out of range" instead of giving a made-up date, as do the field readers for
// a number that no calendar date stands for; DATERANGE also stops when a step does
// not move the date (so it cannot run without end) and when the list would pass
// kMaxRangeDates. FORMAT_DATE gives the empty text and the field readers fall
// back to the proleptic UTC calendar.
#include "builtins/system/calendar.h"

#include <cmath>
#include <ctime>
#include <stdexcept>
#include <string>

#include "builtins/system/date_core.h"
#include "engine/operators.h"

namespace zvb {

namespace {

// DATERANGE's longest list: room for every second of more than three months, far
// beyond any list of calendar days (about 376,000 between 1970 and 3001), while its
// values stay within a few hundred megabytes.
constexpr size_t kMaxRangeDates = 10000000;

constexpr size_t kFormatBuffer = 128;  // a formatted date longer than 127 bytes gives ""

[[noreturn]] void throw_out_of_range() { throw std::runtime_error("date out of range"); }

// Local fields of a date, or UTC fields of date + hours when an offset is given.
bool fields_with_offset(const Args& a, size_t offset_arg, std::tm& t) {
    double date = date_value_to_epoch(a[0]);
    if (a.has(offset_arg)) return utc_tm(whole_seconds(date + a.num(offset_arg) * 3600.0), t);
    return local_tm(whole_seconds(date), t);
}

Value format_date_body(VM&, Args a) {
    std::string_view pattern = a.has(1) ? a.str(1) : std::string_view("%Y-%m-%d %H:%M:%S");
    std::tm t;
    if (pattern.empty() || !fields_with_offset(a, 2, t)) return value_from_string("");
    char buf[kFormatBuffer];
    size_t n = strftime(buf, sizeof buf, std::string(pattern).c_str(), &t);
    return value_from_string(std::string_view(buf, n));
}

Value date_parts_body(VM&, Args a) {
    std::tm t;
    if (!fields_with_offset(a, 1, t)) throw_out_of_range();
    const std::pair<const char*, int64_t> parts[] = {
        {"year", t.tm_year + 1900LL}, {"month", t.tm_mon + 1}, {"day", t.tm_mday},  {"hour", t.tm_hour},
        {"minute", t.tm_min},         {"second", t.tm_sec},    {"weekday", t.tm_wday}, {"yday", t.tm_yday},
    };
    Value map = value_new_object();
    for (const auto& [key, n] : parts) object_set(map.obj(), key, value_from_int64(n));
    return map;
}

Value eomonth_element(const Value& v, int64_t months) {
    DateFields f;
    if (!local_fields(whole_seconds(date_value_to_epoch(v)), f)) throw_out_of_range();
    f.month += months + 1;
    f.day = 0;  // the day before the first of the month after
    f.hour = f.minute = f.second = 0;
    int64_t t;
    if (!local_instant(f, t)) throw_out_of_range();
    return value_from_date(static_cast<double>(t));
}

Value eomonth_body(VM&, Args a) {
    int64_t months = a.int32_or(1, 0);
    return broadcast_apply([&](const std::vector<Value>& row) { return eomonth_element(row[0], months); },
                           std::vector<Value>{a[0]});
}

void append_date(std::vector<Value>& out, double t) {
    if (out.size() >= kMaxRangeDates)
        throw std::runtime_error("more than " + std::to_string(kMaxRangeDates) + " dates");
    out.push_back(value_from_date(t));
}

[[noreturn]] void throw_no_progress() { throw std::runtime_error("the step does not move the date"); }

// Calendar units: the date steps through the calendar by days or months while the
// time of day stays the start's, whatever daylight-saving changes lie between (a time
// a change skips is read as local_instant reads it, on that day only). Month and year
// steps keep a rolled-over day: 31 January and a month is 2 March, then 2 April.
// A date that leaves the calendar's range ends the list when the end lies inside it
// (the end was passed), and is out of range otherwise.
void calendar_range(std::vector<Value>& out, double start, double end, char unit, int64_t step) {
    DateFields f;
    if (!local_fields(whole_seconds(start), f)) throw_out_of_range();
    for (;;) {
        int64_t t;
        if (!local_instant(f, t)) {
            DateFields last;
            if (!out.empty() && local_fields(whole_seconds(end), last)) return;
            throw_out_of_range();
        }
        double td = static_cast<double>(t);
        if (step > 0 ? td > end : td < end) return;
        append_date(out, td);
        switch (unit) {
            case 'D': f.day += step; break;
            case 'W': f.day += 7 * step; break;
            case 'M': f.month += step; break;
            default: f.year += step; break;
        }
        roll_over_date(f);
    }
}

// Fixed units: seconds added to the start, fraction kept; the end is inclusive with
// half a second to spare.
void fixed_range(std::vector<Value>& out, double start, double end, double increment) {
    if (increment > 0) {
        for (double v = start; v <= end + 0.5; v += increment) {
            append_date(out, v);
            if (v + increment <= v) throw_no_progress();
        }
    } else {
        for (double v = start; v >= end - 0.5; v += increment) {
            append_date(out, v);
            if (v + increment >= v) throw_no_progress();
        }
    }
}

Value daterange_body(VM&, Args a) {
    double start = date_value_to_epoch(a[0]);
    double end = date_value_to_epoch(a[1]);
    std::string unit = a.has(2) ? std::string(a.str(2)) : std::string("D");
    for (char& c : unit)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    int64_t step = a.int32_or(3, 1);
    if (step == 0) step = 1;
    std::vector<Value> out;
    if (unit == "D" || unit == "W" || unit == "M" || unit == "Y") {
        calendar_range(out, start, end, unit[0], step);
    } else {
        double length = unit == "N" ? 60.0 : unit == "S" ? 1.0 : 3600.0;
        fixed_range(out, start, end, static_cast<double>(step) * length);
    }
    return value_new_array(std::move(out));
}

enum class Field { Year, Month, Day, Hour, Minute, Second, Weekday };

// The field readers take numbers only (texts read as 0); outside the local range the
// fields come from the proleptic UTC calendar, and a number no calendar date stands
// for (NaN, infinities, beyond the int64 range of seconds) is out of range.
template <Field F>
Value field_body(VM&, Args a) {
    double x = value_to_double(a[0]);
    DateFields f;
    if (!local_fields(whole_seconds(x), f)) {
        CivilTime c;
        if (!civil_from_epoch(x, c)) throw_out_of_range();
        f = DateFields{c.year, c.month, c.day, c.hour, c.minute, c.second, c.weekday, 0};
    }
    const int64_t values[] = {f.year, f.month, f.day, f.hour, f.minute, f.second, f.weekday};
    return value_from_int64(values[static_cast<int>(F)]);
}

const BuiltinRow kRows[] = {
    {"FORMAT_DATE", 1, 3, format_date_body},
    {"DATE.PARTS", 1, 2, date_parts_body},
    {"EOMONTH", 1, 2, eomonth_body},
    {"DATERANGE", 2, 4, daterange_body},
    {"YEAR", 1, 1, field_body<Field::Year>},
    {"MONTH", 1, 1, field_body<Field::Month>},
    {"DAY", 1, 1, field_body<Field::Day>},
    {"HOUR", 1, 1, field_body<Field::Hour>},
    {"MINUTE", 1, 1, field_body<Field::Minute>},
    {"SECOND", 1, 1, field_body<Field::Second>},
    {"WEEKDAY", 1, 1, field_body<Field::Weekday>},
};

}  // namespace

BuiltinFamily calendar_builtins() { return family_of(kRows); }

}  // namespace zvb
