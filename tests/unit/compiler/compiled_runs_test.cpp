// Compiled programs that run: behaviour of statements that needs no user calls,
// through the whole road (lex, parse, compile, run) with captured output.
#include "unit/compiler/compiler_test_support.h"

namespace zvb::test {
namespace {

struct RunCase {
    const char* source;
    const char* expected;  // output, then "!" and the error text if the run fails
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << '"' << c.source << '"'; }

class CompiledRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(CompiledRun, Output) { EXPECT_EQ(run_text(GetParam().source), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Loops, CompiledRun, ::testing::Values(
    RunCase{"FOR I = 1 TO 3: PRINT I;: NEXT: PRINT \"/\"; I", "123/4\n"},
    RunCase{"FOR I = 10 TO 1 STEP -3: PRINT I;\" \";: NEXT", "10 7 4 1 "},
    RunCase{"FOR I = 1 TO 2 STEP 0.5: PRINT I;\" \";: NEXT", "1 1.5 2 "},
    // A negative step held in a variable, or computed, counts down and ends.
    RunCase{"S = -2\nFOR I = 10 TO 1 STEP S: PRINT I;\" \";: NEXT", "10 8 6 4 2 "},
    RunCase{"S = 2\nFOR I = 3 TO 1 STEP -S: PRINT I;\" \";: NEXT: PRINT \"done\"", "3 1 done\n"},
    RunCase{"S = 2\nFOR I = 1 TO 3 STEP -(-S): PRINT I;\" \";: NEXT", "1 3 "},
    RunCase{"S = -1\nFOR I = 1 TO 3 STEP S: PRINT I;: NEXT: PRINT \"none\"", "none\n"},
    // The limit is evaluated on every pass.
    RunCase{"N = 5\nFOR I = 1 TO N: N = N - 1: PRINT I;: NEXT", "123"},
    RunCase{"FOR I = 1 TO 5\nIF I = 2 THEN CONTINUEFOR\nIF I = 4 THEN EXITFOR\nPRINT I;\nNEXT", "13"},
    RunCase{"I = 0\nDO WHILE I < 3: I = I + 1: PRINT I;: LOOP", "123"},
    RunCase{"I = 0\nDO UNTIL I >= 3: I = I + 1: PRINT I;: LOOP", "123"},
    RunCase{"I = 5\nDO: PRINT I;: LOOP WHILE I < 3", "5"},
    RunCase{"I = 0\nDO\nI = I + 1\nIF I > 3 THEN EXITDO\nPRINT I;\nLOOP", "123"},
    // CONTINUE in a loop tested after LOOP evaluates the test.
    RunCase{"I = 0\nDO\nI = I + 1\nIF I = 3 THEN CONTINUEDO\nPRINT I;\nLOOP WHILE I < 3", "12"},
    RunCase{"I = 0\nDO\nI = I + 1\nIF I = 3 THEN CONTINUEDO\nPRINT I;\nLOOP UNTIL I >= 3", "12"},
    RunCase{"FOR EACH C IN \"abc\": PRINT C; \".\";: NEXT", "a.b.c."},
    // Two FOR EACH loops on one line each have their own iteration.
    RunCase{"FOR EACH A IN [1, 2]: FOR EACH B IN [\"x\", \"y\"]: PRINT A; B; \" \";: NEXT: NEXT", "1x 1y 2x 2y "},
    RunCase{"FOR EACH A IN [1, 2, 3]\nIF A = 2 THEN CONTINUEFOR\nPRINT A;\nNEXT", "13"}));

INSTANTIATE_TEST_SUITE_P(Blocks, CompiledRun, ::testing::Values(
    RunCase{"X = 4\nSWITCH X\nCASE 1, 2\nPRINT \"low\"\nCASE 3 TO 5\nPRINT \"mid\"\nDEFAULT\nPRINT \"other\"\nENDSWITCH",
            "mid\n"},
    RunCase{"SWITCH \"q\"\nCASE \"a\"\nPRINT \"a\"\nENDSWITCH\nPRINT \"after\"", "after\n"},
    // DEFAULT falls through into the tests of the cases after it.
    RunCase{"SWITCH 2\nDEFAULT\nPRINT \"d\";\nCASE 2\nPRINT \"two\"\nENDSWITCH", "dtwo\n"},
    // Leaving a SWITCH by EXIT, CONTINUE or GOTO drops its subject: the outer SWITCH
    // still tests its own subject afterwards.
    RunCase{"SWITCH \"outer\"\nDEFAULT\nFOR I = 1 TO 3\nSWITCH I\nCASE 2\nEXITFOR\nENDSWITCH\nNEXT\n"
            "CASE \"outer\"\nPRINT \"outer matched\"\nENDSWITCH",
            "outer matched\n"},
    RunCase{"SWITCH \"outer\"\nDEFAULT\nFOR I = 1 TO 3\nSWITCH I\nCASE 1, 2\nCONTINUEFOR\nENDSWITCH\nNEXT\n"
            "CASE \"outer\"\nPRINT \"outer matched\"\nENDSWITCH",
            "outer matched\n"},
    RunCase{"SWITCH \"outer\"\nDEFAULT\nSWITCH 1\nCASE 1\nGOTO OUT\nENDSWITCH\nOUT:\n"
            "CASE \"outer\"\nPRINT \"outer matched\"\nENDSWITCH",
            "outer matched\n"},
    // A GOTO into a case body from outside finds a balanced stack at its end.
    RunCase{"GOTO INSIDE\nSWITCH 1\nCASE 2\nINSIDE:\nPRINT \"in\"\nENDSWITCH\nPRINT \"out\"", "in\nout\n"},
    RunCase{"I = 0\nAGAIN:\nI = I + 1\nIF I < 3 THEN GOTO AGAIN\nPRINT I\nGOTO DONE\nPRINT \"skipped\"\nDONE:", "3\n"},
    RunCase{"IF 1 > 2 THEN PRINT \"a\" ELSE PRINT \"b\"", "b\n"},
    RunCase{"X = 2\nIF X = 1 THEN\nPRINT 1\nELSEIF X = 2 THEN\nPRINT 2\nELSE\nPRINT 3\nENDIF", "2\n"}));

INSTANTIATE_TEST_SUITE_P(Expressions, CompiledRun, ::testing::Values(
    // The right operand of a decided short-circuit is never evaluated.
    RunCase{"PRINT 0 ANDALSO 1 / 0; \" \"; 1 ORELSE 1 / 0", "0 1\n"},
    RunCase{"PRINT 1 ANDALSO 7; \" \"; 0 ORELSE \"x\"", "7 x\n"},
    RunCase{"PRINT 6 XOR 3; 6 BXOR 3; 6 BAND 3; 6 BOR 3; 1 SHL 4", "FALSE52716\n"},
    RunCase{"PRINT 0 XOR 3; \" \"; \"\" XOR \"\"; \" \"; [1, 0, 0] XOR [1, 1, 0]", "TRUE FALSE [FALSE, TRUE, FALSE]\n"},
    RunCase{"PRINT 2 IN [1, 2, 3]; \" \"; 7 MOD 4; \" \"; 7 \\ 2; \" \"; 2 ^ 10", "TRUE 3 3 1024\n"},
    RunCase{"A = [[1, 2], [3, 4]]\nA[1, 0] = 9\nA[0][1] = 8\nPRINT A; A[1, 0]", "[[1, 8], [9, 4]]9\n"},
    RunCase{"M = {\"k\": 1}\nM.K2 = 2\nM[\"k3\"] = 3\nPRINT M; M.K2", "{\"k\": 1, \"K2\": 2, \"k3\": 3}2\n"},
    RunCase{"[A, B] = [1, 2]\n[A, B] = [B, A]\nPRINT A; B", "21\n"},
    RunCase{"L = [1, 2]\n[L[0], L[1]] = [L[1], L[0]]\nPRINT L", "[2, 1]\n"},
    RunCase{"ENUM C: RED: GREEN = 5: BLUE: ENDENUM\nPRINT C.RED; C.GREEN; C.BLUE", "056\n"},
    RunCase{"CONST K = 2\nK = 3", "!Cannot assign to constant 'K'"},
    RunCase{"LET X AS INTEGER = 2.7\nDIM S AS STRING\nPRINT X; \"[\"; S; \"]\"", "2[]\n"},
    // Each pipe has its own temporary: the inner one does not overwrite the outer's.
    RunCase{"PRINT 5 |> ? + (? * 2 |> ? + 1)", "16\n"},
    RunCase{"PRINT 3 |> (? |> ? * 10) + ?", "33\n"}));

// A call site that has called a method goes on following the language's order of
// resolution: a variable of the call's own name, made later, is called instead.
TEST(CompiledRun, MethodCallSitesFollowLaterVariables) {
    EXPECT_EQ(run_text("TYPE T\nSUB HI(W)\nPRINT \"method \"; W\nEND SUB\nENDTYPE\n"
                       "SUB SHOUT(W)\nPRINT \"variable \"; W\nEND SUB\n"
                       "SUB CALL_IT(O)\nO.HI(1)\nEND SUB\n"
                       "DIM X AS T\nCALL_IT(X)\nCALL_IT(X)\n"
                       "O = 0\nO.HI = \"SHOUT\"\nCALL_IT(X)\n"),
              "method 1\nmethod 1\nvariable 1\n");
}

TEST(CompiledRun, EndStopsTheProgram) { EXPECT_EQ(run_text("PRINT 1\nEND\nPRINT 2"), "1\n"); }

TEST(CompiledRun, RuntimeErrorsCarryTheirLine) {
    Machine m;
    try {
        run_source(m.vm, "X = 1\n\nY = X \\ 0\n");
        FAIL() << "no error";
    } catch (const zvError& e) {
        EXPECT_EQ(e.code, kErrDivisionByZero);
        EXPECT_EQ(e.line, 3);
    }
}

TEST(CompiledRun, GlobalsStayInTheMachineBetweenRuns) {
    Machine m;
    run_source(m.vm, "X = 40");
    run_source(m.vm, "PRINT X + 2");
    EXPECT_EQ(m.out, "42\n");
    EXPECT_EQ(value_to_string(native_eval_lambda(m.vm, "X * 2")), "80");
    run_source(m.vm, "PRINT __EVAL_RESULT__");
    EXPECT_EQ(m.out, "42\n80\n");
}

// The hooks behind EXECUTE and EVAL: text runs in the same machine; EVAL's text is
// pasted into a statement, so its further lines run as statements.
TEST(SourceHooks, RunAndEvaluateTextInTheSameMachine) {
    Machine m;
    native_run_source_lambda(m.vm, "FUNCTION TWICE(X)\nRETURN X * 2\nEND FUNCTION\nPRINT \"defined\"");
    EXPECT_EQ(value_to_string(native_eval_lambda(m.vm, "TWICE(21)")), "42");
    EXPECT_EQ(value_to_string(native_eval_lambda(m.vm, "1\nPRINT \"second line\"")), "1");
    EXPECT_EQ(m.out, "defined\nsecond line\n");
    EXPECT_EQ(error_of([&] { native_eval_lambda(m.vm, "(1 +"); }), "Parse error at line 2: unexpected token '\\n'");
    // A failed evaluation leaves the previous result in place.
    run_source(m.vm, "PRINT __EVAL_RESULT__");
    EXPECT_EQ(m.out, "defined\nsecond line\n1\n");
}

}  // namespace
}  // namespace zvb::test
