// Fuzz target of the CSV reader: splits arbitrary bytes into rows with one of a few
// delimiters (chosen by the first byte), then writes the rows and reads them again,
// which must give the same rows. A crash, a hang, a sanitizer report or a table that
// does not survive the round trip is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "builtins/system/csv_format.h"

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
    return 0;
}
