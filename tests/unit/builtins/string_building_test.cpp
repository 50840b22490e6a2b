// String building and conversion builtins: display texts, VAL's locale-free reading,
// single bytes, radix digits and padding (to text and back), and the size failures.
#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "builtin_harness.h"
#include "builtins/data/string_building.h"

namespace zvb {
namespace {

using namespace zvb::test;

// Calls the named builtin from the string-building table with the arguments moved in, so each
// check below reads as one call and gets back the raw Value rather than its display text.
Value build(const std::string& name, std::vector<Value> args) {
    return call(string_building_builtins(), name, std::move(args));
}

// Gives the message of the std::length_error the named builtin throws, for the sizes no string can
// reach, which fail by exception instead of as a #23 error text.
std::string length_error_of(const std::string& name, std::vector<Value> args) {
    return failure_of<std::length_error>(string_building_builtins(), name, std::move(args));
}

// kMax64 serves as a count or width no string could reach; for example, kMax64 / 2 + 1 is 2^62,
// and two bytes repeated 2^62 times is 2^63 bytes, one more than int64 can hold.
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

// Each of the four names must give the same display text: an integral float prints with no decimal
// point (2.0 gives "2"), booleans and NONE print as words, and an array is converted element by
// element into an array of texts.
TEST(StringBuilding, StrGivesTheDisplayTextUnderEveryName) {
    for (const char* name : {"STR", "STR$", "TOSTR", "CSTR"}) {
        SCOPED_TRACE(name);
        check_cases(string_building_builtins(), {
            {name, {F(2.0)}, "STRING:2"},
            {name, {F(2.5)}, "STRING:2.5"},
            {name, {B(true)}, "STRING:TRUE"},
            {name, {S("x")}, "STRING:x"},
            {name, {I(-7)}, "STRING:-7"},
            {name, {value_none()}, "STRING:NONE"},
            {name, {A({I(1), S("a")})}, "ARRAY:[1, a]"},  // element-wise
        });
    }
    // An empty argument list fails as error #23 with the name as it was called, so each alias
    // reports itself.
    EXPECT_EQ(error_of(string_building_builtins(), "STR", {}), "#23 STR: expected at least 1 argument(s), got 0");
    EXPECT_EQ(error_of(string_building_builtins(), "STR$", {}), "#23 STR$: expected at least 1 argument(s), got 0");
    EXPECT_EQ(error_of(string_building_builtins(), "TOSTR", {}), "#23 TOSTR: expected at least 1 argument(s), got 0");
}

// VAL reads the longest number at the start of the text and always gives FLOAT64, asserted below.
// It accepts a hex prefix and hex floats ("0x1.8p1" is 1.5 times 2, so 3). Overflow and underflow
// give 0 ("1e999", "1e-310"), while the smallest normal double is kept. Only ASCII blanks are
// skipped, so "\xA0" gives 0. A dangling exponent or comma ends the number ("1e" gives 1, "1,5"
// gives 1).
TEST(StringBuilding, ValReadsTheLongestNumberAtTheStart) {
    struct ValCase {
        const char* text;
        double expected;
    };
    const ValCase cases[] = {
        {"12abc", 12.0},     {"  -3.5e2", -350.0}, {"abc", 0.0},       {"", 0.0},
        {"0x1A", 26.0},      {"0X1a", 26.0},       {"-0x10", -16.0},   {"0x1.8p1", 3.0},
        {"0x", 0.0},         {"0xg", 0.0},         {"0x.8", 0.5},      {"1e999", 0.0},
        {"-1e999", 0.0},     {"1e-400", 0.0},      {"1e-310", 0.0},    {"2.2250738585072014e-308", 2.2250738585072014e-308},
        {"+5", 5.0},         {"--5", 0.0},         {"+-5", 0.0},       {"- 5", 0.0},
        {".5", 0.5},         {"5.", 5.0},          {".", 0.0},         {"1e", 1.0},
        {"1e+", 1.0},        {"1.5e3x", 1500.0},   {"1,5", 1.0},       {"\t\n\v\f\r 7", 7.0},
        {"\xA0" "7", 0.0},   {"007", 7.0},         {"1_000", 1.0},
        // Words are no numbers, also those the C library reads as infinity or NaN.
        {"inf", 0.0},        {"-Infinity!", 0.0},  {"NaN", 0.0},       {"information", 0.0},
        {"nancy", 0.0},      {" +inf", 0.0},       {".e5", 0.0},       {"-.5", -0.5},
    };
    // SCOPED_TRACE names the failing text, and ASSERT_EQ on the type ends the case before .d is
    // read from a value that is not a float.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Value v = build("VAL", {S(c.text)});
        ASSERT_EQ(v.type, ValueType::FLOAT64);
        EXPECT_EQ(v.d, c.expected);
    }
    // "-0" must give negative zero, which EXPECT_EQ against 0.0 cannot tell from positive zero, so
    // the sign bit is checked.
    EXPECT_TRUE(std::signbit(build("VAL", {S("-0")}).d));
    // A non-string argument is not read as its number: VAL of 7 is 0, unlike TONUM below.
    EXPECT_EQ(build("VAL", {I(7)}).d, 0.0);
    EXPECT_EQ(show(build("VAL", {A({S("1"), S("x")})})), "ARRAY:[1, 0]");
}

// TONUM reads strings with VAL's rules, including hex and the refusal of words such as "info". It
// converts booleans and integers to their numbers (TRUE gives 1), and gives 0 for a map.
TEST(StringBuilding, TonumReadsStringsAsValAndOtherValuesAsNumbers) {
    check_cases(string_building_builtins(), {
        {"TONUM", {S("4.5")}, "FLOAT64:4.5"},
        {"TONUM", {S("0x10")}, "FLOAT64:16"},
        {"TONUM", {B(true)}, "FLOAT64:1"},
        {"TONUM", {I(7)}, "FLOAT64:7"},
        {"TONUM", {S("x")}, "FLOAT64:0"},
        {"TONUM", {S("info")}, "FLOAT64:0"},
        {"TONUM", {M({})}, "FLOAT64:0"},
    });
    // The check is on sub_flag rather than the number: converting a date must yield a float whose
    // sub_flag is 0.
    EXPECT_EQ(build("TONUM", {value_from_date(60.0)}).sub_flag, 0);
}

// Sets a process-wide locale whose decimal separator is a comma, then checks that VAL still reads
// "." as the decimal point and stops at ",", and that STR still prints ".".
TEST(StringBuilding, NumbersReadAndPrintTheSameWhateverTheLocale) {
    // The same locale is spelled differently across systems, so several names are tried; the first
    // one setlocale accepts is used.
    const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
    const char* chosen = nullptr;
    for (const char* l : locales)
        if (std::setlocale(LC_ALL, l)) {
            chosen = l;
            break;
        }
    // GTEST_SKIP returns from the test, and since every setlocale call failed, the global locale
    // is unchanged.
    if (!chosen) GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(build("VAL", {S("1.5")}).d, 1.5);
    EXPECT_EQ(build("VAL", {S("1,5")}).d, 1.0);
    EXPECT_EQ(show(build("STR", {F(1234.5)})), "STRING:1234.5");
    // The locale is global to the process, so it must go back to "C" or later tests would run
    // under it; the EXPECTs above are non-fatal, so this line is reached even when they fail.
    std::setlocale(LC_ALL, "C");
}

// CHR truncates floats (65.9 gives 65) and keeps only the low byte (321 gives 65, and -1 gives
// 0xFF); a string argument gives a NUL byte. ASC gives the first byte as unsigned (195 for the
// lead byte of "é"), and 0 for an empty or non-string argument.
TEST(StringBuilding, ChrMakesOneByteAndAscReadsTheFirst) {
    check_cases(string_building_builtins(), {
        {"CHR", {I(65)}, "STRING:A"},
        {"CHR$", {F(65.9)}, "STRING:A"},
        {"CHR", {I(256 + 65)}, "STRING:A"},
        {"CHR", {I(233)}, "STRING:\xE9"},
        {"CHR", {I(-1)}, "STRING:\xFF"},
        {"CHR", {S("65")}, std::string("STRING:") + '\0'},
        {"ASC", {S("A")}, "INT64:65"},
        {"ASC", {S("")}, "INT64:0"},
        {"ASC", {I(65)}, "INT64:0"},
        {"ASC", {S("\xC3\xA9")}, "INT64:195"},
        {"ASC", {S("\xFF")}, "INT64:255"},
    });
    // CHR(0) must be a one-byte string, so it is compared with a length-1 string_view; a plain
    // "\0" literal would compare as empty.
    Value nul = build("CHR", {I(0)});
    EXPECT_EQ(value_text(nul), std::string_view("\0", 1));
    EXPECT_EQ(error_of(string_building_builtins(), "CHR$", {}), "#23 CHR$: expected at least 1 argument(s), got 0");
}

// The digits are those of the 64-bit two's-complement pattern read as unsigned: -1 gives 16 F's,
// 64 ones, or 22 octal digits (64 bits is 1 + 21 × 3, so a leading 1 and 21 sevens). Floats are
// truncated, and strings give "0".
TEST(StringBuilding, RadixDigitsOfTheUnsignedPattern) {
    check_cases(string_building_builtins(), {
        {"HEX$", {I(255)}, "STRING:FF"},
        {"HEX$", {I(0)}, "STRING:0"},
        {"HEX$", {I(-1)}, "STRING:FFFFFFFFFFFFFFFF"},
        {"HEX$", {I(std::numeric_limits<int64_t>::min())}, "STRING:8000000000000000"},
        {"HEX$", {S("10")}, "STRING:0"},
        {"HEX$", {F(255.9)}, "STRING:FF"},
        {"OCT$", {I(8)}, "STRING:10"},
        {"OCT$", {I(-1)}, "STRING:1777777777777777777777"},
        {"BIN$", {I(5)}, "STRING:101"},
        {"BIN$", {I(0)}, "STRING:0"},
        {"BIN$", {I(-1)}, "STRING:" + std::string(64, '1')},
    });
}

// Digits back to the number they were made from.
uint64_t read_digits(std::string_view digits, int base) {
    uint64_t n = 0;
    // from_chars reads unsigned digits in the given base, with no prefix and no sign.
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), n, base);
    // The whole text must be consumed, so a stray character or prefix in the builtin's output
    // fails here.
    EXPECT_EQ(res.ptr, digits.data() + digits.size()) << digits;
    return n;
}

