// Conversion of number literal texts (see literals.h).
#include "frontend/literals.h"

#include <charconv>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace zvb {

namespace {

// Any character that is not a hexadecimal digit gets 99. That is at least every base, so the
// caller's `d >= base` test rejects it along with digits too large for the base (for example '2'
// in base 2).
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

}  // namespace

uint64_t parse_unsigned_digits(std::string_view digits, int base) {
    if (digits.empty()) throw std::invalid_argument("invalid stoull argument");
    uint64_t value = 0;
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    for (char c : digits) {
        int d = digit_value(c);
        if (d >= base) throw std::invalid_argument("invalid stoull argument");
        // This tests for overflow before multiplying: value * base + d fits in 64 bits exactly
        // when value <= (max - d) / base, using floor division. In base 16, the seventeenth digit
        // always fails, because value is then already at least 2^60.
        if (value > (max - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
            throw std::out_of_range("stoull argument out of range");
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    return value;
}

int64_t parse_int64_literal(std::string_view digits) {
    if (digits.empty()) throw std::invalid_argument("invalid stoll argument");
    int64_t value = 0;
    const int64_t max = std::numeric_limits<int64_t>::max();
    for (char c : digits) {
        // Only the digits 0-9 are accepted, and a sign is refused. A negative literal is negated
        // by its caller, as ENUM does.
        if (c < '0' || c > '9') throw std::invalid_argument("invalid stoll argument");
        int d = c - '0';
        if (value > (max - d) / 10) throw std::out_of_range("stoll argument out of range");
        value = value * 10 + d;
    }
    return value;
}

double parse_double_literal(std::string_view text) {
    double value = 0.0;
    // std::from_chars ignores the C locale and uses the general format. It stops at the first
    // character that cannot continue a number, and that stopping point is not checked, so trailing
    // text such as the "e" of "2e" is dropped.
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) throw std::out_of_range("stod argument out of range");
    if (result.ec != std::errc()) throw std::invalid_argument("invalid stod argument");
    return value;
}

}  // namespace zvb
