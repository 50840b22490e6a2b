// String builtins: cutting with both twins' position rules, case and trimming of
// bytes (UTF-8 left intact), searching, replacing, splitting, joining, inserting and
// the code-point reversal.
#include <stdexcept>

#include "builtin_harness.h"
#include "builtins/data/strings.h"

namespace zvb {
namespace {

using namespace zvb::test;

// Calls the named builtin from the string table with the arguments moved in and returns the raw
// Value.
Value strs(const std::string& name, std::vector<Value> args) {
    return call(string_builtins(), name, std::move(args));
}

// Gives the message of the std::out_of_range the named builtin throws, which the plain cutters
// raise for a start outside the text.
std::string out_of_range_of(const std::string& name, std::vector<Value> args) {
    return failure_of<std::out_of_range>(string_builtins(), name, std::move(args));
}

// LEN counts bytes, so "héllo" is 6, and counts only top-level array elements, so a nested array
// counts as one. Numbers and maps give 0.
TEST(StringBuiltins, LenCountsBytesOfStringsAndElementsOfArrays) {
    check_cases(string_builtins(), {
        {"LEN", {S("h\xC3\xA9llo")}, "INT64:6"},
        {"LEN", {S("")}, "INT64:0"},
        {"LEN", {I(123)}, "INT64:0"},
        {"LEN", {A({A({I(1), I(2)}), A({I(3)})})}, "INT64:2"},
        {"LEN", {M({{"k", I(1)}})}, "INT64:0"},
    });
    // The text is built with an explicit length of 3, since a literal would end at the NUL, which
    // LEN must count.
    EXPECT_EQ(strs("LEN", {value_from_string(std::string("a\0b", 3))}).i, 3);
}

// The plain cutters read only strings; a number gives "". A negative count acts as a huge one
// (LEFT with -1 keeps all), and floats are truncated (2.9 gives 2). MID's start is 0-based, so
// start 1 with count 3 gives "ell"; a start equal to the length gives "".
TEST(StringBuiltins, PlainCuttersReadTextAndTreatNegativesAsHugeCounts) {
    check_cases(string_builtins(), {
        {"LEFT", {S("hello"), I(2)}, "STRING:he"},
        {"LEFT", {S("hello"), I(-1)}, "STRING:hello"},
        {"LEFT", {S("hello"), I(0)}, "STRING:"},
        {"LEFT", {I(42), I(1)}, "STRING:"},
        {"LEFT", {S("hello"), F(2.9)}, "STRING:he"},
        {"RIGHT", {S("hello"), I(3)}, "STRING:llo"},
        {"RIGHT", {S("hello"), I(9)}, "STRING:hello"},
        {"RIGHT", {S("hello"), I(0)}, "STRING:"},
        {"MID", {S("hello"), I(1), I(3)}, "STRING:ell"},
        {"MID", {S("hello"), I(1)}, "STRING:ello"},
        {"MID", {S("hello"), I(5)}, "STRING:"},
        {"MID", {S("hello"), I(1), I(-1)}, "STRING:ello"},
        {"MID", {S("hello"), I(3), I(99)}, "STRING:lo"},
        {"MID", {S(""), I(0)}, "STRING:"},
    });
}

// A start past the length or below zero throws "invalid string position"; so does RIGHT with -1.
// MID("", 1, 0) fails because start 1 is past the length of 0.
TEST(StringBuiltins, PlainRightAndMidFailOutsideTheText) {
    EXPECT_EQ(out_of_range_of("RIGHT", {S("hello"), I(-1)}), "invalid string position");
    EXPECT_EQ(out_of_range_of("MID", {S("hello"), I(6)}), "invalid string position");
    EXPECT_EQ(out_of_range_of("MID", {S("hello"), I(-1)}), "invalid string position");
    EXPECT_EQ(out_of_range_of("MID", {S(""), I(1), I(0)}), "invalid string position");
}

// The dollar cutters cut the display text of any value (12345, TRUE, 2.5, or a map's text
// beginning with "a":). A negative count for LEFT$ and RIGHT$ gives "". A negative start clamps to
// 0, so MID$("hello", -3, 2) is "he". A negative length for MID$ takes the rest, and a start past
// the end gives "" rather than failing.
TEST(StringBuiltins, DollarCuttersReadDisplayTextAndClampNegatives) {
    check_cases(string_builtins(), {
        {"LEFT$", {I(12345), I(2)}, "STRING:12"},
        {"LEFT$", {I(42), I(1)}, "STRING:4"},
        {"LEFT$", {S("hello"), I(-1)}, "STRING:"},
        {"LEFT$", {B(true), I(9)}, "STRING:TRUE"},
        {"RIGHT$", {S("hello"), I(-1)}, "STRING:"},
        {"RIGHT$", {S("hello"), I(0)}, "STRING:"},
        {"RIGHT$", {S("hello"), I(2)}, "STRING:lo"},
        {"RIGHT$", {F(2.5), I(9)}, "STRING:2.5"},
        {"MID$", {S("hello"), I(-3), I(2)}, "STRING:he"},
        {"MID$", {S("hello"), I(9)}, "STRING:"},
        {"MID$", {S("hello"), I(5)}, "STRING:"},
        {"MID$", {S("hello"), I(2), I(-1)}, "STRING:llo"},
        {"MID$", {M({{"a", I(1)}}), I(1), I(4)}, "STRING:\"a\":"},
    });
}

// The index is 0-based, and bytes come out unsigned: "é" is 0xC3 and 0xA9, that is 195 and 169.
// Any index outside the text, and any non-string, gives 0.
TEST(StringBuiltins, ByteAtGivesUnsignedBytesAndZeroOutside) {
    check_cases(string_builtins(), {
        {"BYTEAT", {S("A"), I(0)}, "INT64:65"},
        {"BYTEAT", {S("A"), I(1)}, "INT64:0"},
        {"BYTEAT", {S("A"), I(-1)}, "INT64:0"},
        {"BYTEAT", {S("\xC3\xA9"), I(0)}, "INT64:195"},
        {"BYTEAT", {S("\xC3\xA9"), I(1)}, "INT64:169"},
        {"BYTEAT", {I(65), I(0)}, "INT64:0"},
    });
}

// Only ASCII letters change. UTF-8 bytes and single high bytes such as 0xE0 stay as they are, and
// so do the punctuation marks next to the letter ranges ("@[`{"). A non-string gives "".
TEST(StringBuiltins, CaseMapsAsciiLettersOnly) {
    check_cases(string_builtins(), {
        {"UCASE", {S("abc-\xC3\xA9z")}, "STRING:ABC-\xC3\xA9Z"},
        {"UCASE$", {S("\xE0\xFF")}, "STRING:\xE0\xFF"},
        {"UPPER$", {S("mIx3d")}, "STRING:MIX3D"},
        {"LCASE", {S("ABC-\xC3\x89Z")}, "STRING:abc-\xC3\x89z"},
        {"LCASE$", {S("@[`{")}, "STRING:@[`{"},
        {"LOWER$", {S("MiX")}, "STRING:mix"},
        {"LCASE", {I(5)}, "STRING:"},
        {"UCASE", {S("")}, "STRING:"},
    });
}

// Only space, tab, CR and LF are stripped: vertical tab, form feed and 0xA0 stay. A non-string
// gives "".
TEST(StringBuiltins, TrimRemovesBlankTabCrLfOnly) {
    const Value messy = S(" \ta b\r\n");
    check_cases(string_builtins(), {
        {"TRIM", {messy}, "STRING:a b"},
        {"TRIM$", {messy}, "STRING:a b"},
        {"LTRIM$", {messy}, "STRING:a b\r\n"},
        {"RTRIM$", {messy}, "STRING: \ta b"},
        {"TRIM", {S("   ")}, "STRING:"},
        {"LTRIM$", {S(" \n ")}, "STRING:"},
        {"RTRIM$", {S("")}, "STRING:"},
        {"TRIM", {S("\v x \f")}, "STRING:\v x \f"},
        {"TRIM", {S("\xA0x\xA0")}, "STRING:\xA0x\xA0"},
        {"TRIM", {F(1.5)}, "STRING:"},
    });
}

// INSTR gives a 0-based byte position, or -1 if there is none. An optional leading start applies:
// the match must fit wholly after it ("lo" is found from 3 but not from 4), and a negative start
// never matches. An empty needle is found at the start, up to the length (5 for "hello"), but a
// start of 6 gives -1. The search is bytewise, so it can land inside "é". STARTSWITH on a number
// is FALSE.
TEST(StringBuiltins, InstrFindsFromAStartWithNegativeStartsNeverMatching) {
    check_cases(string_builtins(), {
        {"INSTR", {S("hello"), S("l")}, "INT64:2"},
        {"INSTR", {I(3), S("hello"), S("l")}, "INT64:3"},
        {"INSTR$", {S("hello"), S("")}, "INT64:0"},
        {"INSTR", {I(5), S("hello"), S("")}, "INT64:5"},
        {"INSTR", {I(6), S("hello"), S("")}, "INT64:-1"},
        {"INSTR", {I(-1), S("hello"), S("h")}, "INT64:-1"},
        {"INSTR", {S("hello"), S("z")}, "INT64:-1"},
        {"INSTR", {S("lo"), S("hello")}, "INT64:-1"},
        {"INSTR", {I(3), S("hello"), S("lo")}, "INT64:3"},
        {"INSTR", {I(4), S("hello"), S("lo")}, "INT64:-1"},
        {"INSTR", {S("a\xC3\xA9"), S("\xA9")}, "INT64:2"},
        {"INSTR", {I(12), S("hello")}, "INT64:-1"},  // two arguments: s is 12's text ""
        {"STARTSWITH", {S("abc"), S("")}, "BOOLEAN:TRUE"},
        {"STARTSWITH", {S("ab"), S("abc")}, "BOOLEAN:FALSE"},
        {"STARTSWITH", {I(123), S("1")}, "BOOLEAN:FALSE"},
        {"STARTSWITH", {S("abc"), S("ab")}, "BOOLEAN:TRUE"},
        {"ENDSWITH", {S("abc"), S("bc")}, "BOOLEAN:TRUE"},
        {"ENDSWITH", {S("abc"), S("ab")}, "BOOLEAN:FALSE"},
        {"ENDSWITH", {S(""), S("")}, "BOOLEAN:TRUE"},
    });
}

// Matches are replaced left to right without overlap, and the inserted text is not searched again:
// "aaa" with a to aa gives six a's, and "aaaa" with aa to b gives "bb". An empty search string
// leaves the text alone, and a non-string replacement counts as empty. Inside an array, only
// top-level strings are edited; numbers and nested arrays stay. A non-array, non-string target
// comes back unchanged.
TEST(StringBuiltins, ReplaceNeverSearchesItsReplacementAndEditsArraysOneLevel) {
    check_cases(string_builtins(), {
        {"REPLACE$", {S("aaa"), S("a"), S("aa")}, "STRING:aaaaaa"},
        {"REPLACE$", {S("abab"), S("ab"), S("")}, "STRING:"},
        {"REPLACE$", {S("abc"), S(""), S("x")}, "STRING:abc"},
        {"REPLACE$", {S("aaaa"), S("aa"), S("b")}, "STRING:bb"},
        {"REPLACE$", {S("x.y.z"), S("."), I(5)}, "STRING:xyz"},
        {"REPLACE$", {A({S("ab"), I(1), A({S("ab")})}), S("a"), S("X")}, "ARRAY:[Xb, 1, [ab]]"},
        {"REPLACE$", {I(5), S("5"), S("6")}, "INT64:5"},
    });
    // An integer element is not converted to text, so "1" finds nothing in it.
    EXPECT_EQ(show(strs("REPLACE$", {A({I(1)}), S("1"), S("2")})), "ARRAY:[1]");
    EXPECT_EQ(error_of(string_builtins(), "REPLACE$", {S("a"), S("a")}),
              "#23 REPLACE$: expected at least 3 argument(s), got 2");
    // The target array is not changed.
    Value target = A({S("ab")});
    strs("REPLACE$", {target, S("a"), S("X")});
    EXPECT_EQ(show(target), "ARRAY:[ab]");
}

// Each delimiter cuts, so adjacent and trailing delimiters leave empty pieces. An empty delimiter
// gives the whole text. Delimiters are matched whole from the left, so "a---b" split on "--" gives
// "a" and "-b". A non-string argument splits as an empty text.
TEST(StringBuiltins, SplitKeepsEmptyPiecesAndMatchesDelimitersWhole) {
    check_cases(string_builtins(), {
        {"SPLIT", {S("a,,b,"), S(",")}, "ARRAY:[a, , b, ]"},
        {"SPLIT", {S(""), S(",")}, "ARRAY:[]"},
        {"SPLIT", {S("abc"), S("")}, "ARRAY:[abc]"},
        {"SPLIT", {S("a--b"), S("--")}, "ARRAY:[a, b]"},
        {"SPLIT", {S("a---b"), S("--")}, "ARRAY:[a, -b]"},
        {"SPLIT", {A({S("a,b")}), S(",")}, "ARRAY:[]"},
        {"SPLIT", {S("name;42\nbob;7"), S("\n")}, "ARRAY:[name;42, bob;7]"},
    });
    // "[]" above is one empty string: check the counts.
    EXPECT_EQ(value_as_array(strs("SPLIT", {S(""), S(",")}))->items.size(), 1u);
    // The array argument yields one empty piece, not an empty array.
    EXPECT_EQ(value_as_array(strs("SPLIT", {A({S("a,b")}), S(",")}))->items.size(), 1u);
    // An empty text split on an empty delimiter is likewise one empty piece.
    EXPECT_EQ(value_as_array(strs("SPLIT", {S(""), S("")}))->items.size(), 1u);
}

// Elements are written as display texts, with a nested array as "[1, 2]". The separator is
// optional, and a non-string one counts as empty (7 gives "ab"). A non-array first argument gives
// "".
TEST(StringBuiltins, JoinWritesDisplayTexts) {
    check_cases(string_builtins(), {
        {"JOIN", {A({S("a"), I(1), F(2.5), B(true)}), S("-")}, "STRING:a-1-2.5-TRUE"},
        {"JOIN", {A({S("x"), S("y")})}, "STRING:xy"},
        {"JOIN", {A({})}, "STRING:"},
        {"JOIN", {S("abc"), S(",")}, "STRING:"},
        {"JOIN", {A({A({I(1), I(2)}), I(3)}), S(";")}, "STRING:[1, 2];3"},
        {"JOIN", {A({S("a"), S("b")}), I(7)}, "STRING:ab"},
    });
}

// The position is clamped to the range 0 through the length (99 appends, and -5 prepends), and for
// strings it counts bytes. A non-string inserted into a string leaves the text unchanged. In an
// array, the value goes in as one element, so an inserted array is nested. Any other target comes
// back unchanged.
TEST(StringBuiltins, InsertClampsThePositionForStringsAndArrays) {
    check_cases(string_builtins(), {
        {"INSERT$", {S("abc"), S("X"), I(1)}, "STRING:aXbc"},
        {"INSERT$", {S("abc"), S("X"), I(99)}, "STRING:abcX"},
        {"INSERT$", {S("abc"), S("X"), I(-5)}, "STRING:Xabc"},
        {"INSERT$", {S("abc"), I(5), I(1)}, "STRING:abc"},
        {"INSERT$", {S(""), S("\xC3\xA9"), I(0)}, "STRING:\xC3\xA9"},
        {"INSERT$", {A({I(1), I(2)}), I(9), I(1)}, "ARRAY:[1, 9, 2]"},
        {"INSERT$", {A({I(1), I(2)}), A({I(3)}), I(5)}, "ARRAY:[1, 2, [3]]"},
        {"INSERT$", {A({}), S("x"), I(-1)}, "ARRAY:[x]"},
        {"INSERT$", {I(7), S("x"), I(0)}, "INT64:7"},
    });
    EXPECT_EQ(error_of(string_builtins(), "INSERT$", {S("abc"), S("X")}),
              "#23 INSERT$: expected at least 3 argument(s), got 2");
    // The result is ignored: the check is that the array passed in still shows its single element
    // after the call.
    Value target = A({I(1)});
    strs("INSERT$", {target, I(2), I(0)});
    EXPECT_EQ(show(target), "ARRAY:[1]");
}

// UTF-8 units are moved whole. A unit cut short at the end stays as one block, and a stray
// continuation byte moves alone. Arrays reverse their elements, and numbers come back unchanged.
TEST(StringBuiltins, ReverseKeepsUtf8UnitsTogether) {
    check_cases(string_builtins(), {
        {"REVERSE$", {S("abc")}, "STRING:cba"},
        {"REVERSE$", {S("a\xC3\xA9")}, "STRING:\xC3\xA9" "a"},
        {"REVERSE$", {S("x\xE2\x82\xAC\xF0\x9F\x98\x80")}, "STRING:\xF0\x9F\x98\x80\xE2\x82\xAC" "x"},
        {"REVERSE$", {S("ab\xE2")}, "STRING:\xE2" "ba"},           // a lone lead byte at the end
        {"REVERSE$", {S("a\xF0\x9F")}, "STRING:\xF0\x9F" "a"},      // a unit cut at the end
        {"REVERSE$", {S("\xA9" "ab")}, "STRING:ba\xA9"},            // a stray continuation byte
        {"REVERSE$", {S("")}, "STRING:"},
        {"REVERSE$", {A({I(1), I(2), I(3)})}, "ARRAY:[3, 2, 1]"},
        {"REVERSE$", {I(12)}, "INT64:12"},
    });
}

// The listed names are the ones excused from element-wise mapping, since they take arrays as a
// whole; the arity failures are error #23 with both the lower and the upper bound.
TEST(StringBuiltins, CountsAndArrayAwarenessAsRegistered) {
    expect_array_awareness(string_builtins(), {"LEN", "REPLACE$", "SPLIT", "JOIN", "INSERT$", "REVERSE$"});
    EXPECT_EQ(error_of(string_builtins(), "LCASE", {}), "#23 LCASE: expected at least 1 argument(s), got 0");
    EXPECT_EQ(error_of(string_builtins(), "MID", {S("a"), I(0), I(1), I(2)}),
              "#23 MID: expected at most 3 argument(s), got 4");
    EXPECT_EQ(error_of(string_builtins(), "LEFT$", {S("abc"), I(1), S("x")}),
              "#23 LEFT$: expected at most 2 argument(s), got 3");
}

// A scalar is paired with each element, and two arrays pair by index, with the shorter one cycled.
// INSTR pairs (abc, a), (cab, b) and (bca, a), giving 0, 2 and 2. Nested arrays are mapped
// recursively.
TEST(StringBuiltins, ElementWiseBuiltinsBroadcastAndCycleShorterArrays) {
    EXPECT_EQ(show(strs("LEFT", {A({S("abc"), S("de")}), I(2)})), "ARRAY:[ab, de]");
    EXPECT_EQ(show(strs("LEFT", {S("abc"), A({I(1), I(2)})})), "ARRAY:[a, ab]");
    EXPECT_EQ(show(strs("INSTR", {A({S("abc"), S("cab"), S("bca")}), A({S("a"), S("b")})})), "ARRAY:[0, 2, 2]");
    EXPECT_EQ(show(strs("UCASE", {A({S("a"), A({S("b")})})})), "ARRAY:[A, [B]]");
}

// The dollar names have the same argument bounds as their plain siblings, and report the name as
// called.
TEST(StringBuiltins, TheDollarNamesAreCountedAsTheirSiblings) {
    EXPECT_EQ(error_of(string_builtins(), "LEFT$", {S("x")}), "#23 LEFT$: expected at least 2 argument(s), got 1");
    EXPECT_EQ(error_of(string_builtins(), "LCASE$", {}), "#23 LCASE$: expected at least 1 argument(s), got 0");
    EXPECT_EQ(error_of(string_builtins(), "INSTR", {S("x")}), "#23 INSTR: expected at least 2 argument(s), got 1");
    EXPECT_EQ(error_of(string_builtins(), "SPLIT", {S("x")}), "#23 SPLIT: expected at least 2 argument(s), got 1");
    EXPECT_EQ(error_of(string_builtins(), "JOIN", {}), "#23 JOIN: expected at least 1 argument(s), got 0");
    EXPECT_EQ(error_of(string_builtins(), "UCASE$", {S("a"), S("b")}), "#23 UCASE$: expected at most 1 argument(s), got 2");
    EXPECT_EQ(error_of(string_builtins(), "JOIN", {A({S("a")}), S("-"), S("x")}),
              "#23 JOIN: expected at most 2 argument(s), got 3");
}

}  // namespace
}  // namespace zvb