// The texts are read back as uint64, so -2 must come back as 2^64 - 2, which is
// static_cast<uint64_t>(-2).
TEST(StringBuilding, RadixAndPaddedTextsReadBackToTheirNumbers) {
    for (int64_t n : {int64_t{1}, int64_t{7}, int64_t{4096}, int64_t{123456789}, kMax64, int64_t{-2}}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(read_digits(value_text(build("HEX$", {I(n)})), 16), static_cast<uint64_t>(n));
        EXPECT_EQ(read_digits(value_text(build("OCT$", {I(n)})), 8), static_cast<uint64_t>(n));
        EXPECT_EQ(read_digits(value_text(build("BIN$", {I(n)})), 2), static_cast<uint64_t>(n));
    }
    // Zero-padded hexadecimal and decimal texts read back through VAL.
    Value hex = build("LPAD$", {build("HEX$", {I(255)}), I(6), S("0")});
    // A "0" fill pads the two hex digits to width 6 on the left.
    EXPECT_EQ(value_text(hex), "0000FF");
    // VAL only reads hex after a "0x" prefix, which HEX$ does not write, so the prefix is added
    // here.
    EXPECT_EQ(build("VAL", {value_from_string("0x" + std::string(value_text(hex)))}).d, 255.0);
    // Without a fill argument, LPAD$ pads with spaces, which VAL then skips when reading back.
    Value dec = build("LPAD$", {build("STR", {F(-2.5)}), I(8)});
    EXPECT_EQ(value_text(dec), "    -2.5");
    EXPECT_EQ(build("VAL", {dec}).d, -2.5);
    // RPAD$ gives "42xxx", and VAL stops at the first "x", giving 42.
    EXPECT_EQ(build("VAL", {build("RPAD$", {build("STR", {I(42)}), I(5), S("x")})}).d, 42.0);
}

