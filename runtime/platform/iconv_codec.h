// The operating system's conversion of the double-byte code pages (936, Simplified
// Chinese GBK; 932, Japanese Shift-JIS as Windows defines it) to and from Unicode
// code points, through the C library's iconv.
//
// Both functions are pure and may run on any thread (each call opens its own
// converter). They return false, leaving `out` unspecified, only when the C library
// has no converter for the page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zvb {

// Decodes `bytes` in the code page. A byte that begins no valid character of the page
// (a stray trail byte, a lead byte with a bad or missing trail) becomes U+FFFD and
// decoding goes on at the next byte, so the characters after it are kept.
bool code_page_to_code_points(int32_t code_page, std::string_view bytes, std::u32string& out);

// Encodes the code points in the code page. A code point that the page lacks (or that
// is no character at all, such as a lone surrogate) becomes the one byte `substitute`.
bool code_points_to_code_page(int32_t code_page, std::u32string_view text, char substitute,
                              std::string& out);

}  // namespace zvb
