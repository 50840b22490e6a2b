// The machine's fast paths (fused instructions of the run stream, in-place number
// paths, call and method caches) against the general paths
// that the fast-path switch leaves: every program prints the same both ways, including
// where a fast path must notice that it does not apply.
#include "engine/fast_paths.h"
#include "unit/compiler/compiler_test_support.h"

namespace zvb::test {
namespace {

// Runs the text with the fast paths forced on or off.
std::string run_with(const std::string& source, bool fast) {
    fast_paths_override(fast ? 1 : 0);
    std::string out = run_text(source);
    fast_paths_override(-1);
    return out;
}

struct BothWays {
    const char* source;
    const char* expected;  // output, then "!" and the error text if the run fails
};

void PrintTo(const BothWays& c, std::ostream* os) { *os << '"' << c.source << '"'; }

class FastAndGeneral : public ::testing::TestWithParam<BothWays> {};

TEST_P(FastAndGeneral, SameOutput) {
    EXPECT_EQ(run_with(GetParam().source, true), GetParam().expected);
    EXPECT_EQ(run_with(GetParam().source, false), GetParam().expected);
}

// Each fused pattern where it applies and where its operands send it back to the
// compiled instructions.
INSTANTIATE_TEST_SUITE_P(FusedPatterns, FastAndGeneral, ::testing::Values(
    // Compare and branch on the top, on two locals, on a local and a constant.
    BothWays{"A = 2: B = 3\nIF A * 1 < B * 1 THEN PRINT \"lt\"\nIF \"a\" < \"b\" THEN PRINT \"s\"", "lt\ns\n"},
    BothWays{"SUB T(A, B)\nIF A < B THEN\nPRINT 1;\nELSE\nPRINT 0;\nENDIF\nIF A >= 2 THEN\nPRINT \"y\"\nELSE\nPRINT \"n\"\nENDIF\n"
             "END SUB\nT 1, 2: T 2.5, 1.5: T 1, 2.5: T \"b\", \"a\"",
             "1n\n0y\n1n\n0n\n"},
    // A step stored back: integers, floats, overflow to FLOAT64, a string grown.
    BothWays{"SUB T(I)\nI = I + 1: I = I * 2: I = I - 0.5: PRINT I\nEND SUB\nT 1: T 9223372036854775806",
             "3.5\n18446744073709551616\n"},
    BothWays{"SUB T(S)\nS = S + \"b\": PRINT S\nEND SUB\nT \"a\"", "ab\n"},
    // A member updated in place: a number, then a member of another kind, a missing
    // one, and keys of different text.
    BothWays{"TYPE P\nN\nSUB ADD(D)\nTHIS.N = THIS.N + D\nTHIS.N = THIS.N * 2\nEND SUB\nENDTYPE\n"
             "DIM X AS P: X.ADD(1): X.ADD(0.5): PRINT X.N\nX.N = \"s\": X.ADD(\"t\"): PRINT X.N",
             "5\nstst\n"},
    BothWays{"FUNCTION F(M)\nM.K = M.K + 1\nM.J = M.K + 1\nRETURN M\nEND FUNCTION\n"
             "M = {\"K\": 1}: M = F(M): PRINT M.K; M.J\nM = {}: M = F(M): PRINT M.K",
             "23\n1\n"},
    // Globals in a top-level loop, and a step that meets a string.
    BothWays{"S = 0.0\nFOR I = 1 TO 4\nS = S + I * 0.5\nNEXT\nPRINT S; I", "55\n"},
    BothWays{"T = 1\nFOR I = 1 TO 3: T = T * I: NEXT: PRINT T\nS = \"x\": S = S + 1: PRINT S", "6\nx1\n"}));

// Every instruction with a general handler, its errors included.
INSTANTIATE_TEST_SUITE_P(GeneralHandlers, FastAndGeneral, ::testing::Values(
    BothWays{"PRINT 7 \\ 2, 7 MOD 3, -7 MOD 3, 7.5 MOD 2, 2 * 3.5, 1 / 4, 5 - 7", "3 1 -1 1.5 7 0.25 -2\n"},
    BothWays{"PRINT 9223372036854775807 + 1; -(-9223372036854775807 - 1)",
             "92233720368547758089223372036854775808\n"},
    BothWays{"PRINT 1.5 / 0", "!Division by zero at arithmetic helper"},
    BothWays{"PRINT 1 / 0", "!Division by zero at arithmetic helper"},
    BothWays{"PRINT 7 \\ 0", "!Division by zero"},
    BothWays{"PRINT 1 = 1.0, 2 <> 3, \"a\" + 1, NOT TRUE, -2.5", "TRUE TRUE a1 FALSE -2.5\n"},
    BothWays{"A = [1, 2, 3]: A[1] = 9: PRINT A[1]; A[5]", "9!Array index out of bounds: 5"},
    BothWays{"M = {\"X\": 1}: M[\"X\"] = M[\"X\"] + 1: M.Y = 3: PRINT M.X; M.Y; M.Z", "23NONE\n"},
    BothWays{"FUNCTION F(N)\nIF N < 2 THEN RETURN N\nRETURN F(N - 1) + F(N - 2)\nEND FUNCTION\nPRINT F(15)", "610\n"},
    BothWays{"FUNCTION F(N)\nRETURN N\nEND FUNCTION\nPRINT F(1, 2)", "!Function 'F' expects 1 args, got 2"}));

// A method call on an instance held in a top-level variable or a local, whose type
// changes between calls at the same site: the call cache must notice.
INSTANTIATE_TEST_SUITE_P(MethodCaches, FastAndGeneral, ::testing::Values(
    BothWays{"TYPE A\nSUB HI()\nPRINT \"A\";\nEND SUB\nENDTYPE\nTYPE B\nSUB HI()\nPRINT \"B\";\nEND SUB\nENDTYPE\n"
             "DIM X AS A: DIM Y AS B\nFOR I = 1 TO 4\nX.HI()\nT = X: X = Y: Y = T\nNEXT",
             "ABAB"},
    BothWays{"TYPE A\nSUB HI()\nPRINT \"A\";\nEND SUB\nENDTYPE\nTYPE AB\nSUB HI()\nPRINT \"AB\";\nEND SUB\nENDTYPE\n"
             "SUB RUN()\nDIM X AS A: DIM Y AS AB\nFOR I = 1 TO 4\nX.HI()\nT = X: X = Y: Y = T\nNEXT\nEND SUB\nRUN",
             "AABAAB"},
    // The instance replaced by a map of another type mark, then by a number.
    BothWays{"TYPE A\nSUB HI()\nPRINT \"A\";\nEND SUB\nENDTYPE\nDIM X AS A\nFOR I = 1 TO 3\nX.HI()\n"
             "IF I = 1 THEN X.__TYPE__ = \"Q\"\nIF I = 2 THEN X = 5\nNEXT",
             "A!Undefined function: Q.HI"},
    // A local of a function hides the global of the same name.
    BothWays{"TYPE A\nSUB HI()\nPRINT \"A\";\nEND SUB\nENDTYPE\nTYPE B\nSUB HI()\nPRINT \"B\";\nEND SUB\nENDTYPE\n"
             "SUB S()\nDIM X AS B\nX.HI()\nEND SUB\nDIM X AS A\nFOR I = 1 TO 2\nX.HI()\nS\nNEXT",
             "ABAB"}));

// Strings held by several variables while one of them grows: the others keep their text.
INSTANTIATE_TEST_SUITE_P(SharedStrings, FastAndGeneral, ::testing::Values(
    BothWays{"A = \"x\": B = A: A = A + \"y\": A = A + \"z\": PRINT A; \" \"; B", "xyz x\n"},
    BothWays{"SUB T(A)\nB = A: A = A + \"y\": PRINT A; \" \"; B\nEND SUB\nT \"x\"", "xy x\n"},
    BothWays{"L = [\"x\"]: A = L[0]: A = A + \"y\": PRINT A; \" \"; L[0]", "xy x\n"}));

TEST(FastPathSwitch, OverrideTakesEffectAtTheNextRunAndGivesTheEnvironmentBack) {
    const bool from_environment = fast_paths_enabled();
    fast_paths_override(0);
    EXPECT_FALSE(fast_paths_enabled());
    fast_paths_override(1);
    EXPECT_TRUE(fast_paths_enabled());
    fast_paths_override(-1);
    EXPECT_EQ(fast_paths_enabled(), from_environment);
}

}  // namespace
}  // namespace zvb::test
