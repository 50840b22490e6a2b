// The code pages: every byte of the single-byte pages checked against glibc's iconv
// and round-tripped, the double-byte pages through the platform's converter, and what
// happens to characters a page lacks and to bytes it cannot map.
#include <gtest/gtest.h>

#include <string>

#include "encoding_test_support.h"
#include "engine/text_encoding.h"

namespace zvb {
namespace {

using namespace std::string_literals;
using test::Reference;
using test::utf8_of;

struct SingleBytePage {
    const char* name;        // as a program names it
    const char* glibc_name;  // the same page in glibc
};
const SingleBytePage kSingleBytePages[] = {
    {"cp1252", "CP1252"}, {"cp850", "CP850"},   {"cp437", "CP437"},
    {"cp1250", "CP1250"}, {"cp1251", "CP1251"},
};

std::string all_bytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

size_t character_count(const std::string& utf8) {
    size_t count = 0;
    for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

TEST(SingleByteCodePages, EveryByteDecodesAsGlibcDoesAndRoundTrips) {
    for (const SingleBytePage& page : kSingleBytePages) {
        SCOPED_TRACE(page.name);
        Reference reference("UTF-8", page.glibc_name);
        ASSERT_TRUE(reference.ok());
        for (int b = 0; b < 256; ++b) {
            std::string byte(1, static_cast<char>(b)), expected;
            // glibc rejects the bytes a page leaves unassigned; they decode to the C1
            // control of the same value.
            if (!reference.convert(byte, expected)) {
                EXPECT_TRUE(b >= 0x80 && b < 0xA0) << b;
                expected = utf8_of(static_cast<char32_t>(b));
            }
            EXPECT_EQ(decode_text(byte, page.name), expected) << "byte " << b;
        }
        const std::string bytes = all_bytes();
        EXPECT_EQ(encode_text(decode_text(bytes, page.name), page.name), bytes);
    }
}

TEST(SingleByteCodePages, EveryCharacterEncodesAsGlibcDoesOrBecomesQuestionMark) {
    for (const SingleBytePage& page : kSingleBytePages) {
        SCOPED_TRACE(page.name);
        Reference reference(page.glibc_name, "UTF-8");
        ASSERT_TRUE(reference.ok());
        for (char32_t cp = 0; cp < 0x10000; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF) continue;
            std::string text = utf8_of(cp), expected;
            if (!reference.convert(text, expected)) {
                // Only the C1 controls that stand for unassigned bytes are not in glibc.
                std::string byte(1, static_cast<char>(cp));
                expected = cp >= 0x80 && cp < 0xA0 && decode_text(byte, page.name) == text ? byte : "?";
            }
            ASSERT_EQ(encode_text(text, page.name), expected) << "U+" << std::hex << cp;
        }
    }
}

TEST(SingleByteCodePages, Latin1IsServedByCodePage1252) {
    EXPECT_EQ(decode_text("\x80\xE9\xFF"s, "ISO-8859-1"), "\xE2\x82\xAC\xC3\xA9\xC3\xBF");
    EXPECT_EQ(encode_text("\xE2\x82\xAC\xC3\xA9", "latin1"), "\x80\xE9");
}

TEST(CodePages, CharactersThePageLacksBecomeOneQuestionMarkEach) {
    struct Case {
        const char* encoding;
        std::string text;
        std::string expected;
    } cases[] = {
        {"cp437", "\xE2\x82\xAC", "?"},                                   // euro sign
        {"cp1252", "a\xE6\x97\xA5\xE6\x9C\xAC" "b", "a??b"},             // two CJK characters
        {"cp850", "\xF0\x9F\x98\x80", "?"},                               // outside the BMP
        {"cp1251", "\xC3\xA9\xD0\x96", "?\xC6"},                         // e acute, Cyrillic Zhe
        {"cp1250", "\xFF" "A", "?A"},                                     // invalid byte
        {"cp1252", "\xC3" "A", "?A"},                                     // broken sequence
        {"cp1252", "\xED\xA0\x80", "?"},                                  // lone surrogate
        {"cp932", "\xC3\xA9\xD7\xA7", "??"},                              // e acute, Hebrew
        {"cp932", "\xF0\x9F\x98\x80" "x", "?x"},
        {"cp936", "\xD7\xA7\xFF\xED\xA0\x80" "z", "???z"},
    };
    for (const Case& c : cases) EXPECT_EQ(encode_text(c.text, c.encoding), c.expected) << c.encoding;
}

TEST(DoubleByteCodePages, KnownCharactersAndSingleBytes) {
    struct Case {
        const char* encoding;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"cp932", "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},               // 日本
        {"Shift_JIS", "\xB1\xDF", "\xEF\xBD\xB1\xEF\xBE\x9F"},                  // half-width kana
        {"cp932", "\\~", "\\~"},                                                  // not yen, not overline
        {"cp936", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},               // 中文
        {"GB2312", "\x80", "\xE2\x82\xAC"},                                      // euro, one byte
        {"936", "a\xA1\xA4" "b", "a\xC2\xB7" "b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_text(c.bytes, c.encoding), c.text) << c.encoding;
        EXPECT_EQ(encode_text(c.text, c.encoding), c.bytes) << c.encoding;
    }

    // The single bytes 0xA1 to 0xDF of code page 932 are the half-width katakana.
    std::string kana_bytes = all_bytes().substr(0xA1, 0xDF - 0xA1 + 1), kana_text;
    for (char32_t cp = 0xFF61; cp <= 0xFF9F; ++cp) kana_text += utf8_of(cp);
    EXPECT_EQ(decode_text(kana_bytes, "cp932"), kana_text);
    EXPECT_EQ(encode_text(kana_text, "cp932"), kana_bytes);
}

TEST(DoubleByteCodePages, EveryCharacterOfThePageRoundTrips) {
    for (const char* encoding : {"cp932", "cp936"}) {
        SCOPED_TRACE(encoding);
        // Every lead and trail byte pair, decoded as one long text (far more than the
        // converter's buffer), keeping the pairs that are one character of the page.
        std::string text;
        size_t characters = 0;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
                std::string one = decode_text(pair, encoding);
                if (one == "\xEF\xBF\xBD" || one.size() < 2 || character_count(one) != 1) continue;
                text += one;
                ++characters;
            }
        }
        EXPECT_GT(characters, 7000u);
        std::string bytes = encode_text(text, encoding);
        EXPECT_EQ(bytes.size(), 2 * characters);
        EXPECT_EQ(bytes.find('?'), std::string::npos);
        EXPECT_EQ(decode_text(bytes, encoding), text);
    }
}

TEST(DoubleByteCodePages, BytesThePageCannotMapBecomeReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* encoding;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"cp932", "\x82", fffd},                       // lead byte cut off by the end
        {"cp932", "A\x82 B", "A" + fffd + " B"},       // bad trail: the blank is kept
        {"cp932", "\x80\x93\xFA", fffd + "\xE6\x97\xA5"},
        {"cp936", "\xFF" "a", fffd + "a"},
        {"cp936", "\xD6\xD0\xD6", "\xE4\xB8\xAD" + fffd},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_text(c.bytes, c.encoding), c.text) << c.encoding;
}

}  // namespace
}  // namespace zvb
