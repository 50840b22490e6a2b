// Foreign calls below the language: library file names, argument words by tag, the
// declaration table, the library cache's handling of failed loads, and declarations
// from machines on several threads. The calls go to the test library
// libzvbffitest.so, loaded by its path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/builtin_api.h"
#include "engine/foreign_calls.h"
#include "engine/vm.h"
#include "unit/engine/test_values.h"

namespace zvb::test {
namespace {

const std::string kTestLib = ZVB_FFI_TEST_LIB;

// "#code message" of the zvError that `f` raises, or "no error".
template <class F>
std::string error_of(F f) {
    try {
        f();
    } catch (const zvError& e) {
        return "#" + std::to_string(e.code) + " " + e.what();
    }
    return "no error";
}

Value types(std::initializer_list<const char*> names) {
    std::vector<Value> items;
    for (const char* n : names) items.push_back(S(n));
    return value_new_array(std::move(items));
}

// __FFI_DECLARE(name, library, alias, types, [], return type) in the machine.
void declare(VM& vm, const char* name, const std::string& library, const char* alias, Value param_types,
             const char* return_type = "INTEGER") {
    vm_call_by_name(vm, "__FFI_DECLARE",
                    {S(name), value_from_string(library), S(alias), std::move(param_types), A({}), S(return_type)});
}

struct Machine {
    VM vm;
    Machine() { register_ffi_declare(vm); }
};

TEST(FfiNames, LibraryCandidatesFollowTheNameShape) {
    struct Case {
        std::string name;
        std::vector<std::string> candidates;
    };
    const std::vector<Case> cases = {
        {"user32", {"user32", "libuser32.so", "user32.so"}},
        {"libm.so.6", {"libm.so.6", "liblibm.so.6.so", "libm.so.6.so"}},
        {"USER32.DLL", {"USER32.DLL"}},
        {"libz.So", {"libz.So"}},
        {"Cocoa.DYLIB", {"Cocoa.DYLIB"}},
        {"./zvbffitest", {"./zvbffitest"}},
        {"lib\\k32", {"lib\\k32"}},
        {".so", {".so"}},
        {"so", {"so", "libso.so", "so.so"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ffi_library_candidates(c.name), c.candidates) << c.name;
}

TEST(FfiNames, SuffixesAndUpperCaseCompareByteByByte) {
    struct Case {
        const char* text;
        const char* suffix;
        bool ends;
    };
    const Case cases[] = {
        {"KERNEL32.DLL", ".dll", true}, {"a.dLl", ".DLL", true}, {"dll", ".dll", false},
        {".dll", ".dll", true},         {"x.dll.bak", ".dll", false}, {"anything", "", true},
        {"", "", true},                 {"\xC4.DLL", "\xE4.dll", false},  // no case folding beyond ASCII
    };
    for (const auto& c : cases) EXPECT_EQ(ends_with_icase(c.text, c.suffix), c.ends) << c.text << " / " << c.suffix;
    EXPECT_EQ(str_upper_copy("GetTickCount_64\xE4"), "GETTICKCOUNT_64\xE4");
}

// Each value tag becomes the word that the C function receives (zvb_echo returns it).
TEST(FfiCalls, ArgumentWordsByTag) {
    FfiDecl echo;
    echo.library = kTestLib;
    echo.alias = "zvb_echo";
    echo.param_types = {"LONG"};
    echo.return_type = "INTEGER";
    struct Case {
        Value arg;
        int64_t word;
    };
    const std::vector<Case> cases = {
        {B(true), 1},
        {typed(ValueType::BYTE, 255), 255},  // zero-extended
        {typed(ValueType::INT16, -5), -5},   // sign-extended
        {typed(ValueType::INT32, -70000), -70000},
        {I(INT64_MIN), INT64_MIN},
        {typedf(ValueType::FLOAT16, -2.5), -2},  // toward zero
        {typedf(ValueType::FLOAT32, 3.75), 3},
        {F(-2.7), -2},
        {S("12"), 0},
        {Value(), 0},
        {A({I(7)}), 0},
        {M({{"K", I(7)}}), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(show(ffi_invoke(echo, {c.arg})), "INT64:" + std::to_string(c.word)) << show(c.arg);
    EXPECT_EQ(show(ffi_invoke(echo, {})), "INT64:0");  // a missing argument
}

TEST(FfiCalls, DeclarationBindsTheNameAsWrittenAndUpperCased) {
    Machine m;
    declare(m.vm, "Twice", kTestLib, "zvb_scale", types({"DOUBLE", "DOUBLE"}), "DOUBLE");
    EXPECT_EQ(show(vm_call_by_name(m.vm, "Twice", {F(1.25), I(2)})), "FLOAT64:2.5");
    EXPECT_EQ(show(vm_call_by_name(m.vm, "TWICE", {F(1.25), I(3)})), "FLOAT64:3.75");
    EXPECT_TRUE(vm_has_function(m.vm, "TWICE"));
    EXPECT_FALSE(vm_has_function(m.vm, "twice"));
}

TEST(FfiCalls, DeclarationArgumentsOfTheWrongShape) {
    Machine m;
    EXPECT_EQ(error_of([&] { vm_call_by_name(m.vm, "__FFI_DECLARE", {S("F"), S("lib"), S("f"), A({}), A({})}); }),
              "#23 __FFI_DECLARE: expected at least 6 argument(s), got 5");
    // Types that are no array read as no parameters; an element that is no text as a
    // type "" (an integer word).
    declare(m.vm, "ANSWER_OF", kTestLib, "ZVB_ANSWER", I(5));
    EXPECT_EQ(show(vm_call_by_name(m.vm, "ANSWER_OF", {I(1), I(2)})), "INT64:42");
    declare(m.vm, "ECHO_OF", kTestLib, "zvb_echo", A({I(1)}));
    EXPECT_EQ(show(vm_call_by_name(m.vm, "ECHO_OF", {F(9.9)})), "INT64:9");
    // A non-text library or alias reads as "": nothing to load.
    vm_call_by_name(m.vm, "__FFI_DECLARE", {S("NOWHERE"), I(1), I(2), A({}), A({}), I(3)});
    EXPECT_EQ(error_of([&] { vm_call_by_name(m.vm, "NOWHERE", {}); }).substr(0, 25), "#99 Cannot load library: ");
}

// A NUL byte would end the name where the loader reads it; a name that holds one is
// not found, and the message shows the whole name.
TEST(FfiCalls, NameWithNulIsNotFound) {
    using namespace std::string_literals;
    Machine m;
    struct Case {
        std::string library, alias, error;
    };
    const Case cases[] = {
        {kTestLib, "zvb_echo\0zz"s, "#99 FFI: function 'zvb_echo\\0zz' not found in " + kTestLib},
        {kTestLib + "\0/no/such/lib.so"s, "zvb_echo", "#99 Cannot load library: " + kTestLib +
                                                        "\\0/no/such/lib.so (library file name holds a NUL byte)"},
        {"zvbffitest\0x"s, "zvb_echo", "#99 Cannot load library: zvbffitest\\0x (library file name holds a NUL byte)"},
    };
    for (const auto& c : cases) {
        vm_call_by_name(m.vm, "__FFI_DECLARE", {S("CUT"), value_from_string(c.library), value_from_string(c.alias),
                                                types({"LONG"}), A({}), S("INTEGER")});
        EXPECT_EQ(error_of([&] { vm_call_by_name(m.vm, "CUT", {I(7)}); }), c.error) << c.error;
    }
    // The names before the NUL still work on their own.
    declare(m.vm, "WHOLE", kTestLib, "zvb_echo", types({"LONG"}));
    EXPECT_EQ(show(vm_call_by_name(m.vm, "WHOLE", {I(7)})), "INT64:7");
}

TEST(FfiCalls, UndeclaredNameIsError22) {
    EXPECT_EQ(error_of([] { ffi_call_by_name("NEVER_DECLARED_ANYWHERE", {}); }),
              "#22 FFI function not declared: NEVER_DECLARED_ANYWHERE");
}

// A library that could not be loaded is tried again on the next call, so it can
// appear in the meantime.
TEST(FfiCalls, FailedLoadIsNotCached) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("zvb_ffi_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string lib = (dir / "libappearing.so").string();
    Machine m;
    declare(m.vm, "APPEARING", lib, "ZVB_ANSWER", A({}));
    const std::string missing = error_of([&] { vm_call_by_name(m.vm, "APPEARING", {}); });
    EXPECT_EQ(missing.substr(0, 25 + lib.size()), "#99 Cannot load library: " + lib);
    EXPECT_NE(missing.find(" ("), std::string::npos);  // the loader's reason follows
    fs::copy_file(kTestLib, lib);
    EXPECT_EQ(show(vm_call_by_name(m.vm, "APPEARING", {})), "INT64:42");
    fs::remove_all(dir);
}

// Machines on several threads declare and call under one name at once: the shared
// table keeps every declaration whole, and each call reaches one of the two equal
// procedures.
TEST(FfiCalls, MachinesOnSeveralThreadsDeclareAndCall) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    std::vector<std::thread> threads;
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            Machine m;
            for (int r = 0; r < kRounds; ++r) {
                declare(m.vm, "SHARED_ECHO", kTestLib, (r + t) % 2 ? "zvb_echo" : "zvb_digits_1", types({"INTEGER"}));
                Value v = vm_call_by_name(m.vm, "SHARED_ECHO", {I(t * 1000 + r)});
                if (v.type != ValueType::INT64 || v.i != t * 1000 + r) ++wrong[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace zvb::test
