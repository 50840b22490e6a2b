// Fuzz target of the date text reader: arbitrary bytes read as a CSV date cell
// (parse_date_string) and as a date argument (date_value_to_epoch), in a zone with
// daylight saving so the local conversions meet their gaps and overlaps. Numbers of
// any size, signs and separators must neither crash nor overflow; a text accepted as
// a date must have passed the field checks, and a date read must lie in the range dates
// display in (1970-01-01 local time lies before 0 east of UTC: -3600 here).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "builtins/system/date_core.h"
#include "engine/convert.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    zvb::DateFields f;
    bool dated = zvb::read_date_text(text, f, true);
    double seconds = 0;
    if (zvb::parse_date_string(text, seconds)) {
        if (!dated || f.year < 100 || f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31) std::abort();
    }
    double epoch = zvb::date_value_to_epoch(zvb::value_from_string(text));
    if (epoch < zvb::kDateDisplayMin || epoch > zvb::kDateDisplayMax) std::abort();
    zvb::local_fields(zvb::whole_seconds(epoch), f);
    return 0;
}
