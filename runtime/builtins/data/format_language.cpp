// The format language of FORMAT$. Widths and lengths count bytes; numbers are
// written in the classic format whatever the process locale (std::to_chars).
//
// Widths and precisions are read as 32-bit counts that stop growing at the largest
// one (a longer run of digits asks for no more); a text is never cut to a width.
#include "builtins/data/format_language.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/convert.h"

namespace zvb {

namespace {

constexpr int32_t kCountLimit = std::numeric_limits<int32_t>::max();
// Past this many decimals a double's fixed form has only zeros left to write.
constexpr int32_t kSignificantDecimals = 1100;

struct FieldFormat {
    std::string_view fill = " ";  // one character, a UTF-8 sequence too
    char align = '>';
    int32_t width = 0;
    int32_t precision = -1;  // -1: none given
    bool alternate = false;
    char type = 0;  // 0: none given
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_align(char c) { return c == '<' || c == '>' || c == '^'; }

// Decimal digits from i on, saturating at kCountLimit.
int32_t read_count(std::string_view s, size_t& i) {
    int64_t n = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) n = std::min<int64_t>(n * 10 + (s[i] - '0'), kCountLimit);
    return static_cast<int32_t>(n);
}

// The length of the character that s begins with: its UTF-8 sequence when the lead
// byte and the continuation bytes it asks for are there, else one byte.
size_t first_character_length(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    const size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (n > s.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return 1;
    return n;
}

FieldFormat parse_spec(std::string_view s) {
    FieldFormat form;
    size_t i = 0;
    const size_t fill_length = s.empty() ? 0 : first_character_length(s);
    if (!s.empty() && s.size() > fill_length && is_align(s[fill_length])) {
        form.fill = s.substr(0, fill_length);
        form.align = s[fill_length];
        i = fill_length + 1;
    } else if (!s.empty() && is_align(s[0])) {
        form.align = s[0];
        i = 1;
    }
    form.width = read_count(s, i);
    if (i < s.size() && s[i] == '.') {
        ++i;
        form.precision = read_count(s, i);
    }
    if (i < s.size() && s[i] == '#') {
        form.alternate = true;
        ++i;
    }
    if (i < s.size()) form.type = s[i];
    return form;
}

// A NaN in every number form as the display text writes it.
bool append_nan(std::string& out, double x) {
    if (!std::isnan(x)) return false;
    append_number(out, x);
    return true;
}

// Fixed notation with exactly `precision` decimals (no point for 0).
void append_fixed(std::string& out, double x, int32_t precision) {
    if (append_nan(out, x)) return;
    const int32_t exact = std::min(precision, kSignificantDecimals);
    std::string buf(static_cast<size_t>(exact) + 400, '\0');
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, exact);
    out.append(buf.data(), res.ptr);
    if (precision > exact && std::isfinite(x)) out.append(static_cast<size_t>(precision - exact), '0');
}

// General notation with six significant digits, as printf's "%g".
void append_general(std::string& out, double x) {
    if (append_nan(out, x)) return;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 6);
    out.append(buf, res.ptr);
}

void append_hex(std::string& out, uint64_t n, bool upper, bool alternate) {
    if (alternate) out += "0x";
    char buf[20];
    auto res = std::to_chars(buf, buf + sizeof buf, n, 16);
    if (upper)
        for (char* c = buf; c < res.ptr; ++c)
            if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
    out.append(buf, res.ptr);
}

// The integer types of a number of a float type that no INT64 holds (NaN, the
// infinities, magnitudes from 2^63 on), where reading it as an INT64 would give the
// smallest one: "nan", "inf", "-inf", or its whole value exactly, in decimal or, with
// a sign in front when negative, in hexadecimal. False for every other value.
bool append_float_beyond_int64(std::string& out, const Value& v, const FieldFormat& form) {
    if (v.type < ValueType::FLOAT16 || v.type > ValueType::FLOAT64) return false;
    const double x = value_to_double(v);
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) return false;
    if (append_nan(out, x)) return true;
    if (std::isinf(x)) {
        out += x < 0 ? "-inf" : "inf";
        return true;
    }
    if (form.type == 'd') {
        char buf[400];  // 1.8e308 has 309 digits
        auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 0);
        out.append(buf, res.ptr);
        return true;
    }
    // |x| = m * 2^k with a 53-bit m and k >= 11: m's digits, then k / 4 zeros.
    int e = 0;
    const auto m = static_cast<uint64_t>(std::ldexp(std::frexp(std::fabs(x), &e), 53));
    const int k = e - 53;
    if (x < 0) out += '-';
    append_hex(out, m << (k % 4), form.type == 'X', form.alternate);
    out.append(static_cast<size_t>(k / 4), '0');
    return true;
}

