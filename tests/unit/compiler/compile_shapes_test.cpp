// The code the compiler emits for each construct, as compact listings: one table of
// source texts with the listing of the main chunk or of one function.
#include "unit/compiler/compiler_test_support.h"

namespace zvb::test {
namespace {

struct ShapeCase {
    const char* source;
    const char* function;  // "" for the main chunk
    const char* expected;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << '"' << c.source << '"'; }

class CompileShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CompileShape, Listing) {
    const ShapeCase& c = GetParam();
    CompiledProgram p = compile_text(c.source);
    EXPECT_EQ(*c.function ? function_listing(p, c.function) : listing(p.main), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Expressions, CompileShape, ::testing::Values(
    ShapeCase{"", "", "END"},
    ShapeCase{"FUNCTION F()\nEND FUNCTION\nSUB S()\nEND SUB", "", "END"},
    ShapeCase{"FUNCTION F()\nEND FUNCTION", "F", "PUSH_CONST NONE; RETURN"},
    // XOR takes truth values, BXOR bits.
    ShapeCase{"X = 1 XOR 2: Y = 1 BXOR 2", "",
              "PUSH_CONST 1; NOT; PUSH_CONST 2; NOT; NE; STORE_GLOBAL X; PUSH_CONST 1; PUSH_CONST 2; BXOR; STORE_GLOBAL Y; END"},
    ShapeCase{"X = A ANDALSO B", "", "LOAD_GLOBAL A; DUP; JUMP_IF_FALSE ->11; POP; LOAD_GLOBAL B; STORE_GLOBAL X; END"},
    ShapeCase{"X = A ORELSE B", "", "LOAD_GLOBAL A; DUP; JUMP_IF_TRUE ->11; POP; LOAD_GLOBAL B; STORE_GLOBAL X; END"},
    ShapeCase{"X = -A + BNOT C: Y = NOT B", "",
              "LOAD_GLOBAL A; NEG; LOAD_GLOBAL C; BNOT; ADD; STORE_GLOBAL X; LOAD_GLOBAL B; NOT; STORE_GLOBAL Y; END"},
    ShapeCase{"X = {}: Y = {\"a\": 1}: Z = [1, [2]]", "",
              "MAKE_OBJECT 0; STORE_GLOBAL X; PUSH_CONST \"a\"; PUSH_CONST 1; MAKE_OBJECT 1; STORE_GLOBAL Y; "
              "PUSH_CONST 1; PUSH_CONST 2; MAKE_ARRAY 1; MAKE_ARRAY 2; STORE_GLOBAL Z; END"},
    ShapeCase{"X = A[1, 2].B", "",
              "LOAD_GLOBAL A; PUSH_CONST 1; INDEX; PUSH_CONST 2; INDEX; GET_FIELD \"B\"; STORE_GLOBAL X; END"},
    ShapeCase{"A[1].M(2, 3)", "", "LOAD_GLOBAL A; PUSH_CONST 1; INDEX; PUSH_CONST 2; PUSH_CONST 3; CALL_METHOD M/2; POP; END"},
    // A pipe into a name is the call of that name; into a function value written out it
    // goes through __PIPE_APPLY; "?" reads the pipe's temporary.
    ShapeCase{"FUNCTION F(X)\nRETURN X\nEND FUNCTION\nY = 3 |> F", "", "PUSH_CONST 3; CALL F/1; STORE_GLOBAL Y; END"},
    ShapeCase{"Y = 3 |> \"F\"", "", "PUSH_CONST \"F\"; PUSH_CONST 3; CALL __PIPE_APPLY/2; STORE_GLOBAL Y; END"},
    ShapeCase{"Y = 3 |> G(?, 1)", "",
              "PUSH_CONST 3; STORE_LOCAL __PIPE_TMP__; LOAD_LOCAL __PIPE_TMP__; PUSH_CONST 1; CALL G/2; STORE_GLOBAL Y; END"},
    // So is any other name: a builtin, also where a variable has its name, a function
    // defined later, a variable holding a function value, O.M a method of an instance.
    ShapeCase{"F = 1\nY = 3 |> F |> H", "", "PUSH_CONST 1; STORE_GLOBAL F; PUSH_CONST 3; CALL F/1; CALL H/1; STORE_GLOBAL Y; END"},
    ShapeCase{"Y = 3 |> O.M", "", "PUSH_CONST 3; CALL O.M/1; STORE_GLOBAL Y; END"},
    // A method of an object that is no plain name is called as a method.
    ShapeCase{"Y = 3 |> A[1].M", "",
              "LOAD_GLOBAL A; PUSH_CONST 1; INDEX; PUSH_CONST 3; CALL_METHOD M/1; STORE_GLOBAL Y; END"},
    // Nested pipes each have a temporary of their own.
    ShapeCase{"Y = 1 |> G(?, 2 |> H(?))", "",
              "PUSH_CONST 1; STORE_LOCAL __PIPE_TMP__; LOAD_LOCAL __PIPE_TMP__; PUSH_CONST 2; "
              "STORE_LOCAL __PIPE_TMP_1__; LOAD_LOCAL __PIPE_TMP_1__; CALL H/1; CALL G/2; STORE_GLOBAL Y; END"},
    // A call of a function's own variable calls the variable's value, loaded before the
    // arguments, even beside a program function of the name.
    ShapeCase{"F = 0\nSUB S(F)\nY = F(1)\nZ = 2 |> F\nEND SUB\nFUNCTION F(X)\nEND FUNCTION", "S",
              "LOAD_LOCAL F; PUSH_CONST 1; CALL_VALUE F/1; STORE_LOCAL Y; LOAD_LOCAL F; PUSH_CONST 2; "
              "CALL_VALUE F/1; STORE_LOCAL Z; RETURN_NONE"},
    ShapeCase{"SUB S()\nSTATIC DIM G\nY = G()\nEND SUB", "S",
              "STATIC_ONCE 0 ->11; PUSH_CONST 0; STORE_STATIC 0; LOAD_STATIC 0; CALL_VALUE G/0; STORE_LOCAL Y; "
              "RETURN_NONE"},
    ShapeCase{"SUB S()\nY = 1 |> G(?)\nEND SUB", "S",
              "PUSH_CONST 1; STORE_LOCAL __PIPE_TMP__; LOAD_LOCAL __PIPE_TMP__; CALL G/1; STORE_LOCAL Y; RETURN_NONE"}));

INSTANTIATE_TEST_SUITE_P(Statements, CompileShape, ::testing::Values(
    ShapeCase{"PRINT 1, 2", "", "PUSH_CONST 1; PRINT; PRINT_SPACE; PUSH_CONST 2; PRINT; PRINT_NEWLINE; END"},
    ShapeCase{"PRINT 1; 2;", "", "PUSH_CONST 1; PRINT; PUSH_CONST 2; PRINT; END"},
    ShapeCase{"INPUT \"Name\", N$", "", "PUSH_CONST \"Name\"; PRINT; PUSH_CONST \"? \"; PRINT; INPUT N$; END"},
    ShapeCase{"INPUT \"Name\"; N$", "", "PUSH_CONST \"Name\"; PRINT; INPUT N$; END"},
    ShapeCase{"INPUT N", "", "PUSH_CONST \"? \"; PRINT; INPUT N; END"},
    ShapeCase{"LET A AS INTEGER = 2.5\nCONST K = 3", "",
              "PUSH_CONST 2.5; CAST 5; STORE_GLOBAL A; PUSH_CONST 3; STORE_GLOBAL K; MARK_CONST K; END"},
    ShapeCase{"DIM A AS STRING\nDIM B AS ARRAY\nDIM C AS OBJECT\nDIM D AS BYTE", "",
              "PUSH_CONST \"\"; CAST 9; STORE_GLOBAL A; MAKE_ARRAY 0; STORE_GLOBAL B; MAKE_OBJECT 0; STORE_GLOBAL C; "
              "PUSH_CONST 0; CAST 2; STORE_GLOBAL D; END"},
    ShapeCase{"A[1, 2] = 3\nA[1] = 4", "",
              "LOAD_GLOBAL A; PUSH_CONST 1; PUSH_CONST 2; PUSH_CONST 3; MULTI_INDEX_STORE 2; "
              "LOAD_GLOBAL A; PUSH_CONST 1; PUSH_CONST 4; INDEX_STORE; END"},
    ShapeCase{"[A, B] = F()", "",
              "CALL F/0; DUP; PUSH_CONST 0; INDEX; STORE_GLOBAL A; DUP; PUSH_CONST 1; INDEX; STORE_GLOBAL B; POP; END"},
    ShapeCase{"THROW", "", "PUSH_CONST \"User error\"; THROW; END"},
    ShapeCase{"STOP\nEND", "", "STOP; END_ABORT; END"},
    ShapeCase{"SLEEP 1\nLOCATE 1, 2", "",
              "PUSH_CONST 1; CALL SLEEP/1; POP; PUSH_CONST 1; PUSH_CONST 2; CALL LOCATE/2; POP; END"},
    // An option word that names no variable is the option's name.
    ShapeCase{"OPTION NOCOLOR\nW$ = \"COLOR\"\nOPTION W$", "",
              "PUSH_CONST \"NOCOLOR\"; CALL OPTION/1; POP; PUSH_CONST \"COLOR\"; STORE_GLOBAL W$; "
              "LOAD_GLOBAL W$; CALL OPTION/1; POP; END"},
    ShapeCase{"IF A THEN\nPRINT 1\nELSEIF B THEN\nPRINT 2\nELSE\nPRINT 3\nENDIF", "",
              "LOAD_GLOBAL A; JUMP_IF_FALSE ->14; PUSH_CONST 1; PRINT; PRINT_NEWLINE; JUMP ->33; LOAD_GLOBAL B; "
              "JUMP_IF_FALSE ->28; PUSH_CONST 2; PRINT; PRINT_NEWLINE; JUMP ->33; PUSH_CONST 3; PRINT; PRINT_NEWLINE; END"},
    ShapeCase{"TRY\nPRINT 1\nCATCH\nPRINT 2\nFINALLY\nPRINT 3\nENDTRY", "",
              "TRY ->12; PUSH_CONST 1; PRINT; PRINT_NEWLINE; END_TRY; JUMP ->17; PUSH_CONST 2; PRINT; PRINT_NEWLINE; "
              "PUSH_CONST 3; PRINT; PRINT_NEWLINE; END"},
    ShapeCase{"SWITCH X\nCASE 1, 3 TO 5\nPRINT \"a\"\nDEFAULT\nPRINT \"d\"\nENDSWITCH", "",
              "LOAD_GLOBAL X; DUP; PUSH_CONST 1; EQ; JUMP_IF_TRUE ->30; DUP; PUSH_CONST 3; GE; JUMP_IF_FALSE ->27; DUP; "
              "PUSH_CONST 5; LE; JUMP_IF_TRUE ->30; JUMP ->38; PUSH_CONST \"a\"; PRINT; PRINT_NEWLINE; JUMP ->43; "
              "PUSH_CONST \"d\"; PRINT; PRINT_NEWLINE; POP; END"},
    ShapeCase{"GOTO L\nL:\nGOTO L", "", "JUMP_ABS ->3; JUMP_ABS ->3; END"}));

INSTANTIATE_TEST_SUITE_P(Loops, CompileShape, ::testing::Values(
    // At main level the loop variable is global and nothing is fused.
    ShapeCase{"FOR J = 1 TO 3: NEXT", "",
              "PUSH_CONST 1; STORE_GLOBAL J; LOAD_GLOBAL J; PUSH_CONST 3; LE; JUMP_IF_FALSE ->31; LOAD_GLOBAL J; "
              "PUSH_CONST 1; FOR_ADD ->31; STORE_GLOBAL J; JUMP ->6; END"},
    // Inside a function the test is fused, and a returned local is one instruction; the
    // increment is FOR's own, which leaves the loop when the step no longer moves it.
    ShapeCase{"FUNCTION F()\nFOR I = 1 TO 10\nS = S + I\nNEXT\nRETURN S\nEND FUNCTION", "F",
              "PUSH_CONST 1; STORE_LOCAL I; LE_LC I,10; JUMP_IF_FALSE ->41; LOAD_LOCAL S; LOAD_LOCAL I; ADD; "
              "STORE_LOCAL S; LOAD_LOCAL I; PUSH_CONST 1; FOR_ADD ->41; STORE_LOCAL I; JUMP ->6; RETURN_LOCAL S; "
              "PUSH_CONST NONE; RETURN"},
    ShapeCase{"FOR I = 10 TO 1 STEP -1: NEXT", "",
              "PUSH_CONST 10; STORE_GLOBAL I; LOAD_GLOBAL I; PUSH_CONST 1; GE; JUMP_IF_FALSE ->32; LOAD_GLOBAL I; "
              "PUSH_CONST 1; NEG; FOR_ADD ->32; STORE_GLOBAL I; JUMP ->6; END"},
    // A step that is no literal: its sign picks the test on every pass.
    ShapeCase{"FOR I = 1 TO N STEP S: NEXT", "",
              "PUSH_CONST 1; STORE_GLOBAL I; LOAD_GLOBAL S; STORE_LOCAL __FOR_STEP_1; LT_LC __FOR_STEP_1,0; "
              "JUMP_IF_FALSE ->32; LOAD_GLOBAL I; LOAD_GLOBAL N; GE; JUMP ->39; LOAD_GLOBAL I; "
              "LOAD_GLOBAL N; LE; JUMP_IF_FALSE ->61; LOAD_GLOBAL I; LOAD_GLOBAL S; DUP; STORE_LOCAL __FOR_STEP_1; "
              "FOR_ADD ->61; STORE_GLOBAL I; JUMP ->12; END"},
    ShapeCase{"FOR EACH X IN A: NEXT", "",
              "LOAD_GLOBAL A; STORE_LOCAL __FOREACH_ITER_1; PUSH_CONST 0; STORE_LOCAL __FOREACH_STATE_1; "
              "LOAD_LOCAL __FOREACH_ITER_1; LOAD_LOCAL __FOREACH_STATE_1; FOREACH_NEXT ->30; STORE_GLOBAL X; "
              "STORE_LOCAL __FOREACH_STATE_1; JUMP ->12; END"},
    // Two loops on one line: the second gets variables of its own.
    ShapeCase{"FOR EACH X IN A: FOR EACH Y IN B: NEXT: NEXT", "",
              "LOAD_GLOBAL A; STORE_LOCAL __FOREACH_ITER_1; PUSH_CONST 0; STORE_LOCAL __FOREACH_STATE_1; "
              "LOAD_LOCAL __FOREACH_ITER_1; LOAD_LOCAL __FOREACH_STATE_1; FOREACH_NEXT ->60; STORE_GLOBAL X; "
              "STORE_LOCAL __FOREACH_STATE_1; LOAD_GLOBAL B; STORE_LOCAL __FOREACH_ITER_1_1; PUSH_CONST 0; "
              "STORE_LOCAL __FOREACH_STATE_1_1; LOAD_LOCAL __FOREACH_ITER_1_1; LOAD_LOCAL __FOREACH_STATE_1_1; "
              "FOREACH_NEXT ->57; STORE_GLOBAL Y; STORE_LOCAL __FOREACH_STATE_1_1; JUMP ->39; JUMP ->12; END"},
    ShapeCase{"DO WHILE X\nLOOP", "", "LOAD_GLOBAL X; JUMP_IF_FALSE ->9; JUMP ->0; END"},
    // CONTINUE in a loop tested after LOOP goes to the test.
    ShapeCase{"DO\nCONTINUEDO\nLOOP UNTIL X", "", "JUMP ->3; LOAD_GLOBAL X; JUMP_IF_FALSE ->0; END"},
    ShapeCase{"DO\nCONTINUEDO\nLOOP", "", "JUMP ->0; JUMP ->0; END"},
    // Leaving a SWITCH or a TRY body from inside a loop drops its subject or handler.
    ShapeCase{"DO\nSWITCH X\nCASE 1\nEXITDO\nENDSWITCH\nLOOP", "",
              "LOAD_GLOBAL X; DUP; PUSH_CONST 1; EQ; JUMP_IF_TRUE ->14; JUMP ->21; POP; JUMP ->25; JUMP ->21; POP; "
              "JUMP ->0; END"},
    ShapeCase{"FOR I = 1 TO 2\nTRY\nCONTINUEFOR\nENDTRY\nNEXT", "",
              "PUSH_CONST 1; STORE_GLOBAL I; LOAD_GLOBAL I; PUSH_CONST 2; LE; JUMP_IF_FALSE ->42; TRY ->27; END_TRY; "
              "JUMP ->27; END_TRY; JUMP ->27; LOAD_GLOBAL I; PUSH_CONST 1; FOR_ADD ->42; STORE_GLOBAL I; JUMP ->6; END"},
    ShapeCase{"EXITFOR\nCONTINUEDO", "", "END"}));

// Inside a function every store reaches the variable its name denotes.
INSTANTIATE_TEST_SUITE_P(FunctionNames, CompileShape, ::testing::Values(
    // Seeded names are global everywhere; a name assigned at main level after the
    // function is global in it too; other names are locals.
    ShapeCase{"FUNCTION F()\nRETURN ERR + PI + G + L\nEND FUNCTION\nG = 1", "F",
              "LOAD_GLOBAL ERR; LOAD_GLOBAL PI; ADD; LOAD_GLOBAL G; ADD; LOAD_LOCAL L; ADD; RETURN; PUSH_CONST NONE; RETURN"},
    // LET and DIM make locals even over a global; a dotted name is global.
    ShapeCase{"G = 1\nSUB S()\nLET G = 2\nDIM H = 3\nE.A = 4\nEND SUB", "S",
              "PUSH_CONST 2; STORE_LOCAL G; PUSH_CONST 3; STORE_LOCAL H; PUSH_CONST 4; STORE_GLOBAL E.A; RETURN_NONE"},
    ShapeCase{"G = 1\nSUB S(P)\nINPUT G\nINPUT P\nEND SUB", "S",
              "PUSH_CONST \"? \"; PRINT; INPUT __INPUT__; LOAD_LOCAL __INPUT__; STORE_GLOBAL G; PUSH_CONST \"? \"; "
              "PRINT; INPUT P; RETURN_NONE"},
    ShapeCase{"G = 1\nSUB S()\n[G, H] = [1, 2]\nEND SUB", "S",
              "PUSH_CONST 1; PUSH_CONST 2; MAKE_ARRAY 2; DUP; PUSH_CONST 0; INDEX; STORE_GLOBAL G; DUP; PUSH_CONST 1; "
              "INDEX; STORE_LOCAL H; POP; RETURN_NONE"},
    ShapeCase{"G = 1\nSUB S()\n[M[0], G] = [1, 2]\nEND SUB", "S",
              "PUSH_CONST 1; STORE_LOCAL __destr_0; PUSH_CONST 2; STORE_LOCAL __destr_1; LOAD_LOCAL M; PUSH_CONST 0; "
              "LOAD_LOCAL __destr_0; INDEX_STORE; LOAD_LOCAL __destr_1; STORE_GLOBAL G; RETURN_NONE"},
    // A constant declared in a function is a global, read as one there.
    ShapeCase{"FUNCTION F()\nCONST K = 3\nRETURN K\nEND FUNCTION", "F",
              "PUSH_CONST 3; STORE_GLOBAL K; MARK_CONST K; LOAD_GLOBAL K; RETURN; PUSH_CONST NONE; RETURN"},
    ShapeCase{"SUB S()\nENUM E: A: B = 5: ENDENUM\nEND SUB", "S",
              "PUSH_CONST 0; STORE_GLOBAL E.A; PUSH_CONST 5; STORE_GLOBAL E.B; RETURN_NONE"},
    ShapeCase{"SUB S()\nSTATIC DIM C AS INTEGER = 5\nC = C + 1\nINPUT C\nEND SUB", "S",
              "STATIC_ONCE 0 ->13; PUSH_CONST 5; CAST 5; STORE_STATIC 0; LOAD_STATIC 0; PUSH_CONST 1; ADD; "
              "STORE_STATIC 0; PUSH_CONST \"? \"; PRINT; INPUT __INPUT__; LOAD_LOCAL __INPUT__; STORE_STATIC 0; RETURN_NONE"},
    // The loop variable of FOR is a local of the function, the FOR EACH variable a
    // name like any other.
    ShapeCase{"G = 1\nSUB S()\nFOR G = 1 TO 2: NEXT\nFOR EACH G IN A: NEXT\nEND SUB", "S",
              "PUSH_CONST 1; STORE_LOCAL G; LE_LC G,2; JUMP_IF_FALSE ->31; LOAD_LOCAL G; PUSH_CONST 1; FOR_ADD ->31; "
              "STORE_LOCAL G; JUMP ->6; LOAD_LOCAL A; STORE_LOCAL __FOREACH_ITER_4; PUSH_CONST 0; "
              "STORE_LOCAL __FOREACH_STATE_4; LOAD_LOCAL __FOREACH_ITER_4; LOAD_LOCAL __FOREACH_STATE_4; "
              "FOREACH_NEXT ->61; STORE_LOCAL G; STORE_LOCAL __FOREACH_STATE_4; JUMP ->43; RETURN_NONE"}));

// TYPE: methods, constructor, INIT.
INSTANTIATE_TEST_SUITE_P(Types, CompileShape, ::testing::Values(
    // Each instance gets fresh empty containers for OBJECT and ARRAY fields.
    ShapeCase{"TYPE P\nA\nS AS STRING\nB AS BOOLEAN\nO AS OBJECT\nL AS ARRAY\nENDTYPE", "P.__NEW__",
              "MAKE_OBJECT 0; DUP; PUSH_CONST \"__TYPE__\"; PUSH_CONST \"P\"; INDEX_STORE; DUP; PUSH_CONST \"A\"; "
              "PUSH_CONST 0; INDEX_STORE; DUP; PUSH_CONST \"S\"; PUSH_CONST \"\"; INDEX_STORE; DUP; PUSH_CONST \"B\"; "
              "PUSH_CONST FALSE; INDEX_STORE; DUP; PUSH_CONST \"O\"; MAKE_OBJECT 0; INDEX_STORE; DUP; PUSH_CONST \"L\"; "
              "MAKE_ARRAY 0; INDEX_STORE; RETURN"},
    ShapeCase{"DIM Q AS P\nTYPE P\nX\nSUB INIT()\nTHIS.X = 1\nEND SUB\nENDTYPE", "",
              "CALL P.__NEW__/0; DUP; CALL P.INIT/1; POP; STORE_GLOBAL Q; END"},
    ShapeCase{"DIM Q AS P\nDIM R AS P(5)\nTYPE P\nSUB INIT(V)\nEND SUB\nENDTYPE", "",
              "CALL P.__NEW__/0; STORE_GLOBAL Q; CALL P.__NEW__/0; DUP; PUSH_CONST 5; CALL P.INIT/2; POP; "
              "STORE_GLOBAL R; END"},
    ShapeCase{"TYPE P\nSUB INIT(V)\nTHIS.V = V\nEND SUB\nENDTYPE", "P.INIT",
              "LOAD_LOCAL THIS; PUSH_CONST \"V\"; LOAD_LOCAL V; INDEX_STORE; RETURN_NONE"}));

TEST(CompileProgram, FunctionsInCompletionOrderWithTheirNames) {
    CompiledProgram p = compile_text(
        "SUB A()\nEND SUB\nTYPE T\nFUNCTION M(X)\nRETURN X\nEND FUNCTION\nENDTYPE\n"
        "ASYNC FUNCTION B(X, Y)\nRETURN X\nEND FUNCTION\n");
    std::vector<std::string> names;
    for (const FuncProto& f : p.functions) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "T.M", "T.__NEW__"}));
    const FuncProto* b = function_named(p, "B");
    EXPECT_EQ(b->param_count, 2);
    EXPECT_EQ(b->param_names, (std::vector<std::string>{"X", "Y"}));
    EXPECT_TRUE(b->is_async);
    EXPECT_FALSE(b->is_sub);
    EXPECT_TRUE(function_named(p, "A")->is_sub);
    EXPECT_EQ(function_named(p, "T.M")->param_names, (std::vector<std::string>{"THIS", "X"}));
}

