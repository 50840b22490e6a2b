// Conversion of number literal texts, shared by the lexer and the parser.
//
// The failures are standard exceptions with fixed texts that programs and hosts see
// ("stoll argument out of range" and the like), the same on every platform and in
// every C library locale.
#pragma once

#include <cstdint>
#include <string_view>

namespace zvb {

// Digits of the given base (2 or 16, either case) as an unsigned 64-bit number.
// Throws std::out_of_range("stoull argument out of range") beyond 64 bits.
uint64_t parse_unsigned_digits(std::string_view digits, int base);

// Decimal digits as a signed 64-bit number. Throws std::out_of_range("stoll argument
// out of range") above 9223372036854775807, std::invalid_argument without digits.
int64_t parse_int64_literal(std::string_view digits);

// The longest valid prefix of a FLOAT_LIT text ("1.5", ".5", "2e", "1E+3") as a double,
// always with "." as the decimal point, whatever locale SETLOCALE installed. Throws
// std::out_of_range("stod argument out of range") when the value overflows a double
// or underflows to zero.
double parse_double_literal(std::string_view text);

}  // namespace zvb
