// Every builtin a program can call has its argument counts: one argument more than a
// builtin takes is error 23 before its body runs, so no argument is ever dropped
// without a word, also where an array argument would apply the builtin element by
// element and an empty one would never reach it. The few builtins without a maximum
// use every argument they are given; each is listed here with a call of many
// arguments and its documented result.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "api/native_setup.h"
#include "engine/builtin_api.h"
#include "engine/vm.h"

namespace zvb {
namespace {

struct ManyArguments {
    std::vector<Value> args;
    std::string result;  // display text, or "#CODE message" of the error
};

Value str(const char* s) { return value_from_string(s); }
Value num(int64_t n) { return value_from_int64(n); }
Value arr(std::vector<Value> items) { return value_new_array(std::move(items)); }

// The builtins without a maximum, as their library entries show them.
const std::map<std::string, ManyArguments>& unbounded() {
    static const std::map<std::string, ManyArguments> table = {
        {"GCD", {{num(12), num(18), num(8), num(6)}, "2"}},
        {"LCM", {{num(2), num(3), num(4), num(5)}, "60"}},
        {"TYPEOF", {{num(1), str("s"), value_none()}, "[INT64, STRING, NONE]"}},
        {"ZIP", {{arr({num(1), num(2)}), arr({num(3), num(4)}), arr({num(5), num(6)})}, "[[1, 3, 5], [2, 4, 6]]"}},
        {"STACK", {{num(0), arr({num(1)}), arr({num(2)}), arr({num(3)})}, "[[1], [2], [3]]"}},
        {"PACK$", {{str("bbb"), num(65), num(66), num(67)}, "ABC"}},
        {"FORMAT$", {{str("{} {} {}"), num(1), num(2), num(3)}, "1 2 3"}},
        {"PATH.JOIN$", {{str("a"), str("b"), str("c")}, "a/b/c"}},
        {"__EVENT_RAISE", {{str("NO_HANDLER"), num(1), num(2), num(3)}, "NONE"}},
        {"AI.LOAD", {{str("model.onnx"), num(1), num(2)}, "#99 AI requires ONNX build (build.bat ONNX)"}},
    };
    return table;
}

// As a program's call of the builtin's name gives it.
std::string outcome(VM& vm, const BuiltinFn& fn, const std::vector<Value>& args) {
    try {
        return value_to_string(vm_call_native(vm, fn, args, table_name_is_aware(vm.builtins, fn.name)));
    } catch (const zvError& e) {
        return "#" + std::to_string(e.code) + " " + e.what();
    }
}

TEST(ArgumentCounts, OneMoreThanTheMaximumOrOneLessThanTheMinimumIsRefusedBeforeTheBodyRuns) {
    VM vm;
    setup_host_machine(vm);
    const auto names = table_names(vm.builtins);
    ASSERT_GT(names.size(), 500u);
    std::set<std::string> without_maximum;
    for (std::string_view name : names) {
        SCOPED_TRACE(std::string(name));
        const BuiltinFn& fn = *table_find(vm.builtins, name);
        ASSERT_GE(fn.min_args, 0) << "registered without counts";
        if (fn.max_args < 0) {
            without_maximum.emplace(name);
            continue;
        }
        // One too many, and one too few where that still leaves an argument. An empty
        // array first: a builtin that goes element by element has no element to call
        // its body with, and must count all the same.
        std::vector<size_t> counts = {static_cast<size_t>(fn.max_args) + 1};
        if (fn.min_args >= 2) counts.push_back(static_cast<size_t>(fn.min_args) - 1);
        for (size_t count : counts) {
            std::vector<Value> args(count);
            args[0] = arr({});
            const std::string text = outcome(vm, fn, args);
            // The count test's own words: no body says "expected ..., got N".
            EXPECT_EQ(text.rfind("#23 " + std::string(fn.name) + ": expected ", 0), 0u) << text;
            EXPECT_NE(text.find(", got " + std::to_string(count)), std::string::npos) << text;
        }
    }
    std::set<std::string> listed;
    for (const auto& [name, call] : unbounded()) listed.insert(name);
    EXPECT_EQ(without_maximum, listed) << "a builtin without a maximum must use every argument, as its entry says";
}

TEST(ArgumentCounts, BuiltinsWithoutAMaximumUseEveryArgument) {
    VM vm;
    setup_host_machine(vm);
    for (const auto& [name, call] : unbounded()) {
        const BuiltinFn* fn = table_find(vm.builtins, name);
        ASSERT_NE(fn, nullptr) << name;
        EXPECT_EQ(outcome(vm, *fn, call.args), call.result) << name;
    }
}

}  // namespace
}  // namespace zvb
