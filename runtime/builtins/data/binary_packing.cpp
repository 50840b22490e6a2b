// PACK$ and UNPACK: numbers to binary records and back, by a format of one character
// per value (b 1, s 2, i 4, l 8 bytes of integer; f 4, d 8 bytes of IEEE float;
// letters in either case), "<" and ">" switching the byte order (little-endian at
// the start), blanks and tabs ignored. No repeat counts, padding or strings.
//
// UNPACK reads b, s and i unsigned and only l signed. Past the end of the data a
// value gets zero bytes where nothing was left to read. An unknown format character,
// and a value character in PACK$ without a value, raise a plain runtime error.
#include "builtins/data/binary_packing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace zvb {

namespace {

// The size in bytes of a value character, 0 for any other character.
size_t value_size(char c) {
    switch (c) {
        case 'b': case 'B': return 1;
        case 's': case 'S': return 2;
        case 'i': case 'I': case 'f': case 'F': return 4;
        case 'l': case 'L': case 'd': case 'D': return 8;
        default: return 0;
    }
}

[[noreturn]] void unknown_char(const char* builtin, char c) {
    throw std::runtime_error(std::string(builtin) + ": unknown format char '" + c + "'");
}

// A double rounded to single precision, with values beyond the single range going to
// infinity as the conversion of the hardware does (the language leaves it undefined).
float to_single(double x) {
    // Halfway between FLT_MAX and 2^128: from here on rounding gives infinity.
    constexpr double kOverflow = 3.4028235677973366e38;
    if (std::isfinite(x) && std::fabs(x) > FLT_MAX)
        return static_cast<float>(std::copysign(std::fabs(x) >= kOverflow ? HUGE_VAL : FLT_MAX, x));
    return static_cast<float>(x);
}

// The value's bits for a value character, in the low `size` bytes.
uint64_t value_bits(char c, const Value& v) {
    if (c == 'f' || c == 'F') {
        const float f = to_single(value_to_double(v));
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        return bits;
    }
    if (c == 'd' || c == 'D') {
        const double d = value_to_double(v);
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        return bits;
    }
    return static_cast<uint64_t>(value_to_int64(v));
}

// Walks a format: blanks and tabs skipped, "<" and ">" switching the order, and for
// each value character on_value(character, size, big_endian); any other character
// raises the unknown-character error under the builtin's name.
template <class OnValue>
void walk_format(std::string_view format, const char* builtin, OnValue on_value) {
    bool big_endian = false;
    for (const char c : format) {
        if (c == ' ' || c == '\t') continue;
        if (c == '<' || c == '>') {
            big_endian = c == '>';
            continue;
        }
        const size_t size = value_size(c);
        if (size == 0) unknown_char(builtin, c);
        on_value(c, size, big_endian);
    }
}

// The bit position of the k-th byte of a value of `size` bytes in the given order.
size_t byte_shift(size_t k, size_t size, bool big_endian) { return 8 * (big_endian ? size - 1 - k : k); }

Value pack_body(VM&, Args a) {
    const std::string_view format = a.str(0);
    std::string out;
    size_t next = 1;
    walk_format(format, "PACK$", [&](char c, size_t size, bool big_endian) {
        if (!a.has(next)) throw std::runtime_error("PACK$: not enough values for format");
        const uint64_t bits = value_bits(c, a[next++]);
        for (size_t k = 0; k < size; ++k) out += static_cast<char>((bits >> byte_shift(k, size, big_endian)) & 0xFF);
    });
    return value_from_string(std::move(out));
}

Value unpack_body(VM&, Args a) {
    const std::string_view format = a.str(0);
    const std::string_view data = a.str(1);
    std::vector<Value> out;
    size_t pos = 0;
    walk_format(format, "UNPACK", [&](char c, size_t size, bool big_endian) {
        const size_t take = std::min(size, data.size() - pos);
        uint64_t bits = 0;
        for (size_t k = 0; k < take; ++k)
            bits |= static_cast<uint64_t>(static_cast<uint8_t>(data[pos + k])) << byte_shift(k, size, big_endian);
        pos += take;
        if (c == 'f' || c == 'F') {
            const uint32_t low = static_cast<uint32_t>(bits);
            float f;
            std::memcpy(&f, &low, sizeof f);
            out.push_back(value_from_double(f));
        } else if (c == 'd' || c == 'D') {
            double d;
            std::memcpy(&d, &bits, sizeof d);
            out.push_back(value_from_double(d));
        } else {
            out.push_back(value_from_int64(static_cast<int64_t>(bits)));  // unsigned below 8 bytes
        }
    });
    return value_new_array(std::move(out));
}

constexpr BuiltinRow kRows[] = {
    {"PACK$", 1, kAnyCount, pack_body},
    {"UNPACK", 2, 2, unpack_body},
};

}  // namespace

BuiltinFamily binary_packing_builtins() { return family_of(kRows); }

}  // namespace zvb
