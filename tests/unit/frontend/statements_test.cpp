// Statements: one table of source-to-tree cases per group of statement forms, the
// look-ahead rules of statements led by an identifier, one-line and block IF, and
// the lines that statements record.
#include <gtest/gtest.h>

#include <regex>

#include "frontend_test_util.h"

namespace zvb {
namespace {

using TreeCase = test::SourceCase;

class StatementTrees : public testing::TestWithParam<TreeCase> {};

TEST_P(StatementTrees, Parse) { EXPECT_EQ(test::program_sexpr(GetParam().source), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    KeywordStatements, StatementTrees,
    testing::Values(
        TreeCase{"PRINT", "(print)"},
        TreeCase{"PRINT A;", "(print A nonl)"},
        TreeCase{"PRINT A, B; C", "(print A , B ; C)"},
        TreeCase{"PRINT A, B,", "(print A , B nonl)"},
        TreeCase{"RETURN\nRETURN 1 + 2", "(return) (return (+ 1 2))"},
        TreeCase{"RETURN: X = 1\nRETURN 5: X = 2", "(return) (assign X 1) (return 5) (assign X 2)"},
        TreeCase{"THROW: THROW \"boom\"", "(throw) (throw \"boom\")"},
        // CALL takes one expression: without parentheses F is only read, not called.
        TreeCase{"CALL F\nCALL F(1)", "(expr F) (expr (call F 1))"},
        TreeCase{"END\nEND: PRINT 1\nEND", "(end) (end) (print 1) (end)"},
        TreeCase{"SLEEP 10: STOP: CURSOR 0: OPTION NOCOLOR",
                 "(sleep 10) (stop) (cursor 0) (option NOCOLOR)"},
        TreeCase{"COLOR 14, 1: LOCATE 2, 3: CLS: CLS 1, 2",
                 "(color 14 1) (locate 2 3) (cls) (cls 1 2)"},
        // Graphics keywords are calls of the builtin of the same name, without
        // parentheses around the arguments.
        TreeCase{"PSET 10, 20\nPSET (10)\nSCREENFLIP\nTEXT 1, 2, \"hi\"",
                 "(expr (call PSET 10 20)) (expr (call PSET 10)) (expr (call SCREENFLIP)) "
                 "(expr (call TEXT 1 2 \"hi\"))"},
        TreeCase{"EXITFUNC: EXITDO: EXITFOR: CONTINUEFOR: CONTINUEDO: CONTINUELOOP",
                 "(exit-func) (exit) (exit) (continue) (continue) (continue)"},
        TreeCase{"THIS.X = 1\nTHIS.TEXT = 2\nTHIS.M(1, 2)\nTHIS.M",
                 "(set THIS (\"X\") 1) (set THIS (\"TEXT\") 2) (expr (call THIS.M 1 2)) (expr (member THIS M))"},
        TreeCase{"ON \"KEYDOWN\" CALL HANDLE_KEY", "(expr (call __EVENT_ON \"KEYDOWN\" HANDLE_KEY@))"},
        TreeCase{"RAISEEVENT \"TICK\", 1, 2", "(expr (call __EVENT_RAISE \"TICK\" 1 2))"},
        TreeCase{"HELP\nHELP PRINT\nHELP \"x y\"",
                 "(expr (call HELP)) (expr (call HELP \"PRINT\")) (expr (call HELP \"x y\"))"},
        TreeCase{"MODULE M\nEXPORT MODULE M\nMODULE", "(expr 0) (expr 0) (expr 0)"},
        TreeCase{"DECLARE FUNC BEEP LIB \"kernel32\" (F AS LONG, D AS INT32)",
                 "(expr (call __FFI_DECLARE \"BEEP\" \"kernel32\" \"BEEP\" [\"INTEGER\" \"INTEGER\"] [\"F\" \"D\"] "
                 "\"INTEGER\"))"},
        TreeCase{"DECLARE SUB NAP LIB \"k\" ALIAS \"Sleep\" (MS AS DOUBLE, B AS RETURN) AS INT64",
                 "(expr (call __FFI_DECLARE \"NAP\" \"k\" \"Sleep\" [\"DOUBLE\" \"RETURN\"] [\"MS\" \"B\"] "
                 "\"INTEGER\"))"},
        TreeCase{"DECLARE SUB S LIB \"k\" ()", "(expr (call __FFI_DECLARE \"S\" \"k\" \"S\" [] [] \"VOID\"))"},
        TreeCase{"ASYNC FUNC F()\nRETURN 1\nEND FUNC", "(function F () async (return 1))"},
        TreeCase{"STATIC DIM A, B = 2", "(dim A static) (dim B = 2 static)"},
        // EXPORT marks only the statement it returns, and only declarations and
        // assignments (a dotted one exports nothing, as it names no module variable).
        TreeCase{"EXPORT FUNC F()\nEND FUNC", "(export (function F ()))"},
        TreeCase{"EXPORT DIM A, B", "(export (dim A)) (dim B)"},
        TreeCase{"EXPORT DIM P AS POINT", "(export (dim P AS OBJECT udt POINT))"},
        TreeCase{"EXPORT CONST K = 1\nEXPORT TYPE T\nENDTYPE", "(export (const K 1)) (export (type T (fields)))"},
        TreeCase{"EXPORT X = 1\nEXPORT ENUM E\nENDENUM", "(export (assign X 1)) (enum E)"},
        TreeCase{"EXPORT P.X = 1\nEXPORT A[0] = 1", "(export (assign P.X 1)) (set A (0) 1)"}));

INSTANTIATE_TEST_SUITE_P(
    Declarations, StatementTrees,
    testing::Values(
        TreeCase{"LET X AS DOUBLE = 1\nLET Y = 2", "(let X AS FLOAT64 1) (let Y 2)"},
        TreeCase{"CONST PI2 = 6.28", "(const PI2 6.28)"},
        TreeCase{"DIM X\nDIM X = 5\nDIM X AS INTEGER = 5", "(dim X) (dim X = 5) (dim X AS INT64 = 5)"},
        TreeCase{"DIM X AS POINT\nDIM X AS POINT(1, 2)",
                 "(dim X AS OBJECT udt POINT) (dim X AS OBJECT udt POINT ctor (1 2))"},
        TreeCase{"DIM M AS MAP\nDIM D AS DATE\nDIM P AS GEOM.POINT",
                 "(dim M AS OBJECT) (dim D AS STRING udt DATE) (dim P AS OBJECT udt GEOM.POINT)"},
        TreeCase{"DIM A[3, 4]\nDIM A[]", "(dim A AS ARRAY = (call ZEROS [3 4])) (dim A AS ARRAY = (call ZEROS []))"},
        TreeCase{"DIM A[3] AS INTEGER", "(dim A AS ARRAY OF INT64 = (call ZEROS [3]))"},
        TreeCase{"DIM A[2, 3] AS POINT(XS, YS)",
                 "(dim A AS ARRAY OF OBJECT udt POINT = (call __MAKE_UDT_ARRAY__ [2 3] \"POINT\" XS YS))"},
        TreeCase{"DIM A AS INTEGER[]\nDIM A AS STRING[]",
                 "(dim A AS ARRAY OF INT64 = []) (dim A AS ARRAY OF STRING = [])"},
        TreeCase{"DIM A AS POINT[]", "(dim A AS ARRAY OF OBJECT udt POINT = (call __MAKE_UDT_ARRAY__ [0] \"POINT\"))"},
        TreeCase{"DIM A[2] AS POINT[]", "(dim A AS ARRAY OF OBJECT udt POINT = (call ZEROS [2]))"},
        TreeCase{"DIM A AS ARRAY OF INTEGER\nDIM A AS ARRAY\nDIM A AS ARRAY OF STRING",
                 "(dim A AS ARRAY OF INT64) (dim A AS ARRAY) (dim A AS ARRAY OF STRING)"},
        TreeCase{"DIM X AS REACT INTEGER", "(dim X AS INT64)"},
        TreeCase{"DIM A[3] = [1, 2, 3]", "(dim A AS ARRAY = [1 2 3])"},
        TreeCase{"DIM A, B AS STRING, C[2]", "(dim A) (dim B AS STRING) (dim C AS ARRAY = (call ZEROS [2]))"},
        TreeCase{"FUNCTION F(A, B AS INTEGER) AS STRING\nRETURN A\nEND FUNCTION",
                 "(function F (A B:INT64) AS STRING (return A))"},
        TreeCase{"FUNC F()\nENDFUNC\nFUNC G()\nEND FUNC\nFUNCTION H()\n\nEND FUNCTION",
                 "(function F ()) (function G ()) (function H ())"},
        TreeCase{"SUB S(): PRINT 1: END SUB", "(sub S () (print 1))"},
        // END on its own line is the END statement, not the end of the SUB.
        TreeCase{"SUB S()\nEND\nEND SUB", "(sub S () (end))"},
        // Further declarators of a last DIM stay in the body.
        TreeCase{"FUNCTION F()\nDIM A, B\nEND FUNCTION\nX = 1", "(function F () (dim A) (dim B)) (assign X 1)"}));

// Statements led by an identifier: the token after it decides the form.
INSTANTIATE_TEST_SUITE_P(
    IdentifierStatements, StatementTrees,
    testing::Values(
        // Command words, unless "(", "->", ":", "." or "=" follows.
        TreeCase{"CD \"/tmp\"\nPWD", "(print (call CD \"/tmp\")) (print (call PWD))"},
        TreeCase{"DIR\nDUMP \"x\"\nKILL \"a\", \"b\"",
                 "(expr (call DIR)) (expr (call DUMP \"x\")) (expr (call KILL \"a\" \"b\"))"},
        TreeCase{"DIR(x)\nCD(x)\nCD = 5\nTRON:", "(expr (call DIR X)) (expr (call CD X)) (assign CD 5) (label TRON)"},
        // Labels.
        TreeCase{"START:\nPRINT 1", "(label START) (print 1)"},
        TreeCase{"A: B = 1", "(label A) (assign B 1)"},
        // Reactive bindings keep their source text, tokens joined by blanks.
        TreeCase{"TOTAL -> A + B", "(react TOTAL \"A + B\" (+ A B))"},
        TreeCase{"T -> F(\"x\", P.Q)", "(react T \"F ( x , P . Q )\" (call F \"x\" P.Q))"},
        TreeCase{"P.X -> A * 2", "(react P.X \"A * 2\" (* A 2))"},
        // Assignments to plain, dotted, indexed and member targets.
        TreeCase{"X = 1\nP.X = 1\nA.B.C = 1", "(assign X 1) (assign P.X 1) (assign A.B.C 1)"},
        TreeCase{"A[1] = 2\nA{1} = 2", "(set A (1) 2) (set A (1) 2)"},
        TreeCase{"A[1, 2] = 3\nA[1][2] = 3", "(set A (1 2) 3) (set A (1 2) 3)"},
        TreeCase{"A.B[2] = 1", "(set A.B (2) 1)"},
        TreeCase{"A[1].B = 2", "(set-member (index A 1) B 2)"},
        TreeCase{"A[1].B[2] = 3", "(set-index (member (index A 1) B) 2 3)"},
        TreeCase{"OBJ.M(1).N = 2", "(set-member (call OBJ.M 1) N 2)"},
        TreeCase{"A[1].M(2).N = 3", "(set-member (method (index A 1) M 2) N 3)"},
        // Calls.
        TreeCase{"FOO\nFOO 1, 2\nFOO -1", "(expr (call FOO)) (expr (call FOO 1 2)) (expr (call FOO (- 1)))"},
        TreeCase{"FOO(1).X\nFOO + 1", "(expr (member (call FOO 1) X)) (expr (+ FOO 1))"},
        // "=" compares inside brackets and arguments, also of unparenthesised calls.
        TreeCase{"F(A = 1)[B = 2]\nFOO X = 1\nGFX.H X = 1",
                 "(expr (index (call F (= A 1)) (= B 2))) (expr (call FOO (= X 1))) (expr (call GFX.H (= X 1)))"},
        // Only one bracket group after a dotted name is looked ahead at: the rest is a
        // method call of B on A with the argument [1][2] = 3.
        TreeCase{"A.B[1][2] = 3", "(expr (method A B (= (index [1] 2) 3)))"},
        TreeCase{"A[1]\nA[1].M(2)", "(expr (index A 1)) (expr (method (index A 1) M 2))"},
        // Dotted names: builtin families, object members and methods.
        TreeCase{"GFX.LINE 1, 2, 3, 4\nGFX.LINE(1, 2, 3, 4)\nGFX.LINE (1), 2, 3, 4",
                 "(expr (call GFX.LINE 1 2 3 4)) (expr (call GFX.LINE 1 2 3 4)) (expr (call GFX.LINE 1 2 3 4))"},
        TreeCase{"GFX.CLS\nA.B.C\nSOUND.STOP", "(expr (call GFX.CLS)) (expr (call A.B.C)) (expr (call SOUND.STOP))"},
        TreeCase{"P.M(1)\nP.M (1)\nP.M 5\nP.X",
                 "(expr (call P.M 1)) (expr (method P M 1)) (expr (method P M 5)) (expr (member P X))"},
        TreeCase{"P.M(1).N\nP.M(1)[2]", "(expr (member (call P.M 1) N)) (expr (index (call P.M 1) 2))"},
        // Unparenthesised arguments may start with "[": a family call, or a method call
        // on an object with a short name (so a dotted name never indexes here).
        TreeCase{"GFX.DRAW [1, 2]\nP.M [1]", "(expr (call GFX.DRAW [1 2])) (expr (method P M [1]))"}));

INSTANTIATE_TEST_SUITE_P(
    Conditionals, StatementTrees,
    testing::Values(
        TreeCase{"IF A THEN B = 1 ELSE B = 2", "(if (A (assign B 1)) (else (assign B 2)))"},
        TreeCase{"IF A THEN ELSE B = 2", "(if (A) (else (assign B 2)))"},
        TreeCase{"IF A THEN B = 1 ELSE\nC = 1", "(if (A (assign B 1)) (else)) (assign C 1)"},
        TreeCase{"IF A THEN IF B THEN C = 1 ELSE C = 2",
                 "(if (A (if (B (assign C 1)) (else (assign C 2)))))"},
        // The IF after THEN takes the first ELSE, the outer IF the next one.
        TreeCase{"IF A THEN IF B THEN C = 1 ELSE C = 2: D = 1 ELSE C = 3",
                 "(if (A (if (B (assign C 1)) (else (assign C 2) (assign D 1)))) (else (assign C 3)))"},
        TreeCase{"IF A THEN IF B THEN IF C THEN X ELSE Y ELSE Z ELSE W",
                 "(if (A (if (B (if (C (expr (call X))) (else (expr (call Y))))) (else (expr (call Z))))) "
                 "(else (expr (call W))))"},
        TreeCase{"IF A THEN X ELSE IF B THEN Y ELSE Z",
                 "(if (A (expr (call X))) (else (if (B (expr (call Y))) (else (expr (call Z))))))"},
        TreeCase{"IF A THEN PRINT X ELSE RETURN 0", "(if (A (print X)) (else (return 0)))"},
        // A lone name before ELSE is a call, as on a line of its own.
        TreeCase{"IF A THEN FOO ELSE BAR", "(if (A (expr (call FOO))) (else (expr (call BAR))))"},
        TreeCase{"IF A THEN X = 1: Y = 2\nZ = 3", "(if (A (assign X 1) (assign Y 2))) (assign Z 3)"},
        // The continued part of a line is no longer part of a one-line IF.
        TreeCase{"IF A THEN X = 1: _\nY = 2", "(if (A (assign X 1))) (assign Y 2)"},
        TreeCase{"IF A THEN DIM P, Q\nZ = 1", "(if (A (dim P) (dim Q))) (assign Z 1)"},
        TreeCase{"IF A THEN\nX = 1\nELSEIF B THEN\nX = 2\nELSEIF C THEN: X = 3\nELSE\nX = 4\nEND IF",
                 "(if (A (assign X 1)) (B (assign X 2)) (C (assign X 3)) (else (assign X 4)))"},
        TreeCase{"IF A THEN\nX = 1\nENDIF\nY = 2", "(if (A (assign X 1))) (assign Y 2)"},
        TreeCase{"IF A THEN\nEND\nEND IF", "(if (A (end)))"},
        TreeCase{"IF A THEN\nELSE\nENDIF", "(if (A) (else))"},
        TreeCase{"IF A THEN\nIF B THEN C ELSE D\nENDIF",
                 "(if (A (if (B (expr (call C))) (else (expr (call D))))))"}));

INSTANTIATE_TEST_SUITE_P(
    LoopsAndJumps, StatementTrees,
    testing::Values(
        TreeCase{"FOR I = 1 TO 10 STEP 2\nPRINT I\nNEXT I", "(for I 1 10 step 2 (print I))"},
        TreeCase{"FOR I = 1 TO 3: PRINT I: NEXT", "(for I 1 3 (print I))"},
        TreeCase{"FOR I = 1 TO 3 PRINT I\nNEXT J", "(for I 1 3 (print I))"},
        TreeCase{"FOR EACH X IN LIST\nPRINT X\nNEXT", "(for-each X LIST (print X))"},
        TreeCase{"FOR I = 1 TO 2\nDIM A, B\nNEXT", "(for I 1 2 (dim A) (dim B))"},
        TreeCase{"DO\nLOOP", "(do)"},
        TreeCase{"DO UNTIL X\nLOOP", "(do pre until X)"},
        TreeCase{"DO\nX = 1\nLOOP WHILE X < 3", "(do post while (< X 3) (assign X 1))"},
        TreeCase{"DO WHILE X: X = X - 1: LOOP", "(do pre while X (assign X (- X 1)))"},
        TreeCase{"GOTO START", "(goto START)"},
        TreeCase{"INPUT X\nINPUT P.X", "(input X) (input P.X)"},
        TreeCase{"INPUT \"Name\"; N$\nINPUT \"Age\", A", "(input \"Name\" ; N$) (input \"Age\" , A)"},
        TreeCase{"INPUT A, B", "(input A , B)"}));

INSTANTIATE_TEST_SUITE_P(
    Blocks, StatementTrees,
    testing::Values(
        TreeCase{"ENUM C: RED: GREEN = 5: BLUE: ENDENUM", "(enum C (RED 0) (GREEN 5) (BLUE 6))"},
        TreeCase{"ENUM C\nA = -3\nB\nSTOP\nENDENUM", "(enum C (A -3) (B -2) (STOP -1))"},
        TreeCase{"ENUM E\nENDENUM", "(enum E)"},
        TreeCase{"ENUM E\nA = 9223372036854775807\nB = 1\nC\nENDENUM", "(enum E (A 9223372036854775807) (B 1) (C 2))"},
        TreeCase{"SWITCH X\nCASE 1, 3 TO 5\nPRINT 1\nDEFAULT\nPRINT 2\nCASE 9\nENDSWITCH",
                 "(switch X (case (1 (3 TO 5)) (print 1)) (default (print 2)) (case (9)))"},
        TreeCase{"SWITCH X\nCASE 1\nDIM A, B\nCASE 2\nENDSWITCH", "(switch X (case (1) (dim A) (dim B)) (case (2)))"},
        TreeCase{"TRY\nX = 1\nCATCH\nPRINT ERR\nFINALLY\nPRINT 2\nENDTRY",
                 "(try ((assign X 1)) (catch (print ERR)) (finally (print 2)))"},
        TreeCase{"TRY: PRINT 1: CATCH: PRINT 2: ENDTRY", "(try ((print 1)) (catch (print 2)))"},
        TreeCase{"TRY\nFINALLY\nX = 1\nENDTRY", "(try () (finally (assign X 1)))"},
        // In a TYPE, tokens that start neither a field nor a method are skipped.
        TreeCase{"TYPE P\nX AS DOUBLE\nDIM Y\nSUB MOVE(D)\nEND SUB\nFUNC LEN() AS DOUBLE\nENDFUNC\nENDTYPE",
                 "(type P (fields X:FLOAT64 Y) (sub P.MOVE (THIS:OBJECT D)) (function P.LEN (THIS:OBJECT) AS FLOAT64))"},
        TreeCase{"TYPE P\nTEXT AS STRING\nTEXT AS POINT\nENDTYPE", "(type P (fields POINT))"},
        TreeCase{"[A, B] = F()\n[A, B] = [B, A]", "(destructure (A B) (call F)) (destructure (A B) [B A])"}));

// Hidden temporaries are numbered by a process-wide counter.
std::string without_temporary_numbers(const std::string& s) {
    return std::regex_replace(s, std::regex("__destr_[0-9]+"), "__destr_#");
}

TEST(Destructuring, GroupsAssignThroughFreshTemporaries) {
    StmtList program = test::parse_text("[M[1], B] = [2, 3]\n[M[1][2], B] = X\n[A[I], A[J]] = [A[J], A[I]]");
    ASSERT_EQ(program.size(), 3u);
    EXPECT_EQ(without_temporary_numbers(stmt_to_sexpr(*program[0])),
              "(destructure-group (let __destr_# 2) (let __destr_# 3) (set M (1) __destr_#) (let B __destr_#))");
    EXPECT_EQ(without_temporary_numbers(stmt_to_sexpr(*program[1])),
              "(destructure-group (let __destr_# X) (set M (1 2) (index __destr_# 0)) "
              "(let B (index __destr_# 1)))");
    // Both elements are read into temporaries before either target is written.
    const Stmt& swap = *program[2];
    ASSERT_EQ(swap.body.size(), 4u);
    EXPECT_EQ(swap.body[0]->kind, StmtKind::LET);
    EXPECT_EQ(swap.body[1]->kind, StmtKind::LET);
    EXPECT_EQ(swap.body[2]->value->name, swap.body[0]->name);
    EXPECT_EQ(swap.body[3]->value->name, swap.body[1]->name);
    // Every temporary name is new, also across parses of the same text.
    StmtList again = test::parse_text("[M[1], B] = [2, 3]");
    std::set<std::string> names;
    for (const Stmt* s : {program[0].get(), program[1].get(), program[2].get(), again[0].get()})
        for (const StmtPtr& part : s->body)
            if (part->kind == StmtKind::LET && part->name.rfind("__destr_", 0) == 0) names.insert(part->name);
    EXPECT_EQ(names.size(), 2u + 1u + 2u + 2u);
    for (const StmtPtr& part : program[0]->body) EXPECT_EQ(part->line, 1);
}

TEST(StatementLines, StatementsRecordTheLineOfTheirLeadingToken) {
    StmtList program = test::parse_text(
        "\n"
        "DIM A, B\n"          // line 2: both declarators
        "STATIC DIM C, D\n"   // line 3
        "IF X THEN\n"         // line 4
        "  Y = 1\n"           // line 5
        "END IF\n"
        "FOO 1, _\n"          // line 7, continued
        "  2\n");
    ASSERT_EQ(program.size(), 6u);
    EXPECT_EQ(program[0]->line, 2);
    EXPECT_EQ(program[1]->line, 2);
    EXPECT_EQ(program[2]->line, 3);
    EXPECT_EQ(program[3]->line, 3);
    EXPECT_EQ(program[4]->line, 4);
    EXPECT_EQ(program[4]->cases[0].body[0]->line, 5);
    EXPECT_EQ(program[5]->line, 7);
    EXPECT_EQ(program[5]->value->args[1]->line, 8);
}

TEST(SyntaxTree, NewNodesStartInTheirInitialState) {
    StmtPtr s = new_stmt();
    EXPECT_TRUE(s->newline);
    EXPECT_TRUE(s->is_while);
    EXPECT_TRUE(s->exit_function);
    EXPECT_FALSE(s->pre_test || s->is_async || s->is_const || s->is_static || s->is_exported);
    EXPECT_EQ(new_expr()->op, TokenKind::PLUS);
    // INPUT without a prompt clears newline, which a new statement has set.
    EXPECT_FALSE(test::parse_text("INPUT X")[0]->newline);
}

}  // namespace
}  // namespace zvb
