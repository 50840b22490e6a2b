// The delimited-text table format: the reader's scanner and the writer's quoting.
#include "builtins/system/csv_format.h"

#include <cstdint>

namespace zvb {

bool csv_delimiter_valid(std::string_view delimiter) {
    return !delimiter.empty() && delimiter.find_first_of("\"\r\n") == std::string_view::npos;
}

CsvScanner::CsvScanner(std::string_view text, std::string_view delimiter) : s_(text), d_(delimiter) {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

void CsvScanner::next_row(CsvRow& cells) {
    cells.clear();
    for (;;) {
        std::string cell;
        if (pos_ < s_.size() && s_[pos_] == '"') quoted(cell);
        // The unquoted text (or what follows a closing quote) up to the next
        // delimiter or line end.
        size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] != '\n' && !at_delimiter()) ++pos_;
        cell.append(s_.data() + start, pos_ - start);
        if (pos_ < s_.size() && s_[pos_] != '\n') {  // at a delimiter
            pos_ += d_.size();
            cells.push_back(std::move(cell));
            continue;
        }
        if (pos_ > start && s_[pos_ - 1] == '\r') cell.pop_back();
        if (pos_ < s_.size()) ++pos_;  // the line feed
        cells.push_back(std::move(cell));
        return;
    }
}

// Reads a quoted cell into `cell` and moves past its closing quote. A quote that is
// never closed runs to the end of the text.
void CsvScanner::quoted(std::string& cell) {
    size_t q = pos_ + 1;
    for (;;) {
        size_t next = s_.find('"', q);
        if (next == std::string_view::npos) {
            cell.append(s_.data() + q, s_.size() - q);
            pos_ = s_.size();
            return;
        }
        cell.append(s_.data() + q, next - q);
        if (next + 1 < s_.size() && s_[next + 1] == '"') {
            cell += '"';
            q = next + 2;
            continue;
        }
        pos_ = next + 1;
        return;
    }
}

std::vector<CsvRow> csv_parse(std::string_view text, std::string_view delimiter, size_t max_rows) {
    std::vector<CsvRow> rows;
    CsvScanner scan(text, delimiter);
    while (!scan.done() && rows.size() < max_rows) {
        rows.emplace_back();
        scan.next_row(rows.back());
    }
    return rows;
}

namespace {

// Whether the reader would take a delimiter to begin inside the cell: one wholly
// inside it, or one that begins in its last bytes and runs on into the delimiter
// written after it ("c:" before "::").
bool holds_delimiter(std::string_view cell, std::string_view delimiter) {
    if (cell.find(delimiter) != std::string_view::npos) return true;
    const size_t n = cell.size(), d = delimiter.size();
    for (size_t p = n > d ? n - d + 1 : 0; p < n; ++p) {
        const size_t inside = n - p;  // bytes of the cell the occurrence would cover
        if (cell.substr(p) == delimiter.substr(0, inside) &&
            delimiter.substr(0, d - inside) == delimiter.substr(inside))
            return true;
    }
    return false;
}

}  // namespace

void csv_append_cell(std::string& out, std::string_view cell, std::string_view delimiter) {
    // A leading byte order mark is quoted too, or the reader would drop it when the
    // cell starts the file.
    const bool needs_quotes = cell.find_first_of("\"\r\n") != std::string_view::npos ||
                              holds_delimiter(cell, delimiter) || cell.substr(0, 3) == "\xEF\xBB\xBF";
    if (!needs_quotes) {
        out.append(cell);
        return;
    }
    out += '"';
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string csv_cell_text(std::string_view cell, std::string_view delimiter) {
    std::string out;
    csv_append_cell(out, cell, delimiter);
    return out;
}

std::string csv_format_rows(const std::vector<CsvRow>& rows, std::string_view delimiter) {
    std::string out;
    for (const CsvRow& row : rows)
        csv_append_row(out, row.size(), delimiter, [&row](size_t i) -> std::string_view { return row[i]; });
    return out;
}

}  // namespace zvb
