// Which builtins only give a value and which act. A call of one that only gives a
// value, written as a statement, is a compile error naming the assignment to write;
// one that acts stands alone. The table below names the builtins of the core and of
// the linear algebra family that act; every other one of them only gives a value, and
// every builtin beyond them (the media families, the desktop, a host's natives) acts.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "api/native_setup.h"
#include "builtins/core_table.h"
#include "builtins/data/linear_algebra.h"
#include "engine/builtin_registry.h"
#include "engine/vm.h"
#include "unit/compiler/compiler_test_support.h"

namespace zvb {
namespace {

const std::set<std::string>& core_builtins_that_act() {
    static const std::set<std::string> names = {
        // Change the array or map they are given.
        "PUSH", "POP", "FILLV", "COPYV", "MAP.DELETE", "MAP.CLEAR", "MAP.MERGE",
        // Call the program's functions, which may act.
        "SELECT", "FILTER", "TAKE_WHILE", "DROP_WHILE", "REDUCE", "SCAN", "GROUPBY", "AGG", "OUTER", "INTEGRATE",
        "__PIPE_APPLY", "__MAKE_UDT_ARRAY__",
        // Set state of the process or the machine.
        "RANDOMSEED", "SETENV", "SETLOCALE", "OPTION", "TRON", "TROFF", "REACT_BIND", "UNREACT", "ZVB.GLOBAL_SET",
        "__EVENT_ON", "__EVENT_RAISE", "EXECUTE", "EVAL", "DUMP", "OUTPUT.CAPTURE_BEGIN", "OUTPUT.CAPTURE_END$",
        // Advance the random generator, which a later draw shows.
        "RND", "RANDOM", "SHUFFLE",
        // The console and the clipboard.
        "CLS", "LOCATE", "COLOR", "CURSOR", "SLEEP", "INKEY$", "WAITKEY$", "CLIPBOARD.SET", "CLIPBOARD.GET$",
        // Files, folders and other programs.
        "MKTEMP$", "TXTREADER$", "TXTWRITER", "BINREADER$", "BINWRITER", "CSVREADER", "CSVHEADER", "CSVWRITER",
        "FILE.OPEN_LINES", "FILE.OPEN_TAIL", "FILE.READLINE$", "FILE.AT_EOF", "FILE.CLOSE", "FILE.STREAM_LINES",
        "FILE.STREAM_TAIL", "DIR$", "DIR", "CD", "PWD", "MKDIR", "RMDIR", "KILL", "OS.EXEC", "OS.SCREENSHOT",
        "OS.LOAD",
        // Tasks and channels.
        "AWAIT", "THREAD.GETRESULT", "CHAN.OPEN", "CHAN.SEND", "CHAN.RECV", "CHAN.CLOSE",
    };
    return names;
}

// The core's names and the linear algebra family's: the builtins that are no media,
// desktop or host natives.
std::set<std::string> plain_builtin_names() {
    size_t count = 0;
    const char* const* core = core_builtin_names(count);
    std::set<std::string> names(core, core + count);
    const BuiltinFamily linalg = linalg_builtins();
    for (size_t i = 0; i < linalg.count; ++i) names.insert(linalg.rows[i].name);
    return names;
}

TEST(ValueOnly, TheRegistrySaysWhichBuiltinsOnlyGiveAValue) {
    const std::set<std::string> plain = plain_builtin_names();
    size_t value_only = 0;
    for (const std::string& name : plain) {
        const bool acts = core_builtins_that_act().count(name) != 0;
        EXPECT_EQ(builtin_only_gives(name) == GivenValue::ACTS, acts) << name;
        value_only += acts ? 0 : 1;
    }
    for (const std::string& name : core_builtins_that_act()) EXPECT_EQ(plain.count(name), 1u) << name;
    EXPECT_EQ(value_only_builtin_count(), value_only) << "the list names a builtin twice or one of no machine";

    VM vm;
    setup_host_machine(vm);
    for (std::string_view name : table_names(vm.builtins)) {
        if (plain.count(std::string(name))) continue;
        EXPECT_EQ(builtin_only_gives(name), GivenValue::ACTS) << name;
    }
}

// The whole road: each builtin called as a statement with one argument. A few names
// are words of the language whose statement the parser refuses already.
TEST(ValueOnly, AStatementOfABuiltinThatOnlyGivesAValueIsRefused) {
    VM vm;
    setup_host_machine(vm);  // the compiler binds the names some machine of the process registered
    const std::set<std::string> keywords = {"TENSOR", "SHL", "SHR", "AWAIT"};
    for (const std::string& name : plain_builtin_names()) {
        const std::string error = test::compile_error("A = 1\n" + name + "(A)\n");
        const GivenValue given = builtin_only_gives(name);
        const std::string refusal = "Line 2: " + name + (given == GivenValue::OTHER ? " only gives" : " gives a new");
        if (keywords.count(name)) {
            EXPECT_EQ(error.rfind("Parse error at line 2: unexpected token", 0), 0u) << name << ": " << error;
        } else if (given == GivenValue::ACTS) {
            EXPECT_NE(error.rfind("Line 2: " + name, 0), 0u) << name << ": " << error;
        } else {
            EXPECT_EQ(error.rfind(refusal, 0), 0u) << name << ": " << error;
        }
    }
}

}  // namespace
}  // namespace zvb
