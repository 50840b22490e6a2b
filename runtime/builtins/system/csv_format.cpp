// The delimited-text table format: the reader's scanner and the writer's quoting.
#include "builtins/system/csv_format.h"

#include <cstdint>

namespace zvb {

bool csv_delimiter_valid(std::string_view delimiter) {
    return !delimiter.empty() && delimiter.find_first_of("\"\r\n") == std::string_view::npos;
}

namespace {

class Scanner {
public:
    Scanner(std::string_view text, std::string_view delimiter) : s_(text), d_(delimiter) {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }

    bool done() const { return pos_ >= s_.size(); }

    CsvRow row() {
        CsvRow cells;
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
            return cells;
        }
    }

private:
    bool at_delimiter() const { return s_.compare(pos_, d_.size(), d_) == 0; }

    // Reads a quoted cell into `cell` when its closing quote exists; otherwise leaves
    // the position on the opening quote, which then reads as an ordinary character.
    void quoted(std::string& cell) {
        size_t q = pos_ + 1;
        std::string text;
        while (q < s_.size()) {
            size_t next = s_.find('"', q);
            if (next == std::string_view::npos) return;
            text.append(s_.data() + q, next - q);
            if (next + 1 < s_.size() && s_[next + 1] == '"') {
                text += '"';
                q = next + 2;
                continue;
            }
            cell = std::move(text);
            pos_ = next + 1;
            return;
        }
    }

    std::string_view s_;
    std::string_view d_;
    size_t pos_ = 0;
};

}  // namespace

std::vector<CsvRow> csv_parse(std::string_view text, std::string_view delimiter, size_t max_rows) {
    std::vector<CsvRow> rows;
    Scanner scan(text, delimiter);
    while (!scan.done() && rows.size() < max_rows) rows.push_back(scan.row());
    return rows;
}

std::string csv_cell_text(std::string_view cell, std::string_view delimiter) {
    // The reader takes the first delimiter it finds: besides one inside the cell, that
    // may be one that begins in the cell's last characters and runs on into the
    // delimiter written after it ("c:" before "::"). A leading byte order mark is
    // quoted too, or the reader would drop it when the cell starts the file.
    bool needs_quotes = cell.find_first_of("\"\r\n") != std::string_view::npos ||
                        (std::string(cell) + std::string(delimiter)).find(delimiter) < cell.size() ||
                        cell.substr(0, 3) == "\xEF\xBB\xBF";
    if (!needs_quotes) return std::string(cell);
    std::string out = "\"";
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string csv_format_rows(const std::vector<CsvRow>& rows, std::string_view delimiter) {
    std::string out;
    for (const CsvRow& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i > 0) out += delimiter;
            out += csv_cell_text(row[i], delimiter);
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace zvb
