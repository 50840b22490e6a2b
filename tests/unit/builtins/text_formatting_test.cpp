// Text formatting: the field language of FORMAT$ (indexes, fill, alignment, width,
// precision, types) and FRMV$'s plain, tabular and formatted lines.
#include <cmath>
#include <cstdint>

#include "builtin_harness.h"
#include "builtins/data/text_formatting.h"

namespace zvb {
namespace {

using namespace zvb::test;

// Runs every case against the text formatting family only; each expected text is the result's type
// name, a colon, then its printed form.
void check(const std::vector<Case>& cases) { check_cases(text_formatting_builtins(), cases); }

// A bare field takes the next argument by counter. An explicit index leaves the counter alone, so
// "{1} {} {}" gives "b a b". Unpaired braces stay literal, a field past the arguments prints "?",
// digits before other characters are read as the index, and a non-string template gives an empty
// string.
TEST(Format, FieldsTakeValuesByCounterOrIndex) {
    check({
        {"FORMAT$", {S("{} + {} = {}"), I(1), I(2), I(3)}, "STRING:1 + 2 = 3"},
        {"FORMAT$", {S("{1} {0}"), S("a"), S("b")}, "STRING:b a"},
        {"FORMAT$", {S("{1} {} {}"), S("a"), S("b")}, "STRING:b a b"},
        {"FORMAT$", {S("{{}}")}, "STRING:{}"},
        {"FORMAT$", {S("a{b")}, "STRING:a{b"},
        {"FORMAT$", {S("a}b")}, "STRING:a}b"},
        {"FORMAT$", {S("{")}, "STRING:{"},
        {"FORMAT$", {S("{2}"), S("a")}, "STRING:?"},
        {"FORMAT$", {S("{} {}"), S("a")}, "STRING:a ?"},
        {"FORMAT$", {S("{:>9}")}, "STRING:?"},
        {"FORMAT$", {S("{a}"), S("x")}, "STRING:x"},
        {"FORMAT$", {S("{5x}"), I(0), I(1), I(2), I(3), I(4), S("five")}, "STRING:five"},
        {"FORMAT$", {S("{}"), A({I(1), I(2)})}, "STRING:[1, 2]"},
        {"FORMAT$", {S("{}"), F(2.0)}, "STRING:2"},
        {"FORMAT$", {I(5), I(1)}, "STRING:"},
        {"FORMAT$", {S("{2147483647}"), I(1)}, "STRING:?"},
    });
}

// Width alone right-aligns. Centring puts the odd space on the right: width 5 around "ab" leaves 1
// space before and 2 after. A leading 0 in the width is not a fill. Characters after the type
// letter are ignored.
TEST(Format, SpecsPadAndRenderByType) {
    // Other rules shown below: "f" without a precision writes the short general form (1234567
    // becomes 1.23457e+06). A precision with no type writes fixed digits for numbers and booleans
    // and leaves strings as they are. "d" truncates toward zero. "x" writes a negative INT64 as
    // its 64-bit pattern. Non-numbers become 0.
    check({
        {"FORMAT$", {S("{:>5}"), S("ab")}, "STRING:   ab"},
        {"FORMAT$", {S("{:<5}|"), S("ab")}, "STRING:ab   |"},
        {"FORMAT$", {S("{:^6}"), S("ab")}, "STRING:  ab  "},
        {"FORMAT$", {S("{:^5}"), S("ab")}, "STRING: ab  "},
        {"FORMAT$", {S("{:*^7}"), S("ab")}, "STRING:**ab***"},
        // A fill of several bytes (one UTF-8 character): one for each byte missing.
        {"FORMAT$", {S("{:\xC3\xA9>5}|"), S("ab")}, "STRING:\xC3\xA9\xC3\xA9\xC3\xA9" "ab|"},
        {"FORMAT$", {S("{:\xE2\x82\xAC^4d}"), I(7)}, "STRING:\xE2\x82\xAC" "7\xE2\x82\xAC\xE2\x82\xAC"},
        {"FORMAT$", {S("{:\xF0\x9F\x98\x80<3}"), S("x")}, "STRING:x\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
        {"FORMAT$", {S("{:\xC3>5}"), S("ab")}, "STRING:\xC3\xC3\xC3" "ab"},  // a lone lead byte is one byte
        {"FORMAT$", {S("{:5}"), S("ab")}, "STRING:   ab"},
        {"FORMAT$", {S("{:0>4d}"), I(7)}, "STRING:0007"},
        {"FORMAT$", {S("{:04d}"), I(7)}, "STRING:   7"},
        {"FORMAT$", {S("{:2}"), S("abcd")}, "STRING:abcd"},
        {"FORMAT$", {S("{:.2f}"), F(3.14159)}, "STRING:3.14"},
        {"FORMAT$", {S("{:.0f}"), F(2.5)}, "STRING:2"},
        {"FORMAT$", {S("{:.f}"), F(7.6)}, "STRING:8"},
        {"FORMAT$", {S("{:f}"), F(0.5)}, "STRING:0.5"},
        {"FORMAT$", {S("{:f}"), I(1234567)}, "STRING:1.23457e+06"},
        {"FORMAT$", {S("{:f}"), F(0.00001)}, "STRING:1e-05"},
        {"FORMAT$", {S("{:.2}"), I(1)}, "STRING:1.00"},
        {"FORMAT$", {S("{:.2}"), S("abc")}, "STRING:abc"},
        {"FORMAT$", {S("{:.1}"), B(true)}, "STRING:1.0"},
        {"FORMAT$", {S("{:f}"), S("x")}, "STRING:0"},
        {"FORMAT$", {S("{:x}"), I(255)}, "STRING:ff"},
        {"FORMAT$", {S("{:#X}"), I(255)}, "STRING:0xFF"},
        {"FORMAT$", {S("{:#x}"), I(0)}, "STRING:0x0"},
        {"FORMAT$", {S("{:x}"), I(-1)}, "STRING:ffffffffffffffff"},
        {"FORMAT$", {S("{:d}"), F(3.9)}, "STRING:3"},
        {"FORMAT$", {S("{:d}"), F(-3.9)}, "STRING:-3"},
        {"FORMAT$", {S("{:d}"), S("12")}, "STRING:0"},
        {"FORMAT$", {S("{:>8.3f}|{0:_<6d}"), F(-1.5)}, "STRING:  -1.500|-1____"},
        {"FORMAT$", {S("{:>3dxyz}"), I(5)}, "STRING:  5"},
    });
}

// Numbers no INT64 holds under the integer types: NaN and the infinities by name, other
// floats whole and exact (in hexadecimal with a sign), never the smallest INT64 read from
// them; and a NaN is "nan" in every number form, whatever its sign bit.
TEST(Format, NumbersNoInt64HoldsAreWrittenAsTheyAre) {
    // The negated NaN carries the sign bit, which the expectations show is never written.
    const double nan = std::nan(""), minus_nan = -std::nan("");
    // Without a type, floats past INT64 keep every digit rather than wrapping. With "x" they
    // become a signed hex magnitude.
    check_cases(text_formatting_builtins(), {
        {"FORMAT$", {S("{:d}|{:x}|{:5d}|{:#X}"), F(nan), F(nan), F(minus_nan), F(nan)}, "STRING:nan|nan|  nan|nan"},
        {"FORMAT$", {S("{:d}|{:d}|{:x}"), F(INFINITY), F(-INFINITY), F(-INFINITY)}, "STRING:inf|-inf|-inf"},
        {"FORMAT$", {S("{:f}|{:.2f}|{:.1}"), F(minus_nan), F(minus_nan), F(minus_nan)}, "STRING:nan|nan|nan"},
        {"FORMAT$", {S("{:d}"), F(1e20)}, "STRING:100000000000000000000"},
        {"FORMAT$", {S("{:d}"), F(-9223372036854775808.0)}, "STRING:-9223372036854775808"},
        {"FORMAT$", {S("{:d}"), F(9223372036854775808.0)}, "STRING:9223372036854775808"},
        {"FORMAT$", {S("{:x}|{:#X}"), F(1e20), F(-1e20)}, "STRING:56bc75e2d63100000|-0x56BC75E2D63100000"},
        {"FORMAT$", {S("{:x}"), F(9223372036854775808.0)}, "STRING:8000000000000000"},
        {"FORMAT$", {S("{:d}"), I(INT64_MIN)}, "STRING:-9223372036854775808"},
    });
    // A huge precision writes every digit asked for.
    const Value wide = call(text_formatting_builtins(), "FORMAT$", {S("{:.2000f}"), F(0.5)});
    // Two thousand fraction digits plus "0." make 2002 characters, so the precision is not capped.
    EXPECT_EQ(value_text(wide).size(), 2002u);
    EXPECT_EQ(value_text(wide).substr(0, 5), "0.500");
}

// An index too large to read turns into the argument count error, which reports how many arguments
// were passed. Unlike "{2147483647}", which still fits and only prints "?".
TEST(Format, OversizedIndexIsACountError) {
    EXPECT_EQ(error_of(text_formatting_builtins(), "FORMAT$", {S("{99999999999}"), I(1)}),
              "#23 FORMAT$: wrong number of arguments (got 2)");
    // Both builtins need at least the template or data argument.
    EXPECT_EQ(error_of(text_formatting_builtins(), "FORMAT$", {}), "#23 FORMAT$: expected at least 1 argument(s), got 0");
    EXPECT_EQ(error_of(text_formatting_builtins(), "FRMV$", {A({I(1)}), S("{99999999999}")}),
              "#23 FRMV$: wrong number of arguments (got 2)");
    EXPECT_EQ(error_of(text_formatting_builtins(), "FRMV$", {}), "#23 FRMV$: expected at least 1 argument(s), got 0");
}

// Without a template, each scalar goes on its own line and nested arrays flatten. If the first
// element is an array, the rows form a table instead. Each column is right-aligned to its widest
// cell, with one space between cells and no padding after a short row. In the three-row case,
// column 1 is 4 wide, so "bbb" is followed by "    2".
TEST(Frmv, WritesLinesPlainlyAsTablesOrThroughFormat) {
    // Further rules shown below: a non-array row is dropped from a table. With a template, the
    // first element again decides whether each row spreads as arguments or each element is one
    // argument. Non-array data gives an empty string, and a non-string template falls back to
    // plain lines.
    check({
        {"FRMV$", {A({I(1), F(2.5), S("x")})}, "STRING:1\n2.5\nx\n"},
        {"FRMV$", {A({I(1), A({I(2), I(3)})})}, "STRING:1\n2\n3\n"},
        {"FRMV$", {I(5)}, "STRING:5\n"},
        {"FRMV$", {A({})}, "STRING:"},
        {"FRMV$", {A({A({I(1), I(22)}), A({I(333), I(4)})})}, "STRING:  1 22\n333  4\n"},
        {"FRMV$", {A({A({I(1), I(2)}), I(3)})}, "STRING:1 2\n"},
        {"FRMV$", {A({A({S("a")}), A({I(1), S("long"), I(3)}), A({S("bbb"), I(2)})})}, "STRING:  a\n  1 long 3\nbbb    2\n"},
        {"FRMV$", {A({I(1), I(2)}), S("n={}")}, "STRING:n=1\nn=2\n"},
        {"FRMV$", {A({A({I(1), I(2)}), A({I(3), I(4)})}), S("{} / {}")}, "STRING:1 / 2\n3 / 4\n"},
        {"FRMV$", {A({A({I(1)}), S("skipped")}), S("{} {}")}, "STRING:1 ?\n"},
        {"FRMV$", {A({I(1), A({I(2)})}), S("<{}>")}, "STRING:<1>\n<[2]>\n"},
        {"FRMV$", {I(5), S("{}")}, "STRING:"},
        {"FRMV$", {A({I(1), I(2)}), I(7)}, "STRING:1\n2\n"},
    });
}

}  // namespace
}  // namespace zvb
