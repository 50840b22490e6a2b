// Encoding names, the UTF-16 forms, detection of UTF-16 in unnamed input, and the
// error texts of decode_text and encode_text.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "encoding_test_support.h"
#include "engine/text_encoding.h"

namespace zvb {
namespace {

using namespace std::string_literals;
using test::utf8_of;

std::string error_of(void (*call)(const std::string&, const std::string&), const std::string& a,
                     const std::string& b) {
    try {
        call(a, b);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(EncodingNames, AsProgramsWriteThem) {
    struct Case {
        const char* name;
        int32_t code;
    } cases[] = {
        {"", kEncodingUtf8},
        {"UTF-8", kEncodingUtf8},
        {"utf_8", kEncodingUtf8},
        {"US-ASCII", kEncodingUtf8},
        {"Windows-1252", 1252},
        {"ISO-8859-1", 1252},
        {"Latin1", 1252},
        {"IBM850", 850},
        {"437", 437},
        {"windows-1250", 1250},
        {"CP1251", 1251},
        {"GB2312", 936},
        {"cp936", 936},
        {"Shift_JIS", 932},
        {"932", 932},
        {"UTF-16", kEncodingUtf16Le},
        {"Unicode", kEncodingUtf16Le},
        {"UCS-2LE", kEncodingUtf16Le},
        {"UCS-2BE", kEncodingUtf16Be},
        {"utf16be", kEncodingUtf16Be},
        {"utf 8", kEncodingUnknown},  // blanks are not dropped
        {"utf8.", kEncodingUnknown},
        {"-", kEncodingUnknown},  // normalises to nothing, which is not the empty name
        {"UTF-32", kEncodingUnknown},
        {"ＵTF-8", kEncodingUnknown},  // only ASCII capitals are folded
    };
    for (const Case& c : cases) EXPECT_EQ(encoding_code_page(c.name), c.code) << c.name;
}

TEST(EncodingErrors, UnknownNameIsReportedUnchangedBeforeInputIsLookedAt) {
    auto decode = [](const std::string& b, const std::string& e) { decode_text(b, e); };
    auto encode = [](const std::string& t, const std::string& e) { encode_text(t, e); };
    EXPECT_EQ(error_of(decode, "abc", "Klingon-8"), "unknown encoding: Klingon-8");
    EXPECT_EQ(error_of(decode, "", "utf 8"), "unknown encoding: utf 8");
    EXPECT_EQ(error_of(encode, "abc", "EBCDIC"), "unknown encoding: EBCDIC");
    EXPECT_EQ(error_of(encode, "", "-"), "unknown encoding: -");
}

TEST(EncodingUtf8, UnnamedAndUtf8NamesPassTextThrough) {
    const std::string odd = "\xEF\xBB\xBFok\xFF\xC3"s;  // BOM, then invalid bytes
    for (const char* name : {"", "utf8", "ASCII"}) {
        EXPECT_EQ(encode_text(odd, name), odd) << name;
        EXPECT_EQ(decode_text(odd, name), odd) << name;  // the UTF-8 BOM stays
    }
    EXPECT_EQ(decode_text("", ""), "");
    EXPECT_EQ(encode_text("", "cp1252"), "");
    EXPECT_EQ(decode_text("", "cp932"), "");
}

TEST(EncodingDetection, UnnamedInputThatLooksLikeUtf16) {
    struct Case {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"\xFF\xFE\x41\x00"s, "A"},                    // mark, little-endian
        {"\xFE\xFF\x00\x41\x00\x42"s, "AB"},           // mark, big-endian
        {"\xFF\xFE"s, ""},                             // a mark alone
        {"A\0B\0C\0D\0"s, "ABCD"},                     // 4 of 4 second bytes zero
        {"\0A\0B\0C\0D"s, "ABCD"},                     // big-endian by the mirror rule
        {"A\0B\0"s, "AB"},                             // 2 > 2 * 3 / 4
        {"A\0BC"s, "A\0BC"s},                          // 1 is not more than 1
        {"A\0\0B"s, "A\0\0B"s},                        // zeros in both places
        {"A\0B"s, "A\0B"s},                            // three bytes are never tested
        {"A\0B\0C"s, "AB\xEF\xBF\xBD"},                // an odd last byte is U+FFFD
        {"h\xC3\xA9llo w\xC3\xB6rld"s, "h\xC3\xA9llo w\xC3\xB6rld"s},
        // A character past U+FFFF is a surrogate pair, whose low half may hold a zero
        // byte in the other place: "Hi", U+1F600, "!" and U+1F600, U+1F601 alone.
        {"H\0i\0\x3D\xD8\0\xDE!\0"s, "Hi\xF0\x9F\x98\x80!"},
        {"\0H\0i\xD8\x3D\xDE\0\0!"s, "Hi\xF0\x9F\x98\x80!"},
        {"\x3D\xD8\0\xDE\x3D\xD8\x01\xDE"s, "\xF0\x9F\x98\x80\xF0\x9F\x98\x81"},
        // Not UTF-16: a low surrogate alone, a high one with no partner, and UTF-8 whose
        // lead bytes read as surrogates (Arabic) or whose units hold NUL.
        {"A\0B\0\0\xDE" "C\0"s, "A\0B\0\0\xDE" "C\0"s},
        {"A\0\x3D\xD8" "C\0D\0"s, "A\0\x3D\xD8" "C\0D\0"s},
        {"\xD8\xA7\xD9\x84\xD8\xB9"s, "\xD8\xA7\xD9\x84\xD8\xB9"s},
        {"\x01\0\0\0\x02\0\0\0"s, "\x01\0\0\0\x02\0\0\0"s},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_text(c.bytes, ""), c.expected);

    // Only the first 128 bytes are looked at: ASCII after 64 UTF-16 units is not counted.
    std::string long_le;
    for (int i = 0; i < 64; ++i) long_le += "x\0"s;
    long_le += "tail";
    EXPECT_EQ(decode_text(long_le, "").substr(0, 3), "xxx");
    std::string late_le = std::string(128, 'x') + "A\0B\0"s;
    EXPECT_EQ(decode_text(late_le, ""), late_le);
}

TEST(EncodingDetection, NamedEncodingWinsOverTheZeroBytesButNotOverAMark) {
    EXPECT_EQ(decode_text("A\0B\0C\0D\0"s, "latin1"), "A\0B\0C\0D\0"s);
    EXPECT_EQ(decode_text("\xFF\xFE\x41\x00"s, "utf16be"), "A");  // the mark wins
    EXPECT_EQ(decode_text("\x00\x41"s, "UTF-16BE"), "A");
    EXPECT_EQ(decode_text("\x41\x00"s, "UTF-16"), "A");
}

TEST(Utf16, DecodesSurrogatePairsAndKeepsLoneSurrogates) {
    struct Case {
        std::string bytes;
        bool big_endian;
        std::string expected;
    } cases[] = {
        {"\x3D\xD8\x00\xDE"s, false, "\xF0\x9F\x98\x80"},           // U+1F600 as a pair
        {"\xD8\x3D\xDE\x00"s, true, "\xF0\x9F\x98\x80"},
        {"\xFF\xDB\xFF\xDF"s, false, "\xF4\x8F\xBF\xBF"},           // U+10FFFF
        {"\x41\x00\x00\xDC"s, false, "A\xED\xB0\x80"},              // lone low surrogate
        {"\x3D\xD8\x41\x00"s, false, "\xED\xA0\xBD" "A"},           // high, then no low
        {"\x41\x00\x3D\xD8"s, false, "A\xED\xA0\xBD"},              // high at the end
        {"\x3D\xD8\x3D\xD8\x00\xDE"s, false, "\xED\xA0\xBD\xF0\x9F\x98\x80"},
        {"\xAC\x20\x7F\x00\x80\x00\xFF\x07\x00\x08"s, false,
         "\xE2\x82\xAC\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"},           // each length's edges
        {"\x41\x00\x42"s, false, "A\xEF\xBF\xBD"},                  // an odd last byte: U+FFFD
        {"\x41"s, false, "\xEF\xBF\xBD"},
        {"\xFE\xFF\x00\x41"s, false, "A"},                          // the mark decides
    };
    for (const Case& c : cases) EXPECT_EQ(utf16_to_utf8(c.bytes, c.big_endian), c.expected);
}

TEST(Utf16, EncodesBothOrdersWithoutAMark) {
    EXPECT_EQ(encode_text("\xE2\x82\xAC", "utf16"), "\xAC\x20");
    EXPECT_EQ(encode_text("A\xF0\x9F\x98\x80", "UTF-16LE"), "A\0\x3D\xD8\x00\xDE"s);
    EXPECT_EQ(encode_text("A\xF0\x9F\x98\x80", "UTF-16BE"), "\0A\xD8\x3D\xDE\x00"s);
    EXPECT_EQ(utf8_to_utf16("\xF4\x8F\xBF\xBF", true), "\xDB\xFF\xDF\xFF");
    EXPECT_EQ(utf8_to_utf16("", false), "");
}

TEST(Utf16, MalformedUtf8GivesReplacementAndKeepsWhatFollows) {
    const std::string fffd_le = "\xFD\xFF";
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"\xFF", fffd_le},
        {"\x80" "A", fffd_le + "A\0"s},                   // stray continuation byte
        {"\xF8\x88\x80\x80\x80", fffd_le + fffd_le + fffd_le + fffd_le + fffd_le},
        {"\xC3" "A", fffd_le + "A\0"s},                   // the A is not swallowed
        {"\xE4\xB8" "A", fffd_le + "A\0"s},               // one U+FFFD for the cut sequence
        {"\xE4\xB8", fffd_le},                            // cut off by the end
        {"x\xF0\x9F\x98", "x\0"s + fffd_le},
        {"\xC3\xA9\xC3", "\xE9\0"s + fffd_le},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_to_utf16(c.text, false), c.expected);
}

TEST(Utf16, RoundTripsEveryCodePointAndLoneSurrogates) {
    std::string text;
    size_t units = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x10000 ? 1 : 0x3F)) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        text += utf8_of(cp);
        units += cp < 0x10000 ? 1 : 2;
    }
    for (bool be : {false, true}) {
        std::string utf16 = utf8_to_utf16(text, be);
        EXPECT_EQ(utf16.size(), 2 * units);
        EXPECT_EQ(utf16_to_utf8(utf16, be), text);
    }

    // A lone surrogate comes back as the same UTF-16 unit.
    const std::string lone = "\x00\xDC\x41\x00\x3D\xD8"s;
    EXPECT_EQ(utf8_to_utf16(utf16_to_utf8(lone, false), false), lone);
}

}  // namespace
}  // namespace zvb
