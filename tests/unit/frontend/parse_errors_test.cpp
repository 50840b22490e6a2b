// The exact texts and lines of the errors that statements raise. Each case is a whole
// program; the line in a message is the line of the token the parse failed at (a
// NEWLINE token carries the number of the line that follows it).
#include <gtest/gtest.h>

#include "engine/builtin_registry.h"
#include "frontend_test_util.h"

namespace zvb {
namespace {

using ErrorCase = test::SourceCase;

// Expected text for a pipe whose right side takes no piped value, with the line fixed at 1. The
// suite compares whole strings, so any change to the parser's wording must be copied here. A case
// on another line spells the text out in full, as the line-2 case in the Pipes group does.
constexpr const char* kPipeError =
    "Parse error at line 1: the right side of '|>' must be a function name, a LAMBDA, a function value or an "
    "expression that uses '?', which stands for the piped value";
constexpr const char* kPlaceholderError =
    "Parse error at line 1: '?' stands for the value piped by '|>' and is used only on its right side (a LAMBDA's "
    "body does not see it)";

// Each parameter is a whole program and the exact message it must raise. The fixture holds no
// state; every instantiation below shares it under its own prefix, so a failing case shows which
// group of statement forms it belongs to.
class ParseErrors : public testing::TestWithParam<ErrorCase> {};

// EXPECT_EQ, not a prefix match, so each case pins the whole message: line number, quoting and
// wording. A NEWLINE token shows as backslash-n in quotes, and the end of input as empty quotes.
TEST_P(ParseErrors, Message) { EXPECT_EQ(test::parse_error(GetParam().source), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Dispatch, ParseErrors,
    testing::Values(
        ErrorCase{"X = 1\n\nY =\nZ = 2", "Parse error at line 4: unexpected token '\\n'"},
        ErrorCase{"ELSE", "Parse error at line 1: unexpected token 'ELSE'"},
        ErrorCase{"ENUM E\nA = 9223372036854775807\nB\nENDENUM",
                  "Parse error at line 3: enum member B counts past the largest INT64 value"},
        ErrorCase{"X = 1\nNEXT", "Parse error at line 2: unexpected token 'NEXT'"},
        ErrorCase{"IF A THEN\nIMPORT M\nEND IF", "Parse error at line 2: unexpected token 'IMPORT'"},
        ErrorCase{"PRINT ; A", "Parse error at line 1: unexpected token ';'"},
        ErrorCase{"END FOO", "Parse error at line 1: unexpected 'END'"},
        ErrorCase{"COLOR 14", "Parse error at line 1: expected ',', got '\\n'"},
        ErrorCase{"SCREENFLIP()", "Parse error at line 1: unexpected token ')'"},
        ErrorCase{"SCREEN(640, 480)", "Parse error at line 1: expected ')', got ','"},
        ErrorCase{"THIS X", "Parse error at line 1: expected '.', got 'X'"},
        ErrorCase{"THIS.X(1) = 2", "Parse error at line 1: expected end of statement, got '='"},
        ErrorCase{"THIS.X[1] = 2", "Parse error at line 1: expected end of statement, got '['"},
        ErrorCase{"THIS.M(1", "Parse error at line 1: expected ')', got '\\n'"},
        ErrorCase{"ON \"K\" HANDLER", "Parse error at line 1: expected 'CALL', got 'HANDLER'"},
        ErrorCase{"ON \"K\" CALL 5", "Parse error at line 1: expected handler name, got '5'"},
        ErrorCase{"\nDECLARE F", "Parse error at line 2: expected FUNC or SUB after DECLARE"},
        ErrorCase{"DECLARE FUNC F \"x\"", "Parse error at line 1: expected LIB"},
        ErrorCase{"DECLARE FUNC 1", "Parse error at line 1: expected function name, got '1'"},
        ErrorCase{"DECLARE FUNC F LIB K32 ()", "Parse error at line 1: expected DLL name, got 'K32'"},
        ErrorCase{"DECLARE FUNC F LIB \"k\" ALIAS X ()", "Parse error at line 1: expected alias name, got 'X'"},
        ErrorCase{"DECLARE FUNC F LIB \"k\"", "Parse error at line 1: expected '(', got '\\n'"},
        ErrorCase{"DECLARE FUNC F LIB \"k\" (1 AS LONG)", "Parse error at line 1: expected param name, got '1'"},
        ErrorCase{"DECLARE FUNC F LIB \"k\" (A)", "Parse error at line 1: expected 'AS', got ')'"},
        ErrorCase{"DECLARE FUNC F LIB \"k\" (A AS LONG", "Parse error at line 1: expected ')', got '\\n'"},
        ErrorCase{"ASYNC SUB S()\nEND SUB", "Parse error: expected FUNC after ASYNC"},
        ErrorCase{"\n\nSTATIC X", "Line 3: expected DIM after STATIC"},
        ErrorCase{"EXPORT ELSE", "Parse error at line 1: unexpected token 'ELSE'"}));

INSTANTIATE_TEST_SUITE_P(
    Declarations, ParseErrors,
    testing::Values(
        ErrorCase{"LET A[1] = 2", "Parse error at line 1: expected '=', got '['"},
        ErrorCase{"LET 5 = 2", "Parse error at line 1: expected variable name, got '5'"},
        ErrorCase{"LET X AS 5 = 1", "Parse error at line 1: expected type name, got '5'"},
        ErrorCase{"LET X AS ARRAY OF INTEGER = E", "Parse error at line 1: expected '=', got 'INTEGER'"},
        ErrorCase{"CONST X AS INTEGER = 1", "Parse error at line 1: expected '=' after constant name, got 'AS'"},
        ErrorCase{"CONST = 1", "Parse error at line 1: expected constant name, got '='"},
        ErrorCase{"DIM 5", "Parse error at line 1: expected variable name, got '5'"},
        ErrorCase{"DIM A[1", "Parse error at line 1: expected ']', got '\\n'"},
        ErrorCase{"DIM P AS POINT(1", "Parse error at line 1: expected ')' after constructor arguments, got '\\n'"},
        ErrorCase{"DIM X AS", "Parse error at line 1: expected type name, got '\\n'"},
        ErrorCase{"DIM X AS INTEGER Y", "Parse error at line 1: expected end of statement, got 'Y'"},
        ErrorCase{"FUNCTION F\nEND FUNCTION", "Parse error at line 2: expected '(', got '\\n'"},
        ErrorCase{"FUNCTION 5()", "Parse error at line 1: expected function name, got '5'"},
        ErrorCase{"SUB 5()", "Parse error at line 1: expected sub name, got '5'"},
        ErrorCase{"SUB S(1)", "Parse error at line 1: expected parameter name, got '1'"},
        ErrorCase{"SUB S(A B)", "Parse error at line 1: expected ')', got 'B'"},
        ErrorCase{"SUB S() AS INTEGER\nEND SUB", "Parse error at line 1: expected end of statement, got 'AS'"},
        ErrorCase{"SUB S()\nENDFUNC", "Parse error at line 2: unexpected token 'ENDFUNC'"},
        ErrorCase{"FUNC F()\nENDSUB", "Parse error at line 2: unexpected token 'ENDSUB'"},
        ErrorCase{"SUB S()\nEND FUNCTION", "Parse error at line 2: unexpected 'END'"},
        ErrorCase{"FUNCTION F()\nX = 1\n", "Parse error at line 3: expected 'END', got ''"},
        ErrorCase{"SUB S()\nEND SUB X", "Parse error at line 2: expected end of statement, got 'X'"}));

// After a leading identifier the parser looks ahead to choose between call, assignment and member
// forms. Most bad targets leave an "=" or "," after a form already read as a complete statement,
// giving "expected end of statement". A method call on the left of "=" gives the other text, with
// its line at the end, as with "P.M (1)" where a blank stands before the parenthesis.
INSTANTIATE_TEST_SUITE_P(
    IdentifierStatements, ParseErrors,
    testing::Values(
        ErrorCase{"F(1) = 2", "Parse error at line 1: expected end of statement, got '='"},
        ErrorCase{"FOO (1), 2", "Parse error at line 1: expected end of statement, got ','"},
        ErrorCase{"FOO THIS", "Parse error at line 1: expected end of statement, got 'THIS'"},
        ErrorCase{"A(1)[2] = 3", "Parse error at line 1: expected end of statement, got '='"},
        ErrorCase{"REACT TOTAL -> A + B", "Parse error at line 1: expected end of statement, got '->'"},
        ErrorCase{"FOO + 1 = 2", "Parse error at line 1: expected end of statement, got '='"},
        ErrorCase{"\nP.M (1) = 2", "Cannot assign to expression at line 2"},
        ErrorCase{"A[1].M(2) = 3", "Cannot assign to expression at line 1"},
        ErrorCase{"A[1].B(2) = +", "Parse error at line 1: unexpected token '+'"},
        ErrorCase{"A[1 = 2", "Parse error at line 1: expected ']', got '\\n'"},
        ErrorCase{"A{1] = 2", "Parse error at line 1: expected '}', got ']'"},
        ErrorCase{"P.M(1", "Parse error at line 1: expected ')', got '\\n'"}));

// IF, FOR, DO, GOTO and INPUT. A one-line IF ends with its line, so an ELSE on the next line is a
// stray token. A block IF takes ELSEIF as one word, so "ELSE IF" leaves IF after ELSE. A lone END
// inside a block is the END statement, so "IF A THEN\nX = 1\nEND" still lacks its closing END and
// meets the end of input.
INSTANTIATE_TEST_SUITE_P(
    ControlFlow, ParseErrors,
    testing::Values(
        ErrorCase{"IF X THEN: PRINT 1", "Parse error at line 1: unexpected token ':'"},
        ErrorCase{"IF A NOT THEN X = 1", "Parse error at line 1: expected 'THEN', got 'NOT'"},
        ErrorCase{"IF A X = 1", "Parse error at line 1: expected 'THEN', got 'X'"},
        ErrorCase{"IF A THEN X = 1\nELSE Y = 2", "Parse error at line 2: unexpected token 'ELSE'"},
        ErrorCase{"IF A THEN\nX = 1\nELSE IF B THEN\nEND IF", "Parse error at line 3: expected end of statement, got 'IF'"},
        ErrorCase{"IF A THEN\nELSEIF X THEN Y = 1\nEND IF", "Parse error at line 2: expected end of statement, got 'Y'"},
        ErrorCase{"IF A THEN\nX = 1\n", "Parse error at line 3: expected 'END', got ''"},
        ErrorCase{"IF A THEN\nX = 1\nEND", "Parse error at line 3: expected 'END', got ''"},
        ErrorCase{"IF A THEN\nEND X", "Parse error at line 2: unexpected 'END'"},
        ErrorCase{"FOR P.X = 1 TO 3\nNEXT", "Parse error at line 1: expected '=', got '.'"},
        ErrorCase{"FOR 1 = 1 TO 3\nNEXT", "Parse error at line 1: expected loop variable, got '1'"},
        ErrorCase{"FOR EACH 1 IN X\nNEXT", "Parse error at line 1: expected loop variable, got '1'"},
        ErrorCase{"FOR EACH X OF Y\nNEXT", "Parse error at line 1: expected 'IN', got 'OF'"},
        ErrorCase{"FOR I = 1, 3\nNEXT", "Parse error at line 1: expected 'TO', got ','"},
        ErrorCase{"FOR I = 1 TO 3\nNEXT I, J", "Parse error at line 2: expected end of statement, got ','"},
        ErrorCase{"FOR I = 1 TO 3\nX = 1\n", "Parse error at line 3: expected 'NEXT', got ''"},
        ErrorCase{"DO WHILE X\nLOOP UNTIL Y", "Parse error at line 2: expected end of statement, got 'UNTIL'"},
        ErrorCase{"DO\nX = 1\n", "Parse error at line 3: expected 'LOOP', got ''"},
        ErrorCase{"GOTO 100", "Parse error at line 1: expected label name, got '100'"},
        ErrorCase{"GOTO\n", "Parse error at line 2: expected label name, got '\\n'"},
        ErrorCase{"\nINPUT A(1)", "Parse error at line 2: INPUT expects a variable name (or prompt; var / prompt, var)"},
        ErrorCase{"INPUT A[1]", "Parse error at line 1: INPUT expects a variable name (or prompt; var / prompt, var)"},
        ErrorCase{"INPUT \"P\"; P.X", "Parse error at line 1: expected end of statement, got '.'"},
        ErrorCase{"INPUT \"P\"; 5", "Parse error at line 1: expected variable name, got '5'"}));

// ENUM, SWITCH, TRY, TYPE and destructuring. Their closers are single words such as ENDENUM and
// ENDTRY, so "END ENUM" fails at ENUM. ENUM values must be integer literals, optionally negated.
// The literal 9223372036854775808 is one past INT64's largest value, and the expected text is the
// message of std::stoll's out_of_range exception, with no line.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ParseErrors,
    testing::Values(
        ErrorCase{"ENUM 5", "Parse error at line 1: expected enum name, got '5'"},
        ErrorCase{"ENUM C\nA = 1.5\nENDENUM", "Parse error at line 2: expected end of statement, got '1.5'"},
        ErrorCase{"ENUM C\nEND ENUM", "Parse error at line 2: expected end of statement, got 'ENUM'"},
        ErrorCase{"ENUM C\n+\nENDENUM", "Parse error at line 2: expected enum member, got '+'"},
        ErrorCase{"ENUM C\nA = -B\nENDENUM", "Parse error at line 2: expected integer, got 'B'"},
        ErrorCase{"ENUM C\nA = 9223372036854775808\nENDENUM", "stoll argument out of range"},
        ErrorCase{"ENUM C\nA\n", "Parse error at line 3: expected 'ENDENUM', got ''"},
        ErrorCase{"SWITCH X\nPRINT 1\nENDSWITCH", "Parse error at line 2: expected CASE, DEFAULT, or ENDSWITCH"},
        ErrorCase{"SWITCH X\nCASE ELSE\nENDSWITCH", "Parse error at line 2: unexpected token 'ELSE'"},
        ErrorCase{"SWITCH X\nCASE 1\nEND SWITCH", "Parse error at line 3: unexpected 'END'"},
        ErrorCase{"SWITCH X\nCASE 1\n", "Parse error at line 3: expected 'ENDSWITCH', got ''"},
        ErrorCase{"TRY\nCATCH E\nENDTRY", "Parse error at line 2: expected end of statement, got 'E'"},
        ErrorCase{"TRY\nCATCH\nCATCH\nENDTRY", "Parse error at line 3: unexpected token 'CATCH'"},
        ErrorCase{"TRY\nX = 1\n", "Parse error at line 3: expected 'ENDTRY', got ''"},
        ErrorCase{"TYPE 5", "Parse error at line 1: expected type name, got '5'"},
        ErrorCase{"TYPE P\nX AS 5\nENDTYPE", "Parse error at line 2: expected type name, got '5'"},
        ErrorCase{"TYPE P\nX\n", "Parse error at line 3: expected 'ENDTYPE', got ''"},
        ErrorCase{"[A(1), B] = X", "Parse error at line 1: destructuring target must be a variable or an indexed element"},
        ErrorCase{"\n[F()[1], B] = X", "Parse error at line 2: destructuring index target must have a variable base"},
        ErrorCase{"[A, B] X", "Parse error at line 1: expected '=', got 'X'"},
        ErrorCase{"[A, B = X", "Parse error at line 1: expected ']', got '\\n'"}));

// A right side of "|>" that takes no piped value would drop it, and a "?" where no value
// is piped would read nothing.
INSTANTIATE_TEST_SUITE_P(
    Pipes, ParseErrors,
    testing::Values(
        ErrorCase{"X = [3, 1, 2] |> SORT |> JOIN(\", \")", kPipeError},
        ErrorCase{"X = 5 |> ABS(3)", kPipeError},
        ErrorCase{"\nX = 5 |> 7", "Parse error at line 2: the right side of '|>' must be a function name, a LAMBDA, "
                                 "a function value or an expression that uses '?', which stands for the piped value"},
        ErrorCase{"X = 5 |> F + 1", kPipeError},
        ErrorCase{"X = 5 |> [1, 2]", kPipeError},
        ErrorCase{"X = 5 |> A[1]", kPipeError},
        ErrorCase{"X = 5 |> (1 |> ? + 1)", kPipeError},
        // "?" where nothing is piped: outside a pipe's right side, or in a lambda's body.
        ErrorCase{"PRINT ? + 1", kPlaceholderError},
        ErrorCase{"X = ? |> F", kPlaceholderError},
        ErrorCase{"X = 5 |> LAMBDA N -> N + ?", kPlaceholderError},
        ErrorCase{"X = 5 |> SELECT(LAMBDA N -> N + ?, [1])", kPlaceholderError}));

// A FUNCTION or SUB may not have the name of a registered builtin, wherever it is
// defined: calls of that name reach the builtin. Names merely like one, a method
// whose full name is no builtin's, and a module's own names under their hidden form
// pass.
class BuiltinNames : public testing::Test {
protected:
    // Runs before each test, so the registered names and the module texts are in place before any
    // source that imports them is parsed.
    void SetUp() override {
        // Registers four builtin names, two of them dotted. A definition collides only when its
        // full name matches, such as MAP.KEYS for method KEYS of TYPE MAP, or FILE.EXISTS for the
        // exported EXISTS of module FILE.
        for (const char* name : {"TAKE", "COUNT", "MAP.KEYS", "FILE.EXISTS"}) native_index_intern(name);
        modules.texts["FILE"] = "X = 1\nEXPORT FUNCTION EXISTS(P)\n  RETURN 1\nEND FUNCTION\n";
        // COUNT is a registered builtin name but is not exported here. It stays under the module's
        // hidden form and passes, which OtherNamesPass checks by importing OWN. The exported N
        // calls COUNT to give that name a use inside the module.
        modules.texts["OWN"] = "FUNCTION COUNT(A)\n  RETURN 1\nEND FUNCTION\nEXPORT FUNCTION N(A)\n"
                               "  RETURN COUNT(A)\nEND FUNCTION\n";
    }
    // Parses through the in-memory modules so IMPORT finds the texts above. A program that parses
    // yields "no error", which the passing cases compare against.
    std::string error(const std::string& source) { return test::parse_error(source, modules.resolver()); }
    // Module texts keyed by name. A test may add entries before calling error, and messages name a
    // module's file as mods/ followed by the name and .zvb.
    test::MemoryModules modules;
};

// Definitions with builtin names are refused at top level, nested in blocks, as TYPE methods and
// inside imported modules. Each message names the line of the definition itself.
TEST_F(BuiltinNames, DefinitionsAreRefusedWhereverTheyStand) {
    // Shared middle of the message. Only the first check compares the whole text; the others use
    // rfind(prefix, 0) == 0, which holds only when the message starts with the given prefix.
    const std::string tail = ": a builtin has that name, so a call of ";
    EXPECT_EQ(error("PRINT 1\nFUNCTION TAKE(A, N)\n  RETURN A\nEND FUNCTION"),
              "Parse error at line 2: FUNCTION TAKE" + tail +
                  "TAKE would reach the builtin, never this definition; give it another name");
    EXPECT_EQ(error("SUB COUNT()\nEND SUB").rfind("Parse error at line 1: SUB COUNT" + tail + "COUNT", 0), 0u);
    EXPECT_EQ(error("IF A THEN\n  ASYNC FUNCTION COUNT()\n  END FUNCTION\nEND IF")
                  .rfind("Parse error at line 2: FUNCTION COUNT" + tail, 0),
              0u);
    EXPECT_EQ(error("SUB S()\n  TRY\n  CATCH\n    SUB TAKE()\n    END SUB\n  ENDTRY\nEND SUB")
                  .rfind("Parse error at line 4: SUB TAKE" + tail, 0),
              0u);
    // A method's full name joins the type and method names, so KEYS in TYPE MAP becomes MAP.KEYS,
    // which SetUp registered. COUNT in TYPE BAG in OtherNamesPass becomes BAG.COUNT and passes.
    EXPECT_EQ(error("TYPE MAP\n  FUNCTION KEYS()\n  END FUNCTION\nENDTYPE")
                  .rfind("Parse error at line 2: FUNCTION MAP.KEYS" + tail, 0),
              0u);
    // A module's definition is refused at its own line, in its own file.
    EXPECT_EQ(error("\nIMPORT FILE").rfind("Parse error at line 2 in mods/FILE.zvb: FUNCTION FILE.EXISTS" + tail, 0),
              0u);
}

// DECLARE ... LIB makes its name a builtin when it runs, so a FUNCTION or SUB of that
// name is refused as one named like a builtin is, whichever of the two comes first and
// wherever either stands; the message names the declaration's place too.
TEST_F(BuiltinNames, AForeignDeclarationAndADefinitionOfOneNameAreRefused) {
    // Ends in a newline so the pieces join into programs one line each. The declaration takes one
    // line, and its ALIAS names the foreign symbol while MYLEN stays the name that is called.
    const std::string declare = "DECLARE FUNCTION MYLEN LIB \"libc.so.6\" ALIAS \"strlen\" (S AS STRING)\n";
    // Three lines long. In every program built below, the definition therefore starts at the line
    // where this string begins.
    const std::string function = "FUNCTION MYLEN(S)\n  RETURN -1\nEND FUNCTION\n";
    // Shared end of the message, which states that the DECLARE makes MYLEN a builtin. The part
    // before it names the definition, then the DECLARE's line and file.
    const std::string tail = " makes MYLEN a builtin, so a call of MYLEN would reach the foreign function, never "
                             "this definition; give one of them another name";
    EXPECT_EQ(error(declare + function), "Parse error at line 2: FUNCTION MYLEN: the DECLARE at line 1" + tail);
    EXPECT_EQ(error(function + "PRINT MYLEN(\"a\")\n" + declare),
              "Parse error at line 1: FUNCTION MYLEN: the DECLARE at line 5" + tail);
    // Lines: IF 1, DECLARE 2, END IF 3, SUB S 4, SUB MYLEN 5. A DECLARE nested in an IF and a SUB
    // nested in another SUB still collide.
    EXPECT_EQ(error("IF A THEN\n  " + declare + "END IF\nSUB S()\n  SUB MYLEN()\n  END SUB\nEND SUB\n"),
              "Parse error at line 5: SUB MYLEN: the DECLARE at line 2" + tail);
    // DECLARE SUB, with no alias and no parameters, makes its name a builtin just as DECLARE
    // FUNCTION does.
    EXPECT_EQ(error("DECLARE SUB MYLEN LIB \"libc.so.6\" ()\n" + function),
              "Parse error at line 2: FUNCTION MYLEN: the DECLARE at line 1" + tail);
    modules.texts["FFI"] = "X = 1\n" + declare;
    // The definition is in the main program, so its line carries no file, while the DECLARE's
    // place names the module file. The IMPORT comes after the definition here.
    EXPECT_EQ(error(function + "IMPORT FFI\n"),
              "Parse error at line 1: FUNCTION MYLEN: the DECLARE at line 2 in mods/FFI.zvb" + tail);
    // So is the pair within one module, by the names the module wrote.
    modules.texts["BOTH"] = "X = 1\nSUB S()\n  " + declare + "END SUB\n" + function;
    EXPECT_EQ(error("IMPORT BOTH\n"),
              "Parse error at line 5 in mods/BOTH.zvb: FUNCTION MYLEN: the DECLARE at line 3 in mods/BOTH.zvb" + tail);
    // Declarations of other names, and a module's own function of the name, pass.
    EXPECT_EQ(error(declare + "FUNCTION MYLEN2(S)\nEND FUNCTION\nDECLARE FUNCTION STRLEN LIB \"c\" ()\n"),
              "no error");
    // OWNLEN only defines MYLEN, kept under the module's hidden form, so the main program's
    // declaration of MYLEN does not collide with it.
    modules.texts["OWNLEN"] = function;
    // Passes: the declaration binds the main program's calls of MYLEN, and OWNLEN's function keeps
    // its hidden name.
    EXPECT_EQ(error(declare + "IMPORT OWNLEN\n"), "no error");
    // Nor does a module's own function of a name that a module it imports declares:
    // its calls of the name reach its function, the importer's the foreign one.
    modules.texts["OUTER"] = "IMPORT FFI\n" + function;
    // OUTER defines MYLEN and imports FFI, which declares it. The main program calls MYLEN after
    // importing OUTER, and no error is raised.
    EXPECT_EQ(error("IMPORT OUTER\nPRINT MYLEN(\"a\")\n"), "no error");
}

// Names close to builtins, a plain assignment and hidden module names must all parse.
TEST_F(BuiltinNames, OtherNamesPass) {
    // TAKEN and COUNTS only resemble registered names. "TAKE = 1" assigns a variable and defines
    // nothing. BAG.COUNT is not registered. IMPORT OWN brings in a COUNT kept under the module's
    // hidden form.
    EXPECT_EQ(error("FUNCTION TAKEN(A)\nEND FUNCTION\nSUB COUNTS()\nEND SUB\nTAKE = 1\n"
                    "TYPE BAG\n  FUNCTION COUNT()\n  END FUNCTION\nENDTYPE\nIMPORT OWN"),
              "no error");
}

}  // namespace
}  // namespace zvb