// A count of zero gives an empty text, and so does a string count for SPACE$ or a non-string text
// for REPEAT$. A negative count gives an empty text for REPEAT$, unlike SPACE$(-1) below, which
// fails. An empty text repeated kMax64 times is still empty, with no failure.
TEST(StringBuilding, SpaceAndRepeatBuildByCount) {
    check_cases(string_building_builtins(), {
        {"SPACE$", {I(3)}, "STRING:   "},
        {"SPACE$", {I(0)}, "STRING:"},
        {"SPACE$", {S("3")}, "STRING:"},
        {"REPEAT$", {S("ab"), I(3)}, "STRING:ababab"},
        {"REPEAT$", {S("ab"), I(0)}, "STRING:"},
        {"REPEAT$", {S("ab"), I(-2)}, "STRING:"},
        {"REPEAT$", {I(5), I(3)}, "STRING:"},
        {"REPEAT$", {S("\xC3\xA9"), I(2)}, "STRING:\xC3\xA9\xC3\xA9"},
        {"REPEAT$", {S(""), I(kMax64)}, "STRING:"},
    });
}

// Sizes beyond reach throw std::length_error with "string too long": SPACE$(-1) as well as kMax64
// wide, and REPEAT$ whose byte total passes int64, as worked at kMax64.
TEST(StringBuilding, ImpossibleSizesFailAsStringTooLongBeforeAllocating) {
    EXPECT_EQ(length_error_of("SPACE$", {I(-1)}), "string too long");
    EXPECT_EQ(length_error_of("SPACE$", {I(kMax64)}), "string too long");
    EXPECT_EQ(length_error_of("REPEAT$", {S("ab"), I(kMax64 / 2 + 1)}), "string too long");
    EXPECT_EQ(length_error_of("LPAD$", {S("x"), I(kMax64)}), "string too long");
    EXPECT_EQ(length_error_of("RPAD$", {S("x"), I(kMax64)}), "string too long");
    EXPECT_EQ(error_of(string_building_builtins(), "SPACE$", {}), "#23 SPACE$: expected at least 1 argument(s), got 0");
}

