// CSV files over the table format of csv_format.h and the whole-file readers and
// writers.
//
// What the writer writes the reader reads back cell for cell: any cell (of any type)
// whose text holds the delimiter, a quote or a line break is written quoted, and a
// number is written in a text that reads back as the same number. Rows end with CR
// LF. The delimiter argument (default ",") must be a non-empty STRING without quotes
// or line breaks; anything else is an error rather than a table nobody can read
// back. Cell conversions never fail: a cell that does not read as its column's
// type becomes that type's fallback value.
#include "builtins/system/csv_files.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "builtins/system/csv_format.h"
#include "builtins/system/date_core.h"
#include "builtins/system/whole_files.h"

namespace zvb {

namespace {

std::string delimiter_arg(const Args& a, size_t i) {
    std::string d(a.str_or(i, ","));
    if (!csv_delimiter_valid(d))
        throw std::runtime_error("the delimiter must be a non-empty text without quotes or line breaks");
    return d;
}

// Whether a number read up to `end` used the whole cell. Blanks may pad a cell on
// either side, as hand-aligned files pad their columns: the C readers skip those
// before the number, and the same white space is allowed after it.
bool only_blanks_left(const char* end) {
    while (*end == ' ' || (*end >= '\t' && *end <= '\r')) ++end;
    return *end == '\0';
}

// The whole text as a C floating-point number (strtod: "inf", "nan" and hexadecimal
// forms included); false when it does not parse whole or its magnitude is beyond the
// largest double. A magnitude below the smallest normal double reads as strtod's
// nearest value (a subnormal, or a signed zero): strtod reports that as a range
// error too, but the text names a number all the same.
bool parse_double(const std::string& text, double& out) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    out = std::strtod(s, &end);
    return end != s && only_blanks_left(end) && !(errno == ERANGE && std::isinf(out));
}

enum class IntParse { Ok, NotInteger, OutOfRange };

IntParse parse_int64(const std::string& text, int64_t& out) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s, &end, 10);
    if (end == s || !only_blanks_left(end)) return IntParse::NotInteger;
    if (errno == ERANGE) return IntParse::OutOfRange;
    out = v;
    return IntParse::Ok;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A column's conversion, from its type name (any name not listed is AUTO).
enum class Column { String, Integer, Double, Date, Boolean, Auto };

Column column_of(const std::string& upper_name) {
    static const struct {
        const char* name;
        Column column;
    } kNames[] = {{"STRING", Column::String},
                  {"INTEGER", Column::Integer},
                  {"DOUBLE", Column::Double},
                  {"DATE", Column::Date},
                  {"BOOLEAN", Column::Boolean}};
    for (const auto& n : kNames)
        if (upper_name == n.name) return n.column;
    return Column::Auto;
}

Value convert_cell(std::string&& text, Column type) {
    switch (type) {
        case Column::String: return value_from_string(std::move(text));
        case Column::Integer: {
            // A whole decimal integer is taken as it is: through a double, one past
            // 2^53 would lose its last bits.
            int64_t n;
            if (parse_int64(text, n) == IntParse::Ok) return value_from_int64(n);
            double x;
            if (!parse_double(text, x)) return value_from_int64(0);
            // Outside the INT64 range (NaN included) the smallest INT64 stands in.
            if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return value_from_int64(INT64_MIN);
            return value_from_int64(static_cast<int64_t>(x));
        }
        case Column::Double: {
            double x;
            return value_from_double(parse_double(text, x) ? x : 0.0);
        }
        case Column::Date: {
            int64_t seconds;
            return value_from_date(date_text_instant(text, false, seconds) ? static_cast<double>(seconds) : 0.0);
        }
        case Column::Boolean: {
            std::string lower = text;
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            return value_from_bool(lower == "1" || lower == "true" || lower == "yes");
        }
        case Column::Auto: break;
    }
    int64_t n;
    switch (parse_int64(text, n)) {
        case IntParse::Ok: return value_from_int64(n);
        case IntParse::OutOfRange: return value_from_string(std::move(text));
        case IntParse::NotInteger: break;
    }
    double x;
    if (parse_double(text, x)) return value_from_double(x);
    return value_from_string(std::move(text));
}

// CSVREADER(path [, delimiter [, has_header [, types]]]): each row is converted as
// the scanner reads it, so the table is never held as text.
Value reader_body(VM&, Args a) {
    std::string path(a.str(0));
    std::string delimiter = delimiter_arg(a, 1);
    bool has_header = a.has(2) && value_truthy(a[2]);
    std::vector<Column> types;
    if (a.has(3) && a[3].type == ValueType::ARRAY)
        for (const Value& t : a.items(3)) types.push_back(column_of(upper(value_to_string(t))));

    const std::string bytes = read_file_or_raise(path);
    CsvScanner scan(bytes, delimiter);
    CsvRow row;
    if (has_header && !scan.done()) scan.next_row(row);
    std::vector<Value> out;
    while (!scan.done()) {
        scan.next_row(row);
        std::vector<Value> cells;
        cells.reserve(row.size());
        for (size_t c = 0; c < row.size(); ++c)
            cells.push_back(convert_cell(std::move(row[c]), c < types.size() ? types[c] : Column::Auto));
        out.push_back(value_new_array(std::move(cells)));
    }
    return value_new_array(std::move(out));
}

