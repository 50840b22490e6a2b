// Idioms that users of other BASICs, Python and spreadsheets write, each with what
// zvBasic gives: the result its docs promise, or an error that says what to write
// instead. Each of these once ran without a word and gave something else.
#include "unit/compiler/compiler_test_support.h"

namespace zvb::test {
namespace {

struct IdiomCase {
    const char* source;
    const char* expected;  // output, then "!" and the error text if the run fails
};

void PrintTo(const IdiomCase& c, std::ostream* os) { *os << '"' << c.source << '"'; }

class Idiom : public ::testing::TestWithParam<IdiomCase> {};

TEST_P(Idiom, GivesWhatTheDocsSay) { EXPECT_EQ(run_text(GetParam().source), GetParam().expected); }

// A builtin that only gives a value, written as a statement, would drop its value.
INSTANTIATE_TEST_SUITE_P(ValueOnlyStatements, Idiom, ::testing::Values(
    IdiomCase{"A = [3, 1, 2]: SORT A: PRINT A", "!Line 1: SORT gives a new array: write A = SORT(A)"},
    IdiomCase{"A = [3, 1, 2]\nSORT(A)", "!Line 2: SORT gives a new array: write A = SORT(A)"},
    IdiomCase{"A = [3, 1, 2]: REVERSE A", "!Line 1: REVERSE gives a new array: write A = REVERSE(A)"},
    IdiomCase{"S$ = \"abc\": UCASE$ S$", "!Line 1: UCASE$ gives a new string: write S$ = UCASE$(S$)"},
    IdiomCase{"S$ = \" x \": TRIM$(S$)", "!Line 1: TRIM$ gives a new string: write S$ = TRIM$(S$)"},
    IdiomCase{"P = {\"A\": \"x\"}: LEFT$ P.A, 2 * 1", "!Line 1: LEFT$ gives a new string: write P.A = LEFT$(P.A, 2 * 1)"},
    IdiomCase{"IF 1 THEN CALL SORT([2, 1], -1)",
              "!Line 1: SORT gives a new array: use it, as in X = SORT([2, 1], -1) or PRINT SORT([2, 1], -1)"},
    IdiomCase{"S$ = \"a\": LEN S$", "!Line 1: LEN only gives a value: use it, as in X = LEN(S$) or PRINT LEN(S$)"},
    IdiomCase{"A = [3, 1, 2]\nA |> SORT", "!Line 2: SORT gives a new array: write A = A |> SORT"},
    IdiomCase{"S$ = \"ab\"\nS$ |> LEFT$(?, 1)", "!Line 2: LEFT$ gives a new string: write S$ = S$ |> LEFT$(?, 1)"},
    IdiomCase{"A = [3, 1, 2]\nA |> SORT(?) |> MAX(?)",
              "!Line 2: MAX only gives a value: use it, as in X = A |> SORT(?) |> MAX(?) or PRINT A |> SORT(?) |> MAX(?)"},
    IdiomCase{"A = [3, 1]: A = SORT(A): PUSH A, 4: A |> PUSH(?, 5): PRINT A; POP(A)", "[1, 3, 4, 5]5\n"}));

// An operator written as a statement would drop its value as well; ANDALSO and ORELSE
// stand alone for the call on their right.
INSTANTIATE_TEST_SUITE_P(DroppedOperations, Idiom, ::testing::Values(
    IdiomCase{"X = 1: X + 1: PRINT X", "!Line 1: X + 1 gives a value that nothing uses: write X = X + 1"},
    IdiomCase{"X = 1\nIF X THEN X * 2", "!Line 2: X * 2 gives a value that nothing uses: write X = X * 2"},
    IdiomCase{"S$ = \"x\": S$ + \"y\"", "!Line 1: S$ + \"y\" gives a value that nothing uses: write S$ = S$ + \"y\""},
    IdiomCase{"X = 1: X < 2", "!Line 1: X < 2 gives a value that nothing uses: test it, as in IF X < 2 THEN"},
    IdiomCase{"A = [2, 1]: SORT(A) + 0",
              "!Line 1: SORT(A) + 0 gives a value that nothing uses: use it, as in X = SORT(A) + 0 or PRINT SORT(A) + 0"},
    IdiomCase{"FUNCTION T()\nPRINT \"called\"\nRETURN 1\nEND FUNCTION\nX = 1: X ANDALSO T(): PRINT X",
              "called\n1\n"},
    // A module's heading is read as a literal standing alone, which is no dropped value.
    IdiomCase{"EXPORT MODULE TOOLS\nMODULE TOOLS\nPRINT 1", "1\n"}));

// \ cuts the fraction off; a whole number past the INT64 range stays a double.
INSTANTIATE_TEST_SUITE_P(IntegerDivision, Idiom, ::testing::Values(
    IdiomCase{"PRINT 1E19 \\ 1, -1E19 \\ 1.0, TYPEOF(1E19 \\ 1), 7.5 \\ 2, TYPEOF(7.5 \\ 2)",
              "10000000000000000000 -10000000000000000000 FLOAT64 3 INT64\n"},
    IdiomCase{"X = 1E308 * 10: PRINT X \\ 2, -X \\ 2.0, [1E19, -7.5] \\ 1", "inf -inf [10000000000000000000, -7]\n"}));

INSTANTIATE_TEST_SUITE_P(Words, Idiom, ::testing::Values(
    IdiomCase{"PRINT VAL(\"information\"), VAL(\"nancy\"), VAL(\"inf\"), TONUM(\"info\"), VAL(\"-Infinity\")",
              "0 0 0 0 0\n"},
    IdiomCase{"PRINT VAL(\"12 apples\"), VAL(\".5e1\"), TONUM(\"0x10\")", "12 5 16\n"}));

INSTANTIATE_TEST_SUITE_P(CaseIs, Idiom, ::testing::Values(
    IdiomCase{"SWITCH 5\nCASE 1, IS > 3\nPRINT \"big\"\nENDSWITCH",
              "!Parse error at line 2: CASE IS > is no form of SWITCH: a CASE lists values and ranges LOW TO HIGH "
              "(CASE 1, 4 TO 9); test a comparison with IF ... ELSEIF"},
    // A variable named IS stays a value a CASE may list.
    IdiomCase{"IS = 5\nSWITCH 5\nCASE IS\nPRINT \"five\"\nENDSWITCH", "five\n"}));

// XOR on truth values, as AND and OR; BXOR on bits.
INSTANTIATE_TEST_SUITE_P(Xor, Idiom, ::testing::Values(
    IdiomCase{"X = 2: Y = 1\nIF X XOR Y THEN PRINT \"one\" ELSE PRINT \"both or neither\"", "both or neither\n"},
    IdiomCase{"PRINT 6 XOR 3, 2 XOR 0, 6 BXOR 3, 2 BXOR 1", "FALSE TRUE 5 3\n"}));

// A text and a number under -, /, \, MOD, ^: no rule fits every reader, so an error
// naming both types; the documented text rules stay.
INSTANTIATE_TEST_SUITE_P(TextAndNumber, Idiom, ::testing::Values(
    IdiomCase{"X$ = \"12\": PRINT X$ - 1", "!Type mismatch: STRING - INT64 (VAL turns a text into a number)"},
    IdiomCase{"X$ = \"12\": PRINT X$ / 3", "!Type mismatch: STRING / INT64 (VAL turns a text into a number)"},
    IdiomCase{"PRINT \"10\" - 5", "!Type mismatch: STRING - INT64 (VAL turns a text into a number)"},
    IdiomCase{"PRINT \"9\" MOD 2", "!Type mismatch: STRING MOD INT64 (VAL turns a text into a number)"},
    IdiomCase{"PRINT 2 ^ \"3\"", "!Type mismatch: INT64 ^ STRING (VAL turns a text into a number)"},
    IdiomCase{"PRINT 7.5 \\ \"2\"", "!Type mismatch: FLOAT64 \\ STRING (VAL turns a text into a number)"},
    IdiomCase{"PRINT \"a\" / \"b\"", "!Type mismatch: STRING / STRING (VAL turns a text into a number)"},
    IdiomCase{"PRINT [\"4\", 6] - 1", "!Type mismatch: STRING - INT64 (VAL turns a text into a number)"},
    IdiomCase{"PRINT \"banana\" - \"an\", \"ab\" * 2, 1 + \"2\", VAL(\"12\") - 1", "ba abab 12 11\n"}));

// FOR loops and comparisons at the ends of the integer range.
INSTANTIATE_TEST_SUITE_P(IntegerRange, Idiom, ::testing::Values(
    IdiomCase{"N = 0\nFOR I = 9223372036854775806 TO 9223372036854775807: N = N + 1: NEXT\nPRINT N; \" done\"",
              "2 done\n"},
    IdiomCase{"N = 0\nFOR I = -9223372036854775807 TO -9223372036854775807 - 1 STEP -1: N = N + 1: NEXT\nPRINT N",
              "2\n"},
    IdiomCase{"N = 0\nFOR I = 9223372036854775800 TO 9223372036854775807 STEP 5: N = N + 1: NEXT\nPRINT N", "2\n"},
    IdiomCase{"SUB S()\nN = 0\nFOR I = 9223372036854775806 TO 9223372036854775807: N = N + 1: NEXT\nPRINT N\nEND SUB\nS",
              "2\n"},
    IdiomCase{"M = 9223372036854775807\nPRINT M = M + 1, M < M + 1, -M - 2 < -M - 1, [M] = [M - 1]",
              "FALSE TRUE TRUE [FALSE]\n"}));

INSTANTIATE_TEST_SUITE_P(ArraysInIf, Idiom, ::testing::Values(
    IdiomCase{"IF [1, 2] = [1, 2, 3] THEN PRINT \"equal\"",
              "!Arrays of different lengths (2 and 3) compared element by element; LEN(A) = LEN(B) ANDALSO "
              "ALL(A = B) asks whether two arrays are equal"},
    IdiomCase{"PRINT [[1, 2]] = [[1]]",
              "!Arrays of different lengths (2 and 1) compared element by element; LEN(A) = LEN(B) ANDALSO "
              "ALL(A = B) asks whether two arrays are equal"},
    IdiomCase{"IF [] = [] THEN PRINT \"equal\" ELSE PRINT \"not taken\"", "not taken\n"},
    IdiomCase{"A = []: B = []\nPRINT LEN(A) = LEN(B) ANDALSO ALL(A = B), [1, 2] = [1, 3], [1, 2] = 1", "TRUE [TRUE, FALSE] [TRUE, FALSE]\n"}));

// What the guide's common mistakes show: these run, and mean what zvBasic says.
INSTANTIATE_TEST_SUITE_P(CommonMistakes, Idiom, ::testing::Values(
    IdiomCase{"PRINT -2 ^ 2, -(2 ^ 2)", "4 -4\n"},
    IdiomCase{"A = [1, 2]: PRINT A + [4], APPEND(A, [4])", "[5, 6] [1, 2, 4]\n"},
    IdiomCase{"N = 0\nDO\nN = N + 1\nFOR I = 1 TO 3\nIF I = 2 THEN EXITDO\nNEXT\nIF N = 3 THEN EXITDO\nLOOP\nPRINT N; I",
              "32\n"}));

}  // namespace
}  // namespace zvb::test
