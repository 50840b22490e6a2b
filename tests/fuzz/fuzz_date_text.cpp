// Fuzz target of the date text reader: arbitrary bytes read as date texts (the one
// reading CVDATE, CSV date cells and date arguments share), in a zone with
// daylight saving so the local conversions meet their gaps and overlaps. Numbers of
// any size, signs and separators must neither crash nor overflow; fields read must
// name a real date and time, and a date read must lie in the range dates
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
    if (zvb::read_date_text(text, f)) {
        if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour < 0 || f.hour > 23 || f.minute < 0 ||
            f.minute > 59 || f.second < 0 || f.second > 59)
            std::abort();
    }
    int64_t local = 0;
    if (zvb::date_text_instant(text, false, local) && (local < zvb::kDateDisplayMin || local > zvb::kDateDisplayMax))
        std::abort();
    double epoch = zvb::date_value_to_epoch(zvb::value_from_string(text));
    if (epoch < zvb::kDateDisplayMin || epoch > zvb::kDateDisplayMax) std::abort();
    zvb::local_fields(zvb::whole_seconds(epoch), f);
    return 0;
}
