// Dates and the calendar: date texts, the four conversions and their ranges, the
// date and calendar builtins, in UTC and in a zone with daylight saving (Central
// European rules, given as a POSIX rule so no zone database is needed).
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "builtin_harness.h"
#include "builtins/system/calendar.h"
#include "builtins/system/date_core.h"
#include "builtins/system/dates.h"

namespace zvb {
namespace {

using namespace zvb::test;

constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

// Sets the process's time zone for one test and puts the old one back.
class Zone {
public:
    explicit Zone(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~Zone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

// Dates show as "DATE:" and their display text (local time), other values as show().
std::string shown(const Value& v) {
    if (v.type != ValueType::ARRAY) return (v.is_date() ? std::string("DATE:") + value_to_string(v) : show(v));
    std::string out = "[";
    for (const Value& item : value_as_array(v)->items) out += (out.size() > 1 ? ", " : "") + shown(item);
    return out + "]";
}

Value date_call(const std::string& name, std::vector<Value> args) {
    for (BuiltinFamily f : {date_builtins(), calendar_builtins()})
        for (size_t i = 0; i < f.count; ++i)
            if (name == f.rows[i].name) return call(f, name, std::move(args));
    throw std::logic_error("no date builtin " + name);
}

std::string error_text(const std::string& name, std::vector<Value> args) {
    try {
        date_call(name, std::move(args));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

struct DateCase {
    const char* name;
    std::vector<Value> args;
    std::string expected;
};

void check(const std::vector<DateCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + value_to_string(value_new_array(std::vector<Value>(c.args))));
        EXPECT_EQ(shown(date_call(c.name, c.args)), c.expected);
    }
}

double utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return date_call("DATE.UTC", {I(y), I(mo), I(d), I(h), I(mi), I(s)}).d;
}

// The one reading of date texts that every reader shares: its forms, the fields it
// takes as a real date and time, and its range (a local time before 1970 is no date).
TEST(DateTexts, OneReadingFormsAndChecks) {
    Zone zone("UTC");
    struct TextCase {
        const char* text;
        bool ok;
        int64_t seconds;
    };
    const TextCase cases[] = {
        {"2024-05-06 13:45:10", true, 1715003110},
        {"2024-05-06T13:45:10", true, 1715003110},
        {"2024-05-06  13:45", true, 1715003100},
        {"2024-05-06 13", true, 1715000400},
        {"2024-05-06xyz", true, 1714953600},
        {"06.05.2024", true, 1714953600},
        {"2024-02-29", true, 1709164800},
        {"2024-12-31 23:59:59", true, 1735689599},
        {"2023-02-29", false, 0},  // no such day: no date, not 1 March
        {"2024-02-30", false, 0},
        {"2024-04-31", false, 0},
        {"2024-13-01", false, 0},
        {"2024-00-10", false, 0},
        {"2024-05-32", false, 0},
        {"2024-05-00", false, 0},
        {"31.04.2024", false, 0},
        {"2024-05-06 24:00:00", false, 0},
        {"2024-05-06 25:00:00", false, 0},
        {"2024-05-06 12:60", false, 0},
        {"2024-05-06 12:00:60", false, 0},
        {"2024-05-06 -1:00", false, 0},
        {"1969-12-31 23:59:59", false, 0},  // before the range, read as local time like any other
        {"1900-01-01", false, 0},
        {"24-05-06", false, 0},
        {"2024-05", false, 0},
        {"2024/05/06", false, 0},
        {"hello", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t s = -7;
        EXPECT_EQ(date_text_instant(c.text, false, s), c.ok);
        if (c.ok) {
            EXPECT_EQ(s, c.seconds);
        }
        // Every reader reads it so: CVDATE, a date argument and a CSV column of dates.
        EXPECT_EQ(date_call("CVDATE", {S(c.text)}).d, static_cast<double>(c.seconds));
        EXPECT_EQ(date_value_to_epoch(S(c.text)), static_cast<double>(c.seconds));
    }
    int64_t s = 0;
    EXPECT_TRUE(date_text_instant("1969-12-31 12:00:00", true, s));  // UTC reaches half a day further back
    EXPECT_EQ(s, -43200);
    EXPECT_FALSE(date_text_instant("2023-02-29", true, s));
}

TEST(DateTexts, ConversionRangesAreCheckedNotLeftToTheLibrary) {
    Zone zone("UTC");
    DateFields f;
    EXPECT_TRUE(local_fields(0, f));
    EXPECT_FALSE(local_fields(-1, f));
    EXPECT_TRUE(local_fields(32536799999LL, f));
    EXPECT_EQ(f.year, 3001);
    EXPECT_FALSE(local_fields(32536800000LL, f));
    EXPECT_TRUE(utc_fields(kUtcFieldsMin, f));
    EXPECT_FALSE(utc_fields(kUtcFieldsMin - 1, f));
    EXPECT_FALSE(utc_fields(kUtcFieldsMax + 1, f));
    int64_t t = 42;
    EXPECT_FALSE(local_instant(DateFields{1969, 12, 31, 23, 59, 59}, t));
    EXPECT_TRUE(local_instant(DateFields{1969, 13, 1}, t));  // month 13 rolls into 1970
    EXPECT_EQ(t, 0);
    EXPECT_FALSE(local_instant(DateFields{3003, 1, 1}, t));
    EXPECT_FALSE(local_instant(DateFields{2024, 1, 1LL << 40}, t));  // a day beyond an int
    EXPECT_TRUE(utc_instant(DateFields{1969, 12, 31, 12}, t));
    EXPECT_EQ(t, -43200);
    EXPECT_TRUE(utc_instant(DateFields{1969, 12, 31, 23, 59, 59}, t));  // -1 is an instant, not a failure
    EXPECT_EQ(t, -1);
    EXPECT_FALSE(utc_instant(DateFields{1968, 12, 31}, t));
}

TEST(DateBuiltins, ConversionsInUtc) {
    Zone zone("UTC");
    check({
        {"CVDATE", {S("2024-05-06T13:45:10")}, "DATE:2024-05-06 13:45:10"},
        {"CVDATE", {S("2024-05-06")}, "DATE:2024-05-06 00:00:00"},
        {"CVDATE", {S("06.05.2024")}, "DATE:2024-05-06 00:00:00"},  // every reader reads every form
        {"CVDATE", {S("hello")}, "DATE:1970-01-01 00:00:00"},
        {"CVDATE", {S("2024-13-01")}, "DATE:1970-01-01 00:00:00"},  // no such month: no date
        {"CVDATE", {S("2023-02-29"), I(0)}, "DATE:1970-01-01 00:00:00"},
        {"CVDATE", {S("1960-01-01")}, "DATE:1970-01-01 00:00:00"},  // no date in range: 0, as a text no date
        {"CVDATE", {S("9999999999-01-01")}, "DATE:1970-01-01 00:00:00"},
        {"CVDATE", {S("1970-01-01 02:00:00"), I(2)}, "DATE:1970-01-01 00:00:00"},
        {"CVDATE", {S("1960-01-01"), I(2)}, "DATE:1970-01-01 00:00:00"},
        {"CVDATE", {S("1969-12-31 23:59:59"), I(0)}, "DATE:-1"},  // an instant, shown as a number (not local)
        {"CVDATE", {I(86400), I(5)}, "DATE:1970-01-02 00:00:00"},  // the offset is not applied to numbers
        {"CVDATE", {B(true)}, "DATE:1970-01-01 00:00:01"},
        {"CVDATE", {M({})}, "DATE:1970-01-01 00:00:00"},
        {"CVDATE", {A({S("2024-01-01"), A({S("2024-02-01")})})},
         "[DATE:2024-01-01 00:00:00, [DATE:2024-02-01 00:00:00]]"},
        {"DATEADD", {S("D"), F(1.5), S("2024-05-06")}, "DATE:2024-05-07 12:00:00"},
        {"DATEADD", {S("N"), I(90), I(0)}, "DATE:1970-01-01 01:30:00"},
        {"DATEADD", {S("d"), I(1), I(0)}, "DATE:1970-01-01 00:00:00"},
        {"DATEADD", {S("M"), I(1), I(0)}, "DATE:1970-01-01 00:00:00"},
        {"DATEADD", {S("D"), A({I(1), I(2)}), I(0)}, "[DATE:1970-01-02 00:00:00, DATE:1970-01-03 00:00:00]"},
        {"DATEDIFF", {S("H"), S("2024-05-06 00:00:00"), S("2024-05-06 12:30:00")}, "FLOAT64:12.5"},
        {"DATEDIFF", {S("H"), S("2024-05-06 12:30:00"), S("2024-05-06 00:00:00")}, "FLOAT64:-12.5"},
        {"DATEDIFF", {S("D"), I(0), I(129600)}, "FLOAT64:1.5"},
        {"DATEDIFF", {S("X"), I(10), F(12.25)}, "FLOAT64:2.25"},
        {"DATE.UTC", {I(2024), I(2), I(30)}, "DATE:2024-03-01 00:00:00"},
        {"DATE.UTC", {I(2024), I(13), I(1)}, "DATE:2025-01-01 00:00:00"},
        {"DATE.UTC", {F(2024.9), I(1), I(1), I(25), I(-1), I(61)}, "DATE:2024-01-02 01:00:01"},
        {"DATE.UTC", {I(1960), I(1), I(1)}, "DATE:1970-01-01 00:00:00"},
        {"DATE.UTC", {F(1e18), I(1), I(1)}, "DATE:1970-01-01 00:00:00"},
        {"DATE.UTC", {I(1969), I(12), I(31), I(23), I(59), I(59)}, "DATE:-1"},
    });
    EXPECT_EQ(date_call("DATEDIFF", {S("N"), I(0), I(1)}).d, 1.0 * 0.016666666666666666);
    EXPECT_FALSE(date_call("NOW", {}).is_date());
    EXPECT_TRUE(date_call("CVDATE", {date_call("NOW", {})}).is_date());
    EXPECT_EQ(date_call("DATE$", {}).str()->text.size(), 10u);
    EXPECT_EQ(date_call("TIME$", {}).str()->text.size(), 8u);
}

TEST(DateBuiltins, WhichReceiveArraysWhole) {
    expect_array_awareness(date_builtins(), {"TICK", "DATE$", "TIME$", "NOW", "CVDATE", "DATE.UTC"});
    expect_array_awareness(calendar_builtins(), {"DATE.PARTS", "EOMONTH", "DATERANGE"});
}

TEST(DateBuiltins, ClocksMoveForward) {
    double t1 = date_call("TICK", {}).d;
    const time_t before = time(nullptr);
    double n1 = date_call("NOW", {}).d;
    const time_t after = time(nullptr);
    double t2 = date_call("TICK", {}).d;
    EXPECT_GE(t1, 0.0);
    EXPECT_GE(t2, t1);
    EXPECT_GT(n1, 1.7e9);
    // Between the whole seconds read around it, however long the call was held up.
    EXPECT_GE(n1, static_cast<double>(before) - 1.0);
    EXPECT_LE(n1, static_cast<double>(after) + 2.0);
}

TEST(DateBuiltins, CdateIsACopyOfCvdate) {
    VM vm;
    const BuiltinFn* fn = table_find(vm.builtins, "CDATE");
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(show(fn->call(vm, {I(60)})), "FLOAT64:1970-01-01 00:01:00");
    try {
        fn->call(vm, {});
        ADD_FAILURE() << "no count error";
    } catch (const zvError& e) {
        EXPECT_EQ(std::string(e.what()), "CVDATE: expected at least 1 argument(s), got 0");
    }
}

TEST(CalendarBuiltins, FieldsTextsAndRangesInUtc) {
    Zone zone("UTC");
    check({
        {"FORMAT_DATE", {I(0), S("%Y"), I(0)}, "STRING:1970"},
        {"FORMAT_DATE", {I(0), S("%H:%M"), F(5.5)}, "STRING:05:30"},
        {"FORMAT_DATE", {S("2024-05-06 13:45:10")}, "STRING:2024-05-06 13:45:10"},
        {"FORMAT_DATE", {I(0), I(42)}, "STRING:"},
        {"FORMAT_DATE", {I(-1)}, "STRING:"},  // outside the local range
        {"FORMAT_DATE", {I(0), S(std::string(130, 'x').c_str())}, "STRING:"},
        {"FORMAT_DATE", {A({I(0), I(86400)}), S("%d")}, "[STRING:01, STRING:02]"},
        {"DATE.PARTS", {I(0), I(0)},
         "OBJECT:{\"year\": 1970, \"month\": 1, \"day\": 1, \"hour\": 0, \"minute\": 0, \"second\": 0, "
         "\"weekday\": 4, \"yday\": 0}"},
        {"DATE.PARTS", {I(-5), I(0)},
         "OBJECT:{\"year\": 1969, \"month\": 12, \"day\": 31, \"hour\": 23, \"minute\": 59, \"second\": 55, "
         "\"weekday\": 3, \"yday\": 364}"},
        {"EOMONTH", {S("2023-02-10")}, "DATE:2023-02-28 00:00:00"},
        {"EOMONTH", {S("2024-12-05"), I(1)}, "DATE:2025-01-31 00:00:00"},
        {"EOMONTH", {S("2024-03-10"), I(-1)}, "DATE:2024-02-29 00:00:00"},
        {"EOMONTH", {A({S("2024-01-15"), A({S("2024-04-15")})})},
         "[DATE:2024-01-31 00:00:00, [DATE:2024-04-30 00:00:00]]"},
        {"DATERANGE", {S("2024-01-01"), S("2024-01-03")},
         "[DATE:2024-01-01 00:00:00, DATE:2024-01-02 00:00:00, DATE:2024-01-03 00:00:00]"},
        {"DATERANGE", {S("2024-01-03"), S("2024-01-01")}, "[]"},
        {"DATERANGE", {S("2024-01-03"), S("2024-01-01"), S("d"), I(-1)},
         "[DATE:2024-01-03 00:00:00, DATE:2024-01-02 00:00:00, DATE:2024-01-01 00:00:00]"},
        {"DATERANGE", {I(0), I(7200)}, "[DATE:1970-01-01 00:00:00]"},
        {"DATERANGE", {I(0), I(7200), S("H")},
         "[DATE:1970-01-01 00:00:00, DATE:1970-01-01 01:00:00, DATE:1970-01-01 02:00:00]"},
        {"DATERANGE", {I(0), I(120), S("n")},
         "[DATE:1970-01-01 00:00:00, DATE:1970-01-01 00:01:00, DATE:1970-01-01 00:02:00]"},
        {"DATERANGE", {S("2024-01-31"), S("2024-05-01"), S("M")},
         "[DATE:2024-01-31 00:00:00, DATE:2024-03-02 00:00:00, DATE:2024-04-02 00:00:00]"},
        {"DATERANGE", {S("2024-02-29"), S("2026-03-01"), S("Y")},
         "[DATE:2024-02-29 00:00:00, DATE:2025-03-01 00:00:00, DATE:2026-03-01 00:00:00]"},
        {"DATERANGE", {S("2024-01-01"), S("2024-01-20"), S("W"), I(2)},
         "[DATE:2024-01-01 00:00:00, DATE:2024-01-15 00:00:00]"},
        {"YEAR", {S("2024-05-06")}, "INT64:1970"},  // no date texts: a text reads as 0
        {"YEAR", {I(-86400)}, "INT64:1969"},       // outside the local range: the UTC calendar
        {"MONTH", {F(-0.5)}, "INT64:1"},           // cut toward zero: 0 is in the local range
        {"MONTH", {F(-1.5)}, "INT64:12"},          // the fallback rounds down
        {"DAY", {I(-86400)}, "INT64:31"},
        {"HOUR", {F(1715003110.9)}, "INT64:13"},
        {"MINUTE", {I(1715003110)}, "INT64:45"},
        {"SECOND", {I(1715003110)}, "INT64:10"},
        {"WEEKDAY", {I(0)}, "INT64:4"},
        {"WEEKDAY", {A({I(0), I(86400)})}, "[INT64:4, INT64:5]"},
        {"YEAR", {F(1e12)}, "INT64:33658"},
    });
    Value fraction = date_call("DATERANGE", {F(0.25), F(2.5), S("S")});
    ASSERT_EQ(value_as_array(fraction)->items.size(), 3u);  // 0.25, 1.25, 2.25 (end + 0.5 is inclusive)
    EXPECT_EQ(value_as_array(fraction)->items[2].d, 2.25);
    EXPECT_EQ(value_as_array(date_call("DATERANGE", {I(0), I(10), S("s"), I(0)}))->items.size(), 11u);
    EXPECT_EQ(error_text("YEAR", {}), "YEAR: expected at least 1 argument(s), got 0");
}

TEST(CalendarBuiltins, StopsWhereNoSensibleDateExists) {
    Zone zone("UTC");
    EXPECT_EQ(error_text("DATE.PARTS", {I(-5)}), "date out of range");
    EXPECT_EQ(error_text("EOMONTH", {I(-5)}), "date out of range");
    EXPECT_EQ(error_text("EOMONTH", {S("3001-01-10")}), "date out of range");
    EXPECT_EQ(error_text("DATERANGE", {I(-100), I(0)}), "date out of range");
    EXPECT_EQ(error_text("DATERANGE", {S("3000-01-01"), F(1e11), S("Y")}), "date out of range");
    // A step past the calendar's end passes an end inside it: the list ends there.
    EXPECT_EQ(shown(date_call("DATERANGE", {S("2024-01-01"), S("2030-01-01"), S("Y"), I(1000)})),
              "[DATE:2024-01-01 00:00:00]");
    // A step too small to move a huge value would repeat it for ever.
    EXPECT_EQ(error_text("DATERANGE", {F(1e300), F(2e300), S("S")}), "the step does not move the date");
    EXPECT_EQ(error_text("DATERANGE", {F(1e300), F(-1e300), S("S"), I(-1)}), "the step does not move the date");
    EXPECT_EQ(value_as_array(date_call("DATERANGE", {F(NAN), I(10), S("S")}))->items.size(), 0u);
}

TEST(CalendarBuiltins, LocalTimeWithDaylightSaving) {
    Zone zone(kBerlin);
    EXPECT_EQ(date_call("CVDATE", {S("2024-07-01 12:00:00")}).d, utc(2024, 7, 1, 10));  // summer time, +2
    EXPECT_EQ(date_call("CVDATE", {S("2024-01-01 12:00:00")}).d, utc(2024, 1, 1, 11));  // winter time, +1
    EXPECT_EQ(date_call("CVDATE", {S("1970-01-01 00:00:00"), I(0)}).d, 0.0);          // UTC mode in every zone
    // The first hour of 1970 in Berlin lies before 1970 in UTC: its instants, shown as local dates.
    EXPECT_EQ(date_call("CVDATE", {S("1970-01-01 00:30:00")}).d, -1800.0);
    EXPECT_EQ(shown(date_call("CVDATE", {S("1970-01-01")})), "DATE:1970-01-01 00:00:00");
    EXPECT_EQ(date_call("CVDATE", {S("1969-12-31 23:59:59")}).d, 0.0);  // a local year before 1970
    EXPECT_EQ(date_call("CVDATE", {S("2024-07-01T12:00")}).d, utc(2024, 7, 1, 10));
    struct Parsed {
        const char* text;
        double seconds;
    };
    for (const Parsed& p : {Parsed{"2024-07-01", utc(2024, 6, 30, 22)}, Parsed{"01.07.2024", utc(2024, 6, 30, 22)},
                            Parsed{"2024-01-01T06:30:00", utc(2024, 1, 1, 5, 30)},
                            Parsed{"1969-12-31", 0}}) {  // before the local range: no date
        int64_t parsed = 0;
        EXPECT_EQ(date_text_instant(p.text, false, parsed) ? static_cast<double>(parsed) : 0.0, p.seconds) << p.text;
    }
    check({
        {"FORMAT_DATE", {F(utc(2024, 7, 1, 10)), S("%H:%M %Z")}, "STRING:12:00 CEST"},
        {"FORMAT_DATE", {F(utc(2024, 7, 1, 10)), S("%H:%M"), I(0)}, "STRING:10:00"},
        {"DATE.PARTS", {F(utc(2023, 12, 31, 23, 30))},
         "OBJECT:{\"year\": 2024, \"month\": 1, \"day\": 1, \"hour\": 0, \"minute\": 30, \"second\": 0, "
         "\"weekday\": 1, \"yday\": 0}"},
        {"YEAR", {F(utc(2023, 12, 31, 23, 30))}, "INT64:2024"},
        {"HOUR", {F(utc(2024, 7, 1, 10))}, "INT64:12"},
        {"WEEKDAY", {F(utc(2023, 12, 31, 23, 30))}, "INT64:1"},
        {"DATE.UTC", {I(2024), I(7), I(1), I(10)}, "DATE:2024-07-01 12:00:00"},
        {"MONTH", {F(utc(2023, 12, 31, 23, 30))}, "INT64:1"},
        {"DAY", {F(utc(2023, 12, 31, 23, 30))}, "INT64:1"},
        {"MINUTE", {F(utc(2024, 7, 1, 10, 15, 20))}, "INT64:15"},
        {"SECOND", {F(utc(2024, 7, 1, 10, 15, 20))}, "INT64:20"},
        {"YEAR", {I(-1)}, "INT64:1970"},  // 1970 here already, an hour before UTC's
        {"HOUR", {I(-1)}, "INT64:0"},
        {"YEAR", {I(-3601)}, "INT64:1969"},  // the fallback gives UTC fields, not local ones
        {"HOUR", {I(-3601)}, "INT64:22"},
        // The night of the change to summer time has only eleven hours to noon...
        {"DATEDIFF", {S("H"), S("2024-03-31 00:00:00"), S("2024-03-31 12:00:00")}, "FLOAT64:11"},
        // ...so a fixed day added to noon before it lands at one o'clock.
        {"DATEADD", {S("D"), I(1), S("2024-03-30 12:00:00")}, "DATE:2024-03-31 13:00:00"},
    });
    EXPECT_EQ(date_call("EOMONTH", {S("2024-03-10")}).d, utc(2024, 3, 30, 23));
    EXPECT_EQ(date_call("EOMONTH", {S("2024-03-10"), I(1)}).d, utc(2024, 4, 29, 22));

    // Days keep the local time of day across the change to summer time (a 23-hour day)...
    Value days = date_call("DATERANGE", {S("2024-03-30 12:00:00"), S("2024-04-01 12:00:00")});
    const auto& d = value_as_array(days)->items;
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].d, utc(2024, 3, 30, 11));
    EXPECT_EQ(d[1].d - d[0].d, 82800.0);
    EXPECT_EQ(d[2].d - d[1].d, 86400.0);
    EXPECT_EQ(shown(days), "[DATE:2024-03-30 12:00:00, DATE:2024-03-31 12:00:00, DATE:2024-04-01 12:00:00]");
    // ...while hours are fixed lengths of time.
    Value hours = date_call("DATERANGE", {S("2024-03-31 01:00:00"), S("2024-03-31 04:00:00"), S("H")});
    EXPECT_EQ(shown(hours), "[DATE:2024-03-31 01:00:00, DATE:2024-03-31 03:00:00, DATE:2024-03-31 04:00:00]");
    // Months back from autumn's 25-hour day.
    Value months = date_call("DATERANGE", {S("2024-10-27 12:00:00"), S("2024-08-01"), S("M"), I(-1)});
    EXPECT_EQ(shown(months), "[DATE:2024-10-27 12:00:00, DATE:2024-09-27 12:00:00, DATE:2024-08-27 12:00:00]");
}

}  // namespace
}  // namespace zvb