// CSVHEADER(path [, delimiter])
Value header_body(VM&, Args a) {
    std::string path(a.str(0));
    std::string delimiter = delimiter_arg(a, 1);
    std::vector<CsvRow> rows = csv_parse(read_file_or_raise(path), delimiter, 1);
    std::vector<Value> out;
    if (!rows.empty())
        for (std::string& cell : rows[0]) out.push_back(value_from_string(std::move(cell)));
    return value_new_array(std::move(out));
}

// The shortest exponent-form text that reads back as exactly x ("9.223372036854776e+18").
template <typename Float>
void append_exponent_form(std::string& out, Float x) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    out.append(buf, res.ptr);
}

// Whether the AUTO column of CSVREADER gives back the number x from `text`: as
// FLOAT64, or as INT64 when x is a whole number of that range, with the sign of a
// zero kept. `single` compares as FLOAT32 (a FLOAT32 or FLOAT16 cell comes back as
// the FLOAT64 nearest its text, which must round to the same float).
bool reads_back(const std::string& text, double x, bool single) {
    const Value back = convert_cell(std::string(text), Column::Auto);
    if (!(back.type == ValueType::INT64 || back.type == ValueType::FLOAT64)) return false;
    const double y = value_to_double(back);
    if (std::signbit(y) != std::signbit(x)) return false;
    return single ? static_cast<float>(y) == static_cast<float>(x) : y == x;
}

// A cell as written, into `out` (cleared first): its display text, but a number that
// CSVREADER would not give back from that text (six decimals lose digits, a whole
// number past the INT64 range reads as a STRING, a subnormal displays as 0) is written
// in the shortest text that reads back exactly, and when even that is a whole number
// past the INT64 range (2^63 in 19 digits), in exponent form, which reads as FLOAT64.
// Dates keep their display text; infinities and NaN their display text, which reads
// back as the same FLOAT64 class.
void cell_text(std::string& out, const Value& cell) {
    out.clear();
    append_display_text(out, cell);
    const bool single = cell.type == ValueType::FLOAT32 || cell.type == ValueType::FLOAT16;
    if (!(single || cell.type == ValueType::FLOAT64) || cell.is_date()) return;
    const double x = value_to_double(cell);
    if (!std::isfinite(x) || reads_back(out, x, single)) return;
    out.clear();
    if (single)
        append_shortest_number(out, static_cast<float>(x));
    else
        append_shortest_number(out, x);
    if (reads_back(out, x, single)) return;
    out.clear();
    if (single)
        append_exponent_form(out, static_cast<float>(x));
    else
        append_exponent_form(out, x);
}

// One row as written: each cell's text (a STRING's own bytes) quoted as the reader
// needs, between delimiters, then CR LF. `scratch` holds the text of cells that are
// no STRING.
void append_row(std::string& out, const Value* cells, size_t count, std::string_view delimiter,
                std::string& scratch) {
    csv_append_row(out, count, delimiter, [&](size_t i) -> std::string_view {
        if (cells[i].is_string()) return value_text(cells[i]);
        cell_text(scratch, cells[i]);
        return scratch;
    });
}

// CSVWRITER(path, rows [, delimiter [, header]]): an element of rows that is not an
// ARRAY is a row of one cell.
Value writer_body(VM&, Args a) {
    std::string path(a.str(0));
    const Value& rows = a[1];
    std::string delimiter = delimiter_arg(a, 2);
    std::string text, scratch;
    if (a.has(3) && a[3].type == ValueType::ARRAY) {
        const std::vector<Value>& header = a.items(3);
        append_row(text, header.data(), header.size(), delimiter, scratch);
    }
    for (const Value& row : value_as_array(rows)->items) {
        if (row.type == ValueType::ARRAY) {
            const std::vector<Value>& cells = value_as_array(row)->items;
            append_row(text, cells.data(), cells.size(), delimiter, scratch);
        } else {
            append_row(text, &row, 1, delimiter, scratch);
        }
    }
    replace_file_or_raise(path, text);
    return Value();
}

constexpr BuiltinRow kRows[] = {
    {"CSVREADER", 1, 4, reader_body},
    {"CSVHEADER", 1, 2, header_body},
    {"CSVWRITER", 2, 4, writer_body},
};

}  // namespace

BuiltinFamily csv_builtins() { return family_of(kRows); }

void csv_value_text(std::string& out, const Value& cell) { cell_text(out, cell); }

Value csv_auto_value(std::string text) { return convert_cell(std::move(text), Column::Auto); }

}  // namespace zvb
