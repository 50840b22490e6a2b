// Names written without "()" in every kind of function, over every builtin that takes
// no arguments and a FUNCTION of the program: where the function neither writes nor
// declares the name, it is read as in the main program (the builtin's road, LOAD_GLOBAL
// of the name; the FUNCTION's call); where the function writes it, declares it or takes
// it as a parameter, it is the function's own variable, whatever its name.
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api/native_setup.h"
#include "unit/compiler/compiler_test_support.h"

namespace zvb::test {
namespace {

// One kind of function: a program around the text `reads` or `writes` stands in, with
// %N% for the name; `function` names the prototype that reads it ("" for the lambda).
struct Context {
    const char* kind;
    const char* reads;
    const char* writes;  // prints "own" when the name is the function's variable
    const char* function;
};

const Context kContexts[] = {
    {"SUB", "SUB S()\n X = %N%\nEND SUB\n", "SUB S()\n %N% = \"own\"\n PRINT %N%\nEND SUB\nS\n", "S"},
    {"FUNCTION", "FUNCTION F()\n RETURN %N%\nEND FUNCTION\n",
     "FUNCTION F()\n %N% = \"own\"\n RETURN %N%\nEND FUNCTION\nPRINT F()\n", "F"},
    {"method", "TYPE T\n A\n FUNCTION M()\n  RETURN %N%\n END FUNCTION\nENDTYPE\n",
     "TYPE T\n A\n FUNCTION M()\n  %N% = \"own\"\n  RETURN %N%\n END FUNCTION\nENDTYPE\nDIM O AS T\nPRINT O.M()\n",
     "T.M"},
    {"lambda", "L = LAMBDA Y -> %N%\n", "L = LAMBDA %N% -> %N%\nPRINT L(\"own\")\n", ""},
    {"ASYNC FUNCTION", "ASYNC FUNCTION A()\n RETURN %N%\nEND FUNCTION\n",
     "ASYNC FUNCTION A()\n %N% = \"own\"\n RETURN %N%\nEND FUNCTION\nPRINT AWAIT(A())\n", "A"},
};

// The program's FUNCTION without parameters that the table adds to the builtins.
const char* const kProgramFunction = "FIVE";
const char* const kProgramFunctionText = "FUNCTION FIVE()\n RETURN 5\nEND FUNCTION\n";

std::string with_name(std::string text, const std::string& name) {
    for (size_t at = text.find("%N%"); at != std::string::npos; at = text.find("%N%", at + name.size()))
        text.replace(at, 3, name);
    return text;
}

bool has_instruction(const std::string& listing, const std::string& instruction) {
    std::istringstream in(listing);
    for (std::string item; std::getline(in, item, ';');) {
        if (!item.empty() && item[0] == ' ') item.erase(0, 1);
        if (item == instruction) return true;
    }
    return false;
}

const FuncProto* reading_function(const CompiledProgram& p, const Context& c) {
    for (const FuncProto& f : p.functions)
        if (c.function[0] ? f.name == c.function : f.name.rfind("__LAMBDA_", 0) == 0) return &f;
    return nullptr;
}

// The undotted names of the builtins that zvb's machine registers that a call without
// arguments passes the count test of, and that a program can use as variables.
std::vector<std::string> argless_builtins() {
    static VM vm;  // registers the names process-wide, so the compiler binds them
    static bool set_up = (setup_host_machine(vm), true);
    (void)set_up;
    std::vector<std::string> names;
    for (std::string_view name : table_names(vm.builtins)) {
        if (name.find('.') != std::string_view::npos) continue;
        const BuiltinFn* fn = table_find(vm.builtins, name);
        if (!fn || fn->min_args > 0) continue;
        const std::string n(name);
        if (run_text(n + " = \"own\"\nPRINT " + n) != "own\n") continue;  // a keyword, not a variable
        names.push_back(n);
    }
    return names;
}

TEST(BareNames, ReadInEveryFunctionAsInTheMainProgram) {
    std::vector<std::string> names = argless_builtins();
    // INKEY$, WAITKEY$ and RND at least, and enough others that the table is no token one.
    for (const char* expected : {"INKEY$", "WAITKEY$", "RND"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    EXPECT_GT(names.size(), 20u);
    names.push_back(kProgramFunction);
    for (const std::string& name : names) {
        const bool is_program_function = name == kProgramFunction;
        const std::string prelude = is_program_function ? kProgramFunctionText : "";
        const std::string road = is_program_function ? "CALL FIVE/0" : "LOAD_GLOBAL " + name;
        const CompiledProgram main_level = compile_text(prelude + "X = " + name);
        EXPECT_TRUE(has_instruction(listing(main_level.main), road)) << name << " at main level";
        for (const Context& c : kContexts) {
            const CompiledProgram p = compile_text(prelude + with_name(c.reads, name));
            const FuncProto* f = reading_function(p, c);
            ASSERT_NE(f, nullptr) << c.kind;
            const std::string code = listing(f->chunk);
            EXPECT_TRUE(has_instruction(code, road)) << name << " read in a " << c.kind << ": " << code;
            EXPECT_FALSE(has_instruction(code, "LOAD_LOCAL " + name)) << name << " in a " << c.kind;
            EXPECT_EQ(run_text(prelude + with_name(c.writes, name)), "own\n")
                << name << " written in a " << c.kind;
        }
    }
}

}  // namespace
}  // namespace zvb::test
