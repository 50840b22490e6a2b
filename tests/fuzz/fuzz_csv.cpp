// Fuzz target of the CSV reader and writer: splits arbitrary bytes into rows with one
// of a few delimiters (chosen by the first byte), then writes the rows and reads them
// again, which must give the same rows. The same bytes, read eight and four at a time
// as the bits of doubles and floats, are written as number cells and read back in an
// AUTO column, which must give the same numbers. A crash, a hang, a sanitizer report
// or a table or number that does not survive the round trip is a fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "builtins/system/csv_files.h"
#include "builtins/system/csv_format.h"
#include "engine/convert.h"

namespace {

[[noreturn]] void fault(const char* what, const std::string& text) {
    std::fprintf(stderr, "%s: written as \"%s\"\n", what, text.c_str());
    std::abort();
}

// The number cell as written and read back: the same number of the same sign (NaN
// for NaN), as INT64 or FLOAT64; a float cell as a FLOAT64 that rounds to the float.
void number_round_trip(const zvb::Value& cell, double x, bool single) {
    std::string text;
    zvb::csv_value_text(text, cell);
    const zvb::Value back = zvb::csv_auto_value(text);
    if (back.type != zvb::ValueType::INT64 && back.type != zvb::ValueType::FLOAT64)
        fault("a number cell came back as no number", text);
    const double y = zvb::value_to_double(back);
    if (std::isnan(x)) {
        if (!std::isnan(y)) fault("NaN came back as a number", text);
        return;
    }
    const bool same = single ? static_cast<float>(y) == static_cast<float>(x) : y == x;
    if (!same || std::signbit(x) != std::signbit(y)) fault("a number came back as another", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const kDelimiters[] = {",", ";", "\t", "::", "ab", " | "};
    const char* delimiter = kDelimiters[data[0] % (sizeof kDelimiters / sizeof *kDelimiters)];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<zvb::CsvRow> rows = zvb::csv_parse(text, delimiter);
    std::vector<zvb::CsvRow> first = zvb::csv_parse(text, delimiter, 1);
    if (!rows.empty() && (first.size() != 1 || first[0] != rows[0])) {
        std::fprintf(stderr, "the first row alone differs from the first of all rows\n");
        std::abort();
    }
    if (rows != zvb::csv_parse(zvb::csv_format_rows(rows, delimiter), delimiter)) {
        std::fprintf(stderr, "rows changed on a round trip through the writer\n");
        std::abort();
    }

    for (size_t at = 0; at + sizeof(double) <= text.size(); at += sizeof(double)) {
        double x;
        std::memcpy(&x, text.data() + at, sizeof x);
        number_round_trip(zvb::value_from_double(x), x, false);
    }
    for (size_t at = 0; at + sizeof(float) <= text.size(); at += sizeof(float)) {
        zvb::Value cell;
        cell.type = zvb::ValueType::FLOAT32;
        std::memcpy(&cell.f, text.data() + at, sizeof cell.f);
        number_round_trip(cell, cell.f, true);
    }
    return 0;
}
