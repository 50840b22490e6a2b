// Operating-system builtins: shell commands and their arguments, host facts, the
// environment, the locale, the clipboard and the feature table.
#include <unistd.h>

#include <clocale>
#include <regex>
#include <sstream>

#include "builtin_harness.h"
#include "builtins/system/calendar.h"
#include "builtins/system/os_environment.h"
#include "engine/builtin_registration.h"
#include "engine/vm.h"

namespace zvb {
namespace {

using namespace zvb::test;

Value os(const std::string& name, std::vector<Value> args) { return call(os_environment_builtins(), name, std::move(args)); }

// OS.EXEC returns an object with OUTPUT and EXIT_CODE, and each helper reads one field,
// dereferencing the lookup without a check.
std::string output_of(const Value& result) { return value_to_string(*object_find(value_as_object(result), "OUTPUT")); }
int64_t exit_code_of(const Value& result) { return object_find(value_as_object(result), "EXIT_CODE")->i; }

TEST(OsFacts, EveryBuiltinReceivesArraysWhole) {
    std::vector<std::string> all;
    // Collects every registered name from the table, so each row must count as receiving arrays
    // whole.
    for (size_t i = 0; i < os_environment_builtins().count; ++i) all.push_back(os_environment_builtins().rows[i].name);
    expect_array_awareness(os_environment_builtins(), all);
}

TEST(OsExec, ArgumentsArriveAsDataWhateverTheyHold) {
    // Each array element reaches printf as one argument without shell parsing. Spaces, quotes,
    // ";", $() and backticks arrive verbatim, the empty string stays an empty argument, and
    // numbers arrive as their display text.
    Value args = A({S("a b"), S("it's"), S("x; echo injected"), S("$(echo sub)"), S("`echo tick`"), S("\"q\""),
                    S(""), F(2.5), I(1)});
    Value r = os("OS.EXEC", {S("printf '<%s>\\n'"), args});
    EXPECT_EQ(output_of(r), "<a b>\n<it's>\n<x; echo injected>\n<$(echo sub)>\n<`echo tick`>\n<\"q\">\n<>\n<2.5>\n<1>\n");
    EXPECT_EQ(exit_code_of(r), 0);
    // A second argument that is no array is ignored; the command text itself runs as written.
    EXPECT_EQ(output_of(os("OS.EXEC", {S("echo $((1+2))"), S("ignored")})), "3\n");
    // Without an argument array, the result object lists OUTPUT before EXIT_CODE.
    EXPECT_EQ(show(os("OS.EXEC", {S("echo hi")})), "OBJECT:{\"OUTPUT\": \"hi\n\", \"EXIT_CODE\": 0}");
}

TEST(OsExec, BothStreamsOfEveryCommandInOrderAndTheExitStatus) {
    // Standard error is merged into the same output, in the order written.
    Value r = os("OS.EXEC", {S("echo one; echo two >&2; echo three")});
    EXPECT_EQ(output_of(r), "one\ntwo\nthree\n");
    EXPECT_EQ(exit_code_of(os("OS.EXEC", {S("exit 3")})), 3);
    // A command killed by signal 9 reports 128 + 9, and one the shell cannot find reports 127.
    EXPECT_EQ(exit_code_of(os("OS.EXEC", {S("kill -9 $$")})), 128 + 9);
    EXPECT_EQ(exit_code_of(os("OS.EXEC", {S("no-such-command-zvb 2>/dev/null")})), 127);
    // Output is kept byte for byte, NUL and carriage return included.
    EXPECT_EQ(output_of(os("OS.EXEC", {S("printf 'a\\000b\\r\\n'")})), std::string("a\0b\r\n", 5));
    EXPECT_EQ(error_of(os_environment_builtins(), "OS.EXEC", {}), "#23 OS.EXEC: expected at least 1 argument(s), got 0");
}

TEST(OsFacts, NameAddressLoadAndArguments) {
    check_cases(os_environment_builtins(), {
        {"OS.GETOS", {}, "STRING:LINUX"},
        {"OS.GETOS$", {}, "STRING:LINUX"},
        {"OS.ARGS", {}, "ARRAY:[]"},
    });
    // The buffer starts zeroed and gethostname gets one byte less than its size, so the name stays
    // NUL-terminated even if cut short.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(value_text(os("OS.HOSTNAME$", {})), std::string(host));
    // The address must be a dotted IPv4 quad that does not start with 169.254.; rfind from
    // position 0 is a prefix test.
    std::string ip(value_text(os("OS.IP$", {})));
    EXPECT_TRUE(std::regex_match(ip, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << ip;
    EXPECT_EQ(ip.rfind("169.254.", 0), std::string::npos);
    double load = os("OS.LOAD", {}).d;
    EXPECT_GE(load, 0.0);
    EXPECT_LE(load, 100.0);
}

TEST(OsFacts, FeaturesFollowTheBuiltinsOfTheMachine) {
    // Feature names ignore letter case. Under the harness gfx, IMGUI and NativeC are false, as are
    // a non-string and an empty name.
    check_cases(os_environment_builtins(), {
        {"OS.FEATURE", {S("Interpreter")}, "BOOLEAN:TRUE"},
        {"OS.FEATURE", {S("gfx")}, "BOOLEAN:FALSE"},
        {"OS.FEATURE", {S("IMGUI")}, "BOOLEAN:FALSE"},
        {"OS.FEATURE", {S("NativeC")}, "BOOLEAN:FALSE"},
        {"OS.FEATURE", {I(1)}, "BOOLEAN:FALSE"},
        {"OS.FEATURE", {S("")}, "BOOLEAN:FALSE"},
    });
    // Registering GFX.CLOSE and GUI.BEGIN as natives in a VM makes gfx and imgui report true when
    // OS.FEATURE runs against that VM.
    VM vm;
    BuiltinFn none = builtin_from_host("GFX.CLOSE", [](VM&, const std::vector<Value>&) { return Value(); });
    define_native(vm, "GFX.CLOSE", none);
    define_native(vm, "GUI.BEGIN", none);
    BuiltinFn feature = builtin_from_row(find_row(os_environment_builtins(), "OS.FEATURE"));
    EXPECT_TRUE(feature.call(vm, {S("Gfx")}).u8);
    EXPECT_TRUE(feature.call(vm, {S("imgui")}).u8);
}

TEST(Environment, SetReadRemoveAndPassToChildren) {
    // A set variable is seen both by GETENV$ and by child commands.
    os("SETENV", {S("ZVB_TEST_VAR"), S("1 2")});
    EXPECT_EQ(show(os("GETENV$", {S("ZVB_TEST_VAR")})), "STRING:1 2");
    EXPECT_EQ(output_of(os("OS.EXEC", {S("printf %s \"$ZVB_TEST_VAR\"")})), "1 2");
    os("SETENV", {S("ZVB_TEST_VAR"), I(5)});  // a number is no text: the empty value
    // "${VAR-unset}" gives the empty text only for a variable that is set, so a number value sets
    // the variable empty rather than removing it.
    EXPECT_EQ(output_of(os("OS.EXEC", {S("printf %s \"${ZVB_TEST_VAR-unset}\"")})), "");
    // SETENV without a value removes the variable, so the child now prints "unset".
    os("SETENV", {S("ZVB_TEST_VAR")});
    EXPECT_EQ(show(os("GETENV$", {S("ZVB_TEST_VAR")})), "STRING:");
    EXPECT_EQ(output_of(os("OS.EXEC", {S("printf %s \"${ZVB_TEST_VAR-unset}\"")})), "unset");
    os("SETENV", {S("ZVB=BAD"), S("x")});  // refused by the system, ignored
    // An empty name is ignored without an error, and the GETENV$ check confirms the refused
    // ZVB=BAD created no ZVB.
    os("SETENV", {S(""), S("x")});
    EXPECT_EQ(show(os("GETENV$", {S("ZVB")})), "STRING:");
    EXPECT_EQ(show(os("GETENV$", {I(42)})), "STRING:");
    EXPECT_EQ(error_of(os_environment_builtins(), "GETENV$", {}), "#23 GETENV$: expected at least 1 argument(s), got 0");
    EXPECT_EQ(error_of(os_environment_builtins(), "SETENV", {}), "#23 SETENV: expected at least 1 argument(s), got 0");
}

TEST(Environment, TheTimeZoneFollowsTz) {
    // Under CET-1 the epoch, a January instant, is 01:00 local, and under UTC it is 00:00, so HOUR
    // follows each TZ change.
    os("SETENV", {S("TZ"), S("CET-1CEST,M3.5.0,M10.5.0/3")});
    EXPECT_EQ(show(call(calendar_builtins(), "HOUR", {I(0)})), "INT64:1");
    os("SETENV", {S("TZ"), S("UTC")});
    EXPECT_EQ(show(call(calendar_builtins(), "HOUR", {I(0)})), "INT64:0");
}

TEST(Environment, LocaleNamesDaysButNumbersStayClassic) {
    os("SETLOCALE", {S("de_DE")});  // found as de_DE.UTF-8
    // SETLOCALE changes day and month names while LC_NUMERIC stays "C", so value_to_string, strtod
    // and streams keep the "." decimal point. Day 0 is 1 January 1970, a Thursday.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(show(call(calendar_builtins(), "FORMAT_DATE", {I(0), S("%A %B"), I(0)})), "STRING:Donnerstag Januar");
    EXPECT_EQ(value_to_string(F(1234.5)), "1234.5");
    EXPECT_EQ(std::strtod("1.5", nullptr), 1.5);
    std::ostringstream stream;
    stream << 1234.5;
    EXPECT_EQ(stream.str(), "1234.5");
    os("SETLOCALE", {S("no_SUCH_locale")});  // unknown: nothing changes, no error
    EXPECT_EQ(show(call(calendar_builtins(), "FORMAT_DATE", {I(0), S("%A"), I(0)})), "STRING:Donnerstag");
    // "C" brings back the English names.
    os("SETLOCALE", {S("C")});
    EXPECT_EQ(show(call(calendar_builtins(), "FORMAT_DATE", {I(0), S("%A"), I(0)})), "STRING:Thursday");
    EXPECT_EQ(error_of(os_environment_builtins(), "SETLOCALE", {}), "#23 SETLOCALE: expected at least 1 argument(s), got 0");
}

TEST(Clipboard, ReadsBackTheDisplayTextWritten) {
    // CLIPBOARD.SET returns NONE and stores the value's display text, so 42 reads back as "42" and
    // an array as "[1, a]".
    EXPECT_EQ(show(os("CLIPBOARD.SET", {I(42)})), "NONE:NONE");
    EXPECT_EQ(show(os("CLIPBOARD.GET$", {})), "STRING:42");
    os("CLIPBOARD.SET", {A({I(1), S("a")})});
    EXPECT_EQ(show(os("CLIPBOARD.GET$", {})), "STRING:[1, a]");
    // Text after a NUL byte does not survive the clipboard.
    os("CLIPBOARD.SET", {value_from_string(std::string("ab\0cd", 5))});
    EXPECT_EQ(show(os("CLIPBOARD.GET$", {})), "STRING:ab");
    EXPECT_EQ(error_of(os_environment_builtins(), "CLIPBOARD.SET", {}),
              "#23 CLIPBOARD.SET: expected at least 1 argument(s), got 0");
}

}  // namespace
}  // namespace zvb