TEST(CompileProgram, LambdasAreNumberedAcrossCompilesAndTakeCapturesFirst) {
    CompiledProgram p = compile_text("F = LAMBDA USE(K) X, Y -> X + Y + K\nG = LAMBDA X -> X");
    ASSERT_EQ(p.functions.size(), 2u);
    const std::string first = p.functions[0].name, second = p.functions[1].name;
    ASSERT_EQ(first.rfind("__LAMBDA_", 0), 0u);
    EXPECT_EQ(std::stoul(second.substr(9)), std::stoul(first.substr(9)) + 1);
    EXPECT_EQ(p.functions[0].param_names, (std::vector<std::string>{"K", "X", "Y"}));
    EXPECT_EQ(listing(p.main), "PUSH_CONST \"" + first + "\"; LOAD_GLOBAL K; MAKE_ARRAY 2; STORE_GLOBAL F; PUSH_CONST \"" +
                                   second + "\"; STORE_GLOBAL G; END");
    CompiledProgram again = compile_text("G = LAMBDA X -> X");
    EXPECT_NE(again.functions[0].name, first);
    EXPECT_NE(again.functions[0].name, second);
}

// Lambda captures and REACT targets inside a function reach the global of their name.
TEST(CompileProgram, GeneratedFunctionsReachGlobalsFromInsideFunctions) {
    CompiledProgram p = compile_text(
        "G = 1\nFUNCTION F()\nRETURN LAMBDA USE(G, L) X -> X + G + L\nEND FUNCTION\n"
        "SUB S()\nG -> X + 1\nEND SUB\nA = 1: B = 2\nT -> A + B * A");
    ASSERT_EQ(p.functions.size(), 5u);  // the lambda, F, the recomputation in S, S, main's recomputation
    const std::string lambda = p.functions[0].name, react_s = p.functions[2].name, react_t = p.functions[4].name;
    EXPECT_EQ(react_s.rfind("__REACT_G_", 0), 0u);
    EXPECT_EQ(react_t.rfind("__REACT_T_", 0), 0u);
    EXPECT_EQ(function_listing(p, "F"), "PUSH_CONST \"" + lambda +
                                            "\"; LOAD_GLOBAL G; LOAD_LOCAL L; MAKE_ARRAY 3; RETURN; PUSH_CONST NONE; RETURN");
    EXPECT_EQ(function_listing(p, lambda), "LOAD_LOCAL X; LOAD_LOCAL G; ADD; LOAD_LOCAL L; ADD; RETURN");
    EXPECT_EQ(function_listing(p, "S"),
              "ADD_LC X,1; PUSH_CONST \"G\"; PUSH_CONST \"X + 1\"; PUSH_CONST \"" + react_s +
                  "\"; PUSH_CONST \"X\"; MAKE_ARRAY 1; CALL REACT_BIND/4; POP; STORE_GLOBAL G; RETURN_NONE");
    EXPECT_EQ(function_listing(p, react_t), "LOAD_GLOBAL A; LOAD_GLOBAL B; LOAD_GLOBAL A; MUL; ADD; RETURN");
    EXPECT_EQ(listing(p.main),
              "PUSH_CONST 1; STORE_GLOBAL G; PUSH_CONST 1; STORE_GLOBAL A; PUSH_CONST 2; STORE_GLOBAL B; "
              "LOAD_GLOBAL A; LOAD_GLOBAL B; LOAD_GLOBAL A; MUL; ADD; "
              "PUSH_CONST \"T\"; PUSH_CONST \"A + B * A\"; PUSH_CONST \"" + react_t +
                  "\"; PUSH_CONST \"A\"; PUSH_CONST \"B\"; MAKE_ARRAY 2; CALL REACT_BIND/4; POP; STORE_GLOBAL T; END");
}

TEST(CompileProgram, LinesAndSourceFiles) {
    Lexer lexer = lexer_init("PRINT 1\n\nPRINT 2\nSUB S()\nEND SUB\n");
    Parser parser = parser_init(lexer_tokenize(lexer));
    CompiledProgram p = compile_program(parser.parse_program(), "main.zvb");
    EXPECT_EQ(p.main.source_file, "main.zvb");
    EXPECT_EQ(p.functions[0].chunk.source_file, "main.zvb");
    ASSERT_EQ(p.main.lines.size(), p.main.code.size());
    EXPECT_EQ(p.main.lines.front(), 1);
    EXPECT_EQ(p.main.lines[p.main.lines.size() - 2], 3);
    EXPECT_EQ(p.main.lines.back(), 0);  // the closing END
}

}  // namespace
}  // namespace zvb::test
