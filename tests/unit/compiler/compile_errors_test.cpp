// Compile errors: the texts of the declaration, label and operator errors, and the
// limits of the encoding, which are reported instead of being truncated.
#include <string>

#include "unit/compiler/compiler_test_support.h"

namespace zvb::test {
namespace {

struct ErrorCase {
    std::string source;
    std::string expected;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << '"' << c.source.substr(0, 60) << '"'; }

class CompileError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CompileError, Text) { EXPECT_EQ(compile_error(GetParam().source), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Declarations, CompileError, ::testing::Values(
    ErrorCase{"TYPE P\nX\nSUB DISPOSE(Y)\nEND SUB\nENDTYPE", "Line 3: SUB DISPOSE must not take parameters"},
    ErrorCase{"TYPE P\nSUB DISPOSE()\nEND SUB\nENDTYPE", "no error"},
    ErrorCase{"STATIC DIM X = 1", "Line 1: STATIC DIM is only allowed inside a FUNC or SUB"},
    ErrorCase{"SUB S(X)\nSTATIC DIM X\nEND SUB", "Line 2: STATIC DIM 'X' shadows function parameter"},
    ErrorCase{"SUB S()\nSTATIC DIM X\nSTATIC DIM X\nEND SUB", "Line 3: STATIC DIM 'X' redeclared"},
    ErrorCase{"SUB S(X)\nDIM X = 1\nEND SUB",
              "Line 2: DIM 'X' shadows function parameter 'X' (BASIC identifiers are case-insensitive). Rename the "
              "local \xE2\x80\x94 assigning to it would silently overwrite the parameter."},
    ErrorCase{"TYPE P\nENDTYPE\nDIM Q AS P(1)",
              "Line 3: type 'P' has no SUB INIT \xE2\x80\x94 cannot pass constructor arguments"},
    // A missing label is reported at the line of the GOTO that names it.
    ErrorCase{"PRINT 1\nGOTO NOWHERE", "Line 2: Undefined label: NOWHERE"},
    // A function cannot reach a label of the main program.
    ErrorCase{"L:\nSUB S()\nGOTO L\nEND SUB", "Line 3: Undefined label: L"},
    ErrorCase{"SUB S()\nEND SUB\nIF 1 THEN GOTO S",
              "Line 3: Undefined label: S (a SUB or FUNCTION is called by its name, never a GOTO's target)"},
    ErrorCase{"FUNCTION F()\nRETURN 1\nEND FUNCTION\nSUB T()\nGOTO F\nEND SUB",
              "Line 5: Undefined label: F (a SUB or FUNCTION is called by its name, never a GOTO's target)"}));

// Exits by analogy with EXITFOR that the language lacks are refused before anything
// runs, with what to write instead, unless the program defines a routine of the name.
INSTANTIATE_TEST_SUITE_P(MistakenExits, CompileError, ::testing::Values(
    ErrorCase{"SUB S()\nPRINT 1\nEXITSUB\nEND SUB", "Line 3: there is no EXITSUB: leave a SUB with RETURN"},
    ErrorCase{"SUB S()\nIF 1 THEN EXITSUB\nEND SUB\nPRINT 2", "Line 2: there is no EXITSUB: leave a SUB with RETURN"},
    ErrorCase{"FUNCTION F()\nEXITFUNCTION\nEND FUNCTION",
              "Line 2: there is no EXITFUNCTION: leave a FUNCTION with RETURN or EXITFUNC"},
    ErrorCase{"DO WHILE 1\nEXITWHILE\nLOOP", "Line 2: there is no EXITWHILE: leave a DO WHILE loop with EXITDO"},
    ErrorCase{"SUB EXITSUB()\nEND SUB\nSUB S()\nEXITSUB\nEND SUB", "no error"}));

std::string repeated(const std::string& item, size_t n, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += (i ? sep : "") + item;
    return out;
}

// Programs whose operands do not fit the encoding's fields.
INSTANTIATE_TEST_SUITE_P(Limits, CompileError, ::testing::Values(
    ErrorCase{"F(" + repeated("1", 255, ",") + ")", "no error"},
    ErrorCase{"F(" + repeated("1", 256, ",") + ")", "Line 1: too many arguments in the call of F (256, at most 255)"},
    ErrorCase{"O.M(" + repeated("1", 256, ",") + ")",
              "Line 1: too many arguments in the call of O.M (256, at most 255)"},
    ErrorCase{"SUB S(" + repeated("P", 256, ",") + ")\nEND SUB", "Line 1: SUB S declares 256 parameters (at most 255)"},
    ErrorCase{"A = [" + repeated("1", 65536, ",") + "]", "Line 1: too many array elements (65536, at most 65535)"},
    ErrorCase{"A[" + repeated("1", 256, ",") + "] = 1",
              "Line 1: too many indexes in one assignment (256, at most 255)"},
    ErrorCase{repeated("PRINT 1", 65537, "\n"), "Line 65537: too many constants in one unit of code (limit 65536)"},
    ErrorCase{"IF X THEN\n" + repeated("Y = 1", 6600, "\n") + "\nENDIF",
              "Line 1: jump too far (39603 bytes, limit -32768 to 32767)"},
    ErrorCase{"DO\n" + repeated("Y = 1", 6600, "\n") + "\nLOOP",
              "Line 1: jump too far (-39603 bytes, limit -32768 to 32767)"},
    ErrorCase{"GOTO L\n" + repeated("Y = 1", 13200, "\n") + "\nL:",
              "Line 1: jump target 79203 lies beyond offset 65535"}));

}  // namespace
}  // namespace zvb::test
