// String building and conversion builtins. All are applied element by element by the
// engine, so the bodies see no arrays at the top level. Arguments are read as text (a
// STRING's bytes, "" for anything else), as integers or as they are.
//
// Out-of-range policy of the family: a negative or impossibly large size raises
// std::length_error "string too long" (SPACE$ with a negative count; REPEAT$, LPAD$
// and RPAD$ past the largest possible string); every other out-of-range input gives
// an empty or zero result, and VAL and TONUM never fail.
#include "builtins/data/string_building.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace zvb {

namespace {

[[noreturn]] void too_long() { throw std::length_error("string too long"); }

// A size request in bytes, refused before any allocation when no string can hold it.
size_t checked_size(uint64_t n) {
    if (n > std::string().max_size()) too_long();
    return static_cast<size_t>(n);
}

bool is_space_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

// std::from_chars does the reading (locale-free); it takes neither a "+" sign nor the
// "0x" prefix, so those are handled here. A hexadecimal number needs a digit after
// the prefix (possibly after the point), else only the "0" in front of the "x" is read.
// A number starts with a digit or a point and a digit: from_chars would also read the
// words inf, infinity and nan, so that VAL("information") were infinite.
double number_at_start(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && is_space_byte(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    auto digit = [end](const char* c) { return c < end && *c >= '0' && *c <= '9'; };
    if (!digit(p) && !(p < end && *p == '.' && digit(p + 1))) return 0.0;

    double x = 0.0;
    std::from_chars_result res{p, std::errc::invalid_argument};
    bool hex_prefix = end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    const char* digits = p + 2;
    if (hex_prefix && digits < end &&
        (is_hex_digit(*digits) || (*digits == '.' && digits + 1 < end && is_hex_digit(digits[1])))) {
        res = std::from_chars(digits, end, x, std::chars_format::hex);
    } else {
        res = std::from_chars(p, end, x, std::chars_format::general);
    }
    // Overflow, underflow (results below the normal range) and no number at all read 0.
    if (res.ec != std::errc() || (x != 0.0 && std::fabs(x) < DBL_MIN)) return 0.0;
    return negative ? -x : x;
}

namespace {

// ---- Conversion -----------------------------------------------------------------

Value str_body(VM&, Args a) { return value_from_string(a.display(0)); }

Value val_body(VM&, Args a) { return value_from_double(number_at_start(a.str(0))); }

// A STRING is read as VAL reads it, any other value as a number.
Value tonum_body(VM&, Args a) {
    const Value& x = a[0];
    return value_from_double(x.is_string() ? number_at_start(value_text(x)) : value_to_double(x));
}

// One byte, the low 8 bits of the integer.
Value chr_body(VM&, Args a) {
    char byte = static_cast<char>(static_cast<uint64_t>(a.integer(0)) & 0xFF);
    return value_from_string(std::string_view(&byte, 1));
}

Value asc_body(VM&, Args a) {
    std::string_view s = a.str(0);
    return value_from_int64(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
}

// The 64-bit two's complement pattern in base 2^Bits, upper-case, no leading zeros.
template <unsigned Bits>
Value radix_body(VM&, Args a) {
    static const char kDigits[] = "0123456789ABCDEF";
    uint64_t n = static_cast<uint64_t>(a.integer(0));
    char buf[64];
    char* p = buf + sizeof buf;
    do {
        *--p = kDigits[n & ((1u << Bits) - 1)];
        n >>= Bits;
    } while (n != 0);
    return value_from_string(std::string_view(p, static_cast<size_t>(buf + sizeof buf - p)));
}

// ---- Building -------------------------------------------------------------------

Value space_body(VM&, Args a) {
    int64_t n = a.integer(0);
    if (n < 0) too_long();
    return value_from_string(std::string(checked_size(static_cast<uint64_t>(n)), ' '));
}

Value repeat_body(VM&, Args a) {
    std::string_view s = a.str(0);
    int64_t n = a.integer(1);
    if (n <= 0 || s.empty()) return value_from_string("");
    if (static_cast<uint64_t>(n) > std::string().max_size() / s.size()) too_long();
    std::string out;
    out.reserve(static_cast<size_t>(n) * s.size());
    for (int64_t i = 0; i < n; ++i) out.append(s);
    return value_from_string(std::move(out));
}

// Pads to width bytes with the fill repeated from its first byte and the last
// repetition cut; never shortens. An empty (or non-STRING) fill is a blank.
template <bool Left>
Value pad_body(VM&, Args a) {
    std::string_view s = a.str(0);
    int64_t width = a.integer(1);
    std::string_view fill = a.has(2) ? a.str(2) : " ";
    if (fill.empty()) fill = " ";
    if (width <= 0 || static_cast<uint64_t>(width) <= s.size()) return a[0].is_string() ? a[0] : value_from_string(s);
    size_t pad = checked_size(static_cast<uint64_t>(width)) - s.size();
    std::string out;
    out.reserve(pad + s.size());
    if (!Left) out.append(s);
    for (size_t i = 0; i < pad; ++i) out.push_back(fill[i % fill.size()]);
    if (Left) out.append(s);
    return value_from_string(std::move(out));
}

template <char... Bytes>
Value fixed_text_body(VM&, Args) {
    static const char kText[] = {Bytes...};
    return value_from_string(std::string_view(kText, sizeof...(Bytes)));
}

// ---- The table ------------------------------------------------------------------

constexpr BuiltinRow kRows[] = {
    {"STR", 1, 1, str_body},
    {"VAL", 1, 1, val_body},
    {"CHR", 1, 1, chr_body},
    {"ASC", 1, 1, asc_body},
    {"STR$", 1, 1, str_body},
    {"CHR$", 1, 1, chr_body},
    {"VBNEWLINE", 0, 0, fixed_text_body<'\r', '\n'>},
    {"VBCRLF", 0, 0, fixed_text_body<'\r', '\n'>},
    {"VBTAB", 0, 0, fixed_text_body<'\t'>},
    {"SPACE$", 1, 1, space_body},
    {"REPEAT$", 2, 2, repeat_body},
    {"LPAD$", 2, 3, pad_body<true>},
    {"RPAD$", 2, 3, pad_body<false>},
    {"HEX$", 1, 1, radix_body<4>},
    {"BIN$", 1, 1, radix_body<1>},
    {"OCT$", 1, 1, radix_body<3>},
    {"TONUM", 1, 1, tonum_body},
    {"TOSTR", 1, 1, str_body},
    {"CSTR", 1, 1, str_body},
};

}  // namespace

BuiltinFamily string_building_builtins() { return family_of(kRows); }

}  // namespace zvb