// The fill is repeated and cut to fit, so "7" at width 4 takes "aba". A width at or below the
// length, or negative, leaves the text as is. An empty or non-string fill falls back to a space,
// and a non-string text is padded as empty (LPAD$(5, 3) gives three spaces). Widths count bytes:
// "é" is two bytes, so width 3 adds one "*".
TEST(StringBuilding, PadsRepeatTheFillAndNeverShorten) {
    check_cases(string_building_builtins(), {
        {"LPAD$", {S("7"), I(3), S("0")}, "STRING:007"},
        {"LPAD$", {S("7"), I(4), S("ab")}, "STRING:aba7"},
        {"RPAD$", {S("7"), I(4), S("ab")}, "STRING:7aba"},
        {"LPAD$", {S("hello"), I(3)}, "STRING:hello"},
        {"RPAD$", {S("hello"), I(-3), S("x")}, "STRING:hello"},
        {"LPAD$", {S("x"), I(3), S("")}, "STRING:  x"},
        {"LPAD$", {I(5), I(3)}, "STRING:   "},
        {"LPAD$", {S("7"), I(3), I(0)}, "STRING:  7"},
        {"RPAD$", {S("ab"), I(2)}, "STRING:ab"},
        {"RPAD$", {S(""), I(2)}, "STRING:  "},
        {"LPAD$", {S("\xC3\xA9"), I(3), S("*")}, "STRING:*\xC3\xA9"},
    });
}

// Both newline names give CR LF, and any argument at all fails as error #23 with "at most 0".
TEST(StringBuilding, LineEndConstantsTakeNoArguments) {
    EXPECT_EQ(value_text(build("VBNEWLINE", {})), "\r\n");
    EXPECT_EQ(value_text(build("VBCRLF", {})), "\r\n");
    EXPECT_EQ(value_text(build("VBTAB", {})), "\t");
    EXPECT_EQ(error_of(string_building_builtins(), "VBTAB", {I(1)}), "#23 VBTAB: expected at most 0 argument(s), got 1");
    EXPECT_EQ(error_of(string_building_builtins(), "VBNEWLINE", {I(1)}),
              "#23 VBNEWLINE: expected at most 0 argument(s), got 1");
}

// No name is excluded, so every builtin in the table must map over array arguments element by
// element.
TEST(StringBuilding, AllAreElementWise) { expect_array_awareness(string_building_builtins(), {}); }

}  // namespace
}  // namespace zvb
