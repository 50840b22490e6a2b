// Calls a family's builtins the way a machine does: the row becomes a bound builtin
// with its count test, and arguments that are arrays are broadcast unless the name is
// array-aware.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/builtin_api.h"
#include "engine/builtin_registry.h"
#include "engine/vm.h"
#include "unit/engine/test_values.h"

namespace zvb::test {

inline const BuiltinRow& find_row(BuiltinFamily family, const std::string& name) {
    for (size_t i = 0; i < family.count; ++i)
        if (name == family.rows[i].name) return family.rows[i];
    throw std::logic_error("no builtin row " + name);
}

// One machine for the pure bodies, which never touch it.
inline VM& test_vm() {
    static VM vm;
    return vm;
}

inline Value call(BuiltinFamily family, const std::string& name, std::vector<Value> args) {
    BuiltinFn fn = builtin_from_row(find_row(family, name));
    return vm_call_native(test_vm(), fn, args, is_array_aware_builtin(name));
}

// One call and its expected result as "TYPE:display" (show).
struct Case {
    const char* name;
    std::vector<Value> args;
    std::string expected;
};

inline void check_cases(BuiltinFamily family, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "(" + value_to_string(value_new_array(std::vector<Value>(c.args))) + ")");
        EXPECT_EQ(show(call(family, c.name, c.args)), c.expected);
    }
}

// "#code message" of the zvError a call raises, or "no error".
inline std::string error_of(BuiltinFamily family, const std::string& name, std::vector<Value> args) {
    try {
        call(family, name, std::move(args));
    } catch (const zvError& e) {
        return "#" + std::to_string(e.code) + " " + e.what();
    }
    return "no error";
}

// The message of the exception of type E that a call raises, or "none".
template <class E>
std::string failure_of(BuiltinFamily family, const std::string& name, std::vector<Value> args) {
    try {
        call(family, name, std::move(args));
    } catch (const E& e) {
        return e.what();
    }
    return "none";
}

// The family's names that receive arrays whole must be exactly those of the engine's
// array-aware list.
inline void expect_array_awareness(BuiltinFamily family, const std::vector<std::string>& whole) {
    for (size_t i = 0; i < family.count; ++i) {
        const std::string name = family.rows[i].name;
        bool expected = std::find(whole.begin(), whole.end(), name) != whole.end();
        EXPECT_EQ(is_array_aware_builtin(name), expected) << name;
    }
}

}  // namespace zvb::test
