// Date builtins over date_core. Nothing here raises an error of its own: texts that
// are no dates and fields no date stands for (a failed conversion) read as 0, and arguments of the wrong type
// are converted (texts where numbers are expected read as 0, numbers where texts are
// expected as the empty text). Every date returned carries the date sub-flag; NOW,
// TICK and DATEDIFF return plain numbers.
#include "builtins/system/dates.h"

#include <chrono>
#include <cstdint>
#include <ctime>

#include "builtins/system/date_core.h"
#include "engine/operators.h"

namespace zvb {

namespace {

// TICK counts from the moment the runtime library was loaded into the process.
const std::chrono::steady_clock::time_point kRuntimeStart = std::chrono::steady_clock::now();

int64_t int32_of(double x) { return saturate_int32(double_to_int64(x)); }

Value now_body(VM&, Args) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // Counted in 100-nanosecond units, the resolution the clock is promised with.
    int64_t units = static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
    return value_from_double(static_cast<double>(units) * 1e-7);
}

Value tick_body(VM&, Args) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - kRuntimeStart);
    return value_from_double(static_cast<double>(ns.count()) * 1e-6);
}

// DATE$ and TIME$: the current local time by a strftime pattern.
Value clock_text(const char* pattern) {
    std::tm t;
    time_t now = time(nullptr);
    char buf[64];
    if (!localtime_r(&now, &t) || strftime(buf, sizeof buf, pattern, &t) == 0) return value_from_string("");
    return value_from_string(buf);
}
Value date_text_body(VM&, Args) { return clock_text("%Y-%m-%d"); }
Value time_text_body(VM&, Args) { return clock_text("%H:%M:%S"); }

// CVDATE's conversion of one element: numbers keep their value; anything else is
// read as a date text in local time, or in UTC shifted by `offset` seconds.
Value cvdate_element(const Value& v, bool utc, double offset) {
    if (v.type >= ValueType::BOOLEAN && v.type <= ValueType::FLOAT64) return value_from_date(value_to_double(v));
    int64_t t;
    if (!date_text_instant(value_text(v), utc, t)) return value_from_date(0.0);
    return value_from_date(static_cast<double>(t) - offset);
}

Value cvdate_body(VM&, Args a) {
    bool utc = a.has(1);
    double offset = utc ? a.num(1) * 3600.0 : 0.0;
    return broadcast_apply([&](const std::vector<Value>& row) { return cvdate_element(row[0], utc, offset); },
                           std::vector<Value>{a[0]});
}

// Seconds per unit of DATEADD and DATEDIFF: exactly one upper-case letter; 0 for
// anything else.
double unit_seconds(std::string_view unit) {
    if (unit.size() != 1) return 0.0;
    switch (unit[0]) {
        case 'D': return 86400.0;
        case 'H': return 3600.0;
        case 'N': return 60.0;
        case 'S': return 1.0;
        default: return 0.0;
    }
}

Value dateadd_body(VM&, Args a) {
    return value_from_date(date_value_to_epoch(a[2]) + a.num(1) * unit_seconds(a.str(0)));
}

Value datediff_body(VM&, Args a) {
    double diff = date_value_to_epoch(a[2]) - date_value_to_epoch(a[1]);
    double per = unit_seconds(a.str(0));
    // Scaled by the reciprocal, as a double, so the results match to the last bit.
    return value_from_double(per > 1.0 ? diff * (1.0 / per) : diff);
}

Value date_utc_body(VM&, Args a) {
    DateFields f;
    f.year = int32_of(a.num(0));
    f.month = int32_of(a.num(1));
    f.day = int32_of(a.num(2));
    f.hour = a.has(3) ? int32_of(a.num(3)) : 0;
    f.minute = a.has(4) ? int32_of(a.num(4)) : 0;
    f.second = a.has(5) ? int32_of(a.num(5)) : 0;
    int64_t t;
    return value_from_date(utc_instant(f, t) ? static_cast<double>(t) : 0.0);
}

const BuiltinRow kRows[] = {
    {"TICK", 0, 0, tick_body},
    {"DATE$", 0, 0, date_text_body},
    {"TIME$", 0, 0, time_text_body},
    {"NOW", 0, 0, now_body},
    {"CVDATE", 1, 2, cvdate_body},
    {"DATEADD", 3, 4, dateadd_body},
    {"DATEDIFF", 3, 4, datediff_body},
    {"DATE.UTC", 3, 6, date_utc_body},
};

}  // namespace

BuiltinFamily date_builtins() { return family_of(kRows); }

}  // namespace zvb
