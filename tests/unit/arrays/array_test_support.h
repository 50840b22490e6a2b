// Calls into the array, mutation, statistics and map families by name, as a machine
// does (count test first), and a typed display that pins element tags
// ("[i1, f2.5, \"x\"]").
#pragma once

#include <atomic>
#include <limits>
#include <string>
#include <vector>

#include "builtins/data/array_mutation.h"
#include "builtins/data/arrays.h"
#include "builtins/data/maps.h"
#include "builtins/data/statistics.h"
#include "unit/builtins/builtin_harness.h"

namespace zvb::test {

inline BuiltinFamily family_with(const std::string& name) {
    for (BuiltinFamily f : {array_builtins(), array_mutation_builtins(), statistics_builtins(), map_builtins()})
        for (size_t i = 0; i < f.count; ++i)
            if (name == f.rows[i].name) return f;
    throw std::logic_error("no builtin row " + name);
}

inline Value run(const std::string& name, std::vector<Value> args) {
    return call(family_with(name), name, std::move(args));
}

// "#code message" for a zvError, the bare text for a plain runtime error (which the
// machine reports as 99 "NAME: text").
inline std::string failure(const std::string& name, std::vector<Value> args) {
    try {
        run(name, std::move(args));
    } catch (const zvError& e) {
        return "#" + std::to_string(e.code) + " " + e.what();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

// Integers as i<n>, floats as f<n>, strings quoted, arrays recursively; other values
// by their display text.
inline std::string deep(const Value& v) {
    switch (v.type) {
        case ValueType::INT64: return "i" + value_to_string(v);
        case ValueType::FLOAT64: return "f" + value_to_string(v);
        case ValueType::STRING: return "\"" + value_to_string(v) + "\"";
        case ValueType::ARRAY: {
            std::string out = "[";
            const auto& items = value_as_array(v)->items;
            for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + deep(items[i]);
            return out + "]";
        }
        default: return value_to_string(v);
    }
}

struct DeepCase {
    const char* name;
    std::vector<Value> args;
    std::string expected;  // deep() of the result, or the failure text
};

inline void check(const std::vector<DeepCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + value_to_string(value_new_array(std::vector<Value>(c.args))));
        std::string got;
        try {
            got = deep(run(c.name, c.args));
        } catch (const std::exception&) {
            got = failure(c.name, c.args);
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Installs a release hook for the life of the guard, restoring the machine's after.
// The test machine is made first: constructing a machine installs its own hook.
class ReleaseHookGuard {
public:
    explicit ReleaseHookGuard(ReleaseHook hook) : saved_((test_vm(), release_hook.exchange(hook))) {}
    ~ReleaseHookGuard() { release_hook.store(saved_); }

private:
    ReleaseHook saved_;
};

constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
inline const double kInf = std::numeric_limits<double>::infinity();

}  // namespace zvb::test
