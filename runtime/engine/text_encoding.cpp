// Text encodings: the encoding names, UTF-16 by hand, the single-byte code pages from
// code_page_tables.cpp and the double-byte pages through the platform's converter
// (platform/iconv_codec.h). Between UTF-8 and a code page the text passes through
// code points.
#include "engine/text_encoding.h"

#include <algorithm>
#include <stdexcept>

#include "engine/code_page_tables.h"
#include "platform/iconv_codec.h"

namespace zvb {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char kDefaultCharacter = '?';  // what a code page writes for a character it lacks

// Detection of UTF-16 in unnamed input looks at no more than this many leading bytes.
constexpr size_t kDetectionWindow = 128;

struct EncodingName {
    const char* name;  // normalised: no "-" or "_", ASCII letters small
    int32_t code;
};
constexpr EncodingName kEncodingNames[] = {
    {"utf8", kEncodingUtf8}, {"ascii", kEncodingUtf8}, {"usascii", kEncodingUtf8},
    {"cp1252", 1252}, {"windows1252", 1252}, {"1252", 1252}, {"iso88591", 1252}, {"latin1", 1252},
    {"cp850", 850}, {"ibm850", 850}, {"850", 850},
    {"cp437", 437}, {"ibm437", 437}, {"437", 437},
    {"cp1250", 1250}, {"windows1250", 1250}, {"1250", 1250},
    {"cp1251", 1251}, {"windows1251", 1251}, {"1251", 1251},
    {"cp936", 936}, {"gb2312", 936}, {"936", 936},
    {"cp932", 932}, {"shiftjis", 932}, {"932", 932},
    {"utf16", kEncodingUtf16Le}, {"utf16le", kEncodingUtf16Le}, {"ucs2", kEncodingUtf16Le},
    {"ucs2le", kEncodingUtf16Le}, {"unicode", kEncodingUtf16Le},
    {"utf16be", kEncodingUtf16Be}, {"ucs2be", kEncodingUtf16Be},
};

std::runtime_error encoding_error(const char* what, std::string_view name) {
    return std::runtime_error(what + std::string(name));
}

// Reads the character at `i` and moves past it. Lenient about what the sequence
// encodes (overlong forms, surrogates and values past U+10FFFF pass, so text that
// utf16_to_utf8 made from unpaired surrogates converts back unchanged), but not about
// its shape: a lead byte that is not followed by all its continuation bytes gives
// U+FFFD and only the bytes that belonged to it are consumed, so a character after a
// broken sequence is never swallowed.
char32_t next_code_point(std::string_view text, size_t& i) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length;
    char32_t cp;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {  // a stray continuation byte, or 0xF8 to 0xFF
        ++i;
        return kReplacementCharacter;
    }
    size_t k = 1;
    for (; k < length && i + k < text.size(); ++k) {
        unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) break;
        cp = (cp << 6) | (next & 0x3F);
    }
    i += k;
    return k == length ? cp : kReplacementCharacter;
}

std::u32string code_points_of(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) out.push_back(next_code_point(text, i));
    return out;
}

// Whether the leading units read in one byte order look like UTF-16 text: more than
// three quarters of the characters have a zero high byte (or are a surrogate pair, a
// character past U+FFFF), no other unit has a zero low byte (NUL included), and every
// surrogate has its partner (a high one last in the window may have it past it).
bool reads_as_utf16(std::string_view bytes, size_t units, bool big_endian) {
    auto unit_at = [&](size_t k) {
        const auto a = static_cast<unsigned char>(bytes[2 * k]), b = static_cast<unsigned char>(bytes[2 * k + 1]);
        return big_endian ? static_cast<unsigned>(a << 8 | b) : static_cast<unsigned>(b << 8 | a);
    };
    size_t characters = 0, narrow = 0;
    for (size_t k = 0; k < units; ++k, ++characters) {
        const unsigned u = unit_at(k);
        if (u >= 0xDC00 && u <= 0xDFFF) return false;  // a low surrogate alone
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 1 == units) break;
            const unsigned low = unit_at(++k);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            ++narrow;
            continue;
        }
        if ((u & 0xFF) == 0) return false;
        narrow += (u >> 8) == 0;
    }
    return characters > 0 && narrow > characters * 3 / 4;
}

// UTF-16 without a byte order mark, told by the leading units (reads_as_utf16): the
// UTF-16 code of the order they read in, or kEncodingUtf8 when they read in neither.
int32_t detect_utf16_order(std::string_view bytes) {
    const size_t units = std::min(bytes.size(), kDetectionWindow) / 2;
    const bool little = reads_as_utf16(bytes, units, false), big = reads_as_utf16(bytes, units, true);
    if (little != big) return little ? kEncodingUtf16Le : kEncodingUtf16Be;
    return kEncodingUtf8;
}

std::string decode_code_page(std::string_view bytes, int32_t code_page, std::string_view name) {
    std::string out;
    out.reserve(bytes.size());
    if (const SingleByteCodePage* page = single_byte_code_page(code_page)) {
        for (char c : bytes) {
            unsigned char b = static_cast<unsigned char>(c);
            if (b < 0x80)
                out.push_back(c);
            else
                append_utf8(out, page->upper[b - 0x80]);
        }
        return out;
    }
    std::u32string code_points;
    if (!code_page_to_code_points(code_page, bytes, code_points))
        throw encoding_error("decode failed for encoding: ", name);
    for (char32_t cp : code_points) append_utf8(out, cp);
    return out;
}

