// The delimited-text table format, as text: splitting a file's bytes into rows of
// cells and writing cells so that they read back whole.
//
// A row ends at a line feed; one carriage return before it is removed, so rows may end
// in LF or CR LF (the writer ends them with CR LF). A cell that begins with a double
// quote runs to the matching closing quote, and inside it the delimiter, line breaks
// and doubled quotes ("" for one ") are text; anything after the closing quote up to
// the next delimiter or line end is added as it stands. A quote that is never closed
// runs to the end of the text, as Python's csv module reads it. The delimiter is any
// non-empty text without quotes or line breaks. A UTF-8 byte order mark at the very
// start is dropped; a file that ends with a line end has no empty row after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zvb {

using CsvRow = std::vector<std::string>;

// Whether the text can serve as a delimiter.
bool csv_delimiter_valid(std::string_view delimiter);

// The rows of a text one after another, for readers that convert each row as it
// comes instead of holding the whole table as text. The text and the delimiter must
// outlive the scanner.
class CsvScanner {
public:
    CsvScanner(std::string_view text, std::string_view delimiter);
    bool done() const { return pos_ >= s_.size(); }
    // The next row's cells into `cells` (its old contents replaced); only while !done().
    void next_row(CsvRow& cells);

private:
    bool at_delimiter() const { return s_.compare(pos_, d_.size(), d_) == 0; }
    void quoted(std::string& cell);

    std::string_view s_;
    std::string_view d_;
    size_t pos_ = 0;
};

// The rows of the text, at most `max_rows` of them.
std::vector<CsvRow> csv_parse(std::string_view text, std::string_view delimiter, size_t max_rows = SIZE_MAX);

// The cell as written: wrapped in quotes, with its quotes doubled, when it holds the
// delimiter (also one that would run on from its end into the delimiter after it), a
// quote or a line break, or begins with a byte order mark; else unchanged.
std::string csv_cell_text(std::string_view cell, std::string_view delimiter);
// The same, appended to `out`.
void csv_append_cell(std::string& out, std::string_view cell, std::string_view delimiter);

// One row as written, appended to `out`: `count` cells, the text of cell i given by
// text_of(i) (read before the next is asked for), by csv_append_cell between
// delimiters, then CR LF.
template <class TextOf>
void csv_append_row(std::string& out, size_t count, std::string_view delimiter, TextOf&& text_of) {
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) out += delimiter;
        csv_append_cell(out, text_of(i), delimiter);
    }
    out += "\r\n";
}

// The rows as written: each by csv_append_row.
std::string csv_format_rows(const std::vector<CsvRow>& rows, std::string_view delimiter);

}  // namespace zvb
