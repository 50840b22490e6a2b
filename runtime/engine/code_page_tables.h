// The single-byte code pages that text files may be read and written in: for each
// page, the Unicode code point of every byte from 0x80 to 0xFF. Bytes below 0x80 are
// ASCII in every one of these pages, so only the upper halves are stored.
#pragma once

#include <cstdint>

namespace zvb {

struct SingleByteCodePage {
    int32_t code_page;   // the Windows code page number
    char16_t upper[128]; // code point of byte 0x80 + i
};

// The table of a single-byte code page (437, 850, 1250, 1251, 1252), or nullptr for
// any other number.
const SingleByteCodePage* single_byte_code_page(int32_t code_page);

// The byte of the page that stands for the code point, or -1 when the page lacks it.
int single_byte_for(const SingleByteCodePage& page, char32_t code_point);

}  // namespace zvb