bool is_scalar_number(const Value& v) {
    return v.type >= ValueType::BOOLEAN && v.type <= ValueType::FLOAT64;
}

std::string render(const Value& v, const FieldFormat& form) {
    std::string text;
    if ((form.type == 'd' || form.type == 'x' || form.type == 'X') && append_float_beyond_int64(text, v, form))
        return text;
    switch (form.type) {
        case 'd': text = format_integer(value_to_int64(v)); break;
        case 'f':
            if (form.precision >= 0)
                append_fixed(text, value_to_double(v), form.precision);
            else
                append_general(text, value_to_double(v));
            break;
        case 'x':
        case 'X': append_hex(text, static_cast<uint64_t>(value_to_int64(v)), form.type == 'X', form.alternate); break;
        default:
            if (form.precision >= 0 && is_scalar_number(v))
                append_fixed(text, value_to_double(v), form.precision);
            else
                text = value_to_string(v);
    }
    return text;
}

void append_fill(std::string& out, size_t count, std::string_view fill) {
    if (fill.size() == 1) {
        out.append(count, fill[0]);
        return;
    }
    out.reserve(out.size() + count * fill.size());
    for (size_t k = 0; k < count; ++k) out += fill;
}

void append_padded(std::string& out, const std::string& text, const FieldFormat& form) {
    const size_t width = static_cast<size_t>(form.width);
    if (text.size() >= width) {
        out += text;
        return;
    }
    // One fill character for each byte the text falls short of the width.
    const size_t pad = width - text.size();
    const size_t before = form.align == '<' ? 0 : form.align == '^' ? pad / 2 : pad;
    append_fill(out, before, form.fill);
    out += text;
    append_fill(out, pad - before, form.fill);
}

}  // namespace

std::string format_fields(std::string_view format, const Value* values, size_t count) {
    std::string out;
    size_t next_auto = 0;
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c == '{' && i + 1 < format.size()) {
            if (format[i + 1] == '{') {
                out += '{';
                i += 2;
                continue;
            }
            const size_t close = format.find('}', i + 1);
            if (close == std::string_view::npos) {
                out += '{';
                ++i;
                continue;
            }
            const std::string_view field = format.substr(i + 1, close - i - 1);
            i = close + 1;

            const size_t colon = field.find(':');
            const std::string_view index_part = field.substr(0, colon);
            const std::string_view spec_text = colon == std::string_view::npos ? std::string_view() : field.substr(colon + 1);
            size_t index;
            if (!index_part.empty() && is_digit(index_part[0])) {
                int64_t k = 0;
                for (size_t j = 0; j < index_part.size() && is_digit(index_part[j]); ++j) {
                    k = k * 10 + (index_part[j] - '0');
                    if (k > kCountLimit) throw FieldIndexOutOfRange();
                }
                index = static_cast<size_t>(k);
            } else {
                index = next_auto++;
            }
            if (index >= count) {
                out += '?';
                continue;
            }
            if (spec_text.empty()) {
                append_display_text(out, values[index]);
                continue;
            }
            const FieldFormat form = parse_spec(spec_text);
            append_padded(out, render(values[index], form), form);
            continue;
        }
        if (c == '}' && i + 1 < format.size() && format[i + 1] == '}') {
            out += '}';
            i += 2;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace zvb
