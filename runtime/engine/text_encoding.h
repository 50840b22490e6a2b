// Conversion between the runtime's text (byte strings taken as UTF-8) and the
// encodings a program can name for a text file: UTF-8, UTF-16 of either byte order,
// and the code pages 1252 (also serving Latin-1), 850, 437, 1250, 1251, 936 and 932.
//
// All routines are pure and may run on any thread. decode_text and encode_text fail
// with std::runtime_error (not zvError); a builtin's call site turns that into error
// 99 with its name in front.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zvb {

// Codes of encoding_code_page besides the positive code page numbers.
constexpr int32_t kEncodingUtf8 = 0;  // also ASCII and the empty name
constexpr int32_t kEncodingUnknown = -1;
constexpr int32_t kEncodingUtf16Le = -2;
constexpr int32_t kEncodingUtf16Be = -3;

// The code of an encoding name, ignoring "-", "_" and the case of ASCII letters
// ("UTF-8", "Shift_JIS", "ISO-8859-1" are known; "utf 8" is not).
int32_t encoding_code_page(std::string_view name);

// Bytes in the named encoding to UTF-8. With a UTF-8 name (or none) UTF-16 is still
// recognised by its byte order mark or by its zero bytes, and anything else is
// returned unchanged. Bytes a code page cannot map become U+FFFD.
// Throws "unknown encoding: " + name, or "decode failed for encoding: " + name when
// the system cannot convert the page.
std::string decode_text(std::string_view bytes, std::string_view encoding);

// UTF-8 text to bytes in the named encoding, without a byte order mark; a character
// that a code page lacks becomes "?". Throws "unknown encoding: " + name, or
// "encode failed for encoding: " + name when the system cannot convert the page.
std::string encode_text(std::string_view text, std::string_view encoding);

// The UTF-8 bytes of one code point (any value up to U+10FFFF, surrogates included).
void append_utf8(std::string& out, char32_t cp);

// UTF-16 bytes to UTF-8; a leading byte order mark overrides `big_endian` and is
// dropped. A surrogate without its partner comes out as its own three-byte sequence
// and an odd last byte as U+FFFD. Never fails.
std::string utf16_to_utf8(std::string_view bytes, bool big_endian);

// UTF-8 text to UTF-16 bytes without a byte order mark; a malformed sequence gives
// U+FFFD. Never fails.
std::string utf8_to_utf16(std::string_view text, bool big_endian);

}  // namespace zvb