std::string encode_code_page(std::string_view text, int32_t code_page, std::string_view name) {
    std::string out;
    if (const SingleByteCodePage* page = single_byte_code_page(code_page)) {
        out.reserve(text.size());
        for (size_t i = 0; i < text.size();) {
            int byte = single_byte_for(*page, next_code_point(text, i));
            out.push_back(byte < 0 ? kDefaultCharacter : static_cast<char>(byte));
        }
        return out;
    }
    if (!code_points_to_code_page(code_page, code_points_of(text), kDefaultCharacter, out))
        throw encoding_error("encode failed for encoding: ", name);
    return out;
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp <= 0xFFFF) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

int32_t encoding_code_page(std::string_view name) {
    if (name.empty()) return kEncodingUtf8;
    std::string normalised;
    for (char c : name) {
        if (c == '-' || c == '_') continue;
        normalised.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    for (const EncodingName& entry : kEncodingNames)
        if (normalised == entry.name) return entry.code;
    return kEncodingUnknown;
}

std::string decode_text(std::string_view bytes, std::string_view encoding) {
    int32_t code = encoding_code_page(encoding);
    if (code == kEncodingUtf16Le || code == kEncodingUtf16Be)
        return utf16_to_utf8(bytes, code == kEncodingUtf16Be);
    if (code == kEncodingUnknown) throw encoding_error("unknown encoding: ", encoding);
    if (bytes.empty()) return {};
    if (code != kEncodingUtf8) return decode_code_page(bytes, code, encoding);

    // No code page: UTF-16 is recognised by its byte order mark, which utf16_to_utf8
    // reads and drops, or by its zero bytes; anything else is taken as UTF-8 unchecked.
    unsigned char b0 = static_cast<unsigned char>(bytes[0]);
    unsigned char b1 = bytes.size() >= 2 ? static_cast<unsigned char>(bytes[1]) : 0;
    if (b0 == 0xFF && b1 == 0xFE) return utf16_to_utf8(bytes, false);
    if (b0 == 0xFE && b1 == 0xFF) return utf16_to_utf8(bytes, true);
    if (bytes.size() >= 4) {
        int32_t order = detect_utf16_order(bytes);
        if (order != kEncodingUtf8) return utf16_to_utf8(bytes, order == kEncodingUtf16Be);
    }
    return std::string(bytes);
}

std::string encode_text(std::string_view text, std::string_view encoding) {
    int32_t code = encoding_code_page(encoding);
    if (code == kEncodingUtf16Le || code == kEncodingUtf16Be)
        return utf8_to_utf16(text, code == kEncodingUtf16Be);
    if (code == kEncodingUnknown) throw encoding_error("unknown encoding: ", encoding);
    if (code == kEncodingUtf8 || text.empty()) return std::string(text);
    return encode_code_page(text, code, encoding);
}

std::string utf16_to_utf8(std::string_view bytes, bool big_endian) {
    size_t i = 0;
    if (bytes.size() >= 2) {
        unsigned char b0 = static_cast<unsigned char>(bytes[0]);
        unsigned char b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFF && b1 == 0xFE) {
            big_endian = false;
            i = 2;
        } else if (b0 == 0xFE && b1 == 0xFF) {
            big_endian = true;
            i = 2;
        }
    }
    auto unit_at = [&](size_t at) -> char32_t {
        unsigned char lo = static_cast<unsigned char>(bytes[at + (big_endian ? 1 : 0)]);
        unsigned char hi = static_cast<unsigned char>(bytes[at + (big_endian ? 0 : 1)]);
        return static_cast<char32_t>(hi << 8 | lo);
    };
    std::string out;
    out.reserve(bytes.size() / 2);
    for (; i + 2 <= bytes.size(); i += 2) {
        char32_t cp = unit_at(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 4 <= bytes.size()) {
            char32_t low = unit_at(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        append_utf8(out, cp);  // an unpaired surrogate as its own three bytes
    }
    if (i < bytes.size()) append_utf8(out, kReplacementCharacter);  // an odd last byte
    return out;
}

std::string utf8_to_utf16(std::string_view text, bool big_endian) {
    std::string out;
    out.reserve(text.size() * 2);
    auto put_unit = [&](char32_t unit) {
        char hi = static_cast<char>((unit >> 8) & 0xFF), lo = static_cast<char>(unit & 0xFF);
        out.push_back(big_endian ? hi : lo);
        out.push_back(big_endian ? lo : hi);
    };
    for (size_t i = 0; i < text.size();) {
        char32_t cp = next_code_point(text, i);
        if (cp < 0x10000) {
            put_unit(cp);
        } else {
            put_unit(0xD800 + ((cp - 0x10000) >> 10));
            put_unit(0xDC00 + (cp & 0x3FF));
        }
    }
    return out;
}

}  // namespace zvb
