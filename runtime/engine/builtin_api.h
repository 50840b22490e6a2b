// The narrow view of the engine that builtin families are written against: values,
// errors, conversions, argument access, calling back into the machine, and the row
// type of a family's table.
//
// A family is one file with one table of rows (name, minimum and maximum argument
// count, body) and one function that hands the table out; the registry registers
// the rows in the order the core table lists the families.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/convert.h"
#include "engine/error.h"
#include "engine/value.h"

namespace zvb {

struct VM;

// Checked access to a builtin's arguments. Reading an argument that was not passed
// raises error 23 "NAME: wrong number of arguments (got N)", so no body formats its
// own count error and none reads past its arguments.
class Args {
public:
    Args(const char* name, const std::vector<Value>& values) : name_(name), values_(&values) {}

    const char* name() const { return name_; }
    size_t size() const { return values_->size(); }
    bool has(size_t i) const { return i < values_->size(); }
    const std::vector<Value>& all() const { return *values_; }

    const Value& operator[](size_t i) const {
        if (i >= values_->size()) throw_missing();
        return (*values_)[i];
    }
    double num(size_t i) const { return value_to_double((*this)[i]); }
    int64_t integer(size_t i) const { return value_to_int64((*this)[i]); }
    // An integer argument narrowed to 32 bits (saturate_int32).
    int32_t int32(size_t i) const { return saturate_int32(integer(i)); }
    // The text of a STRING argument; "" for any other type.
    std::string_view str(size_t i) const { return value_text((*this)[i]); }
    // The display text of any argument.
    std::string display(size_t i) const { return value_to_string((*this)[i]); }
    const std::vector<Value>& items(size_t i) const { return value_as_array((*this)[i])->items; }

    double num_or(size_t i, double d) const { return has(i) ? num(i) : d; }
    int64_t integer_or(size_t i, int64_t d) const { return has(i) ? integer(i) : d; }
    int32_t int32_or(size_t i, int32_t d) const { return has(i) ? int32(i) : d; }
    std::string_view str_or(size_t i, std::string_view d) const { return has(i) ? str(i) : d; }

    // Raises error 23 in the standard form for this builtin.
    [[noreturn]] void throw_missing() const {
        throw zvError(kErrWrongArgCount,
                      std::string(name_) + ": wrong number of arguments (got " + std::to_string(size()) + ")", 0);
    }

private:
    const char* name_;
    const std::vector<Value>* values_;
};

// A builtin's body: the calling machine and its arguments; returns one Value (NONE
// when it has nothing to return). Failure is reported only by throwing.
using BuiltinBody = Value (*)(VM& vm, Args args);

// A callable bound without counts (a foreign function a program DECLAREs, which passes
// what its declaration says) gets no test before it runs. Rows always have their
// counts, so an argument more than a body takes is refused, never dropped.
constexpr int16_t kUncounted = -2;
// As the maximum: no upper limit, for the few builtins that use every argument given.
constexpr int16_t kAnyCount = -1;

struct BuiltinRow {
    const char* name;
    int16_t min_args;
    int16_t max_args;  // kAnyCount: no maximum
    BuiltinBody body;
    // Said after the count error for too many arguments, where users of other languages
    // pass several values to a builtin that takes one array: "MAX([A, B]) gives the largest".
    const char* too_many_hint = nullptr;
};

// Raises error 23 for a call with more arguments than a row takes, in the words of the
// count test: "NAME: expected at most 2 argument(s), got 3", or with a hint "NAME:
// expected 1 argument, got 2 (HINT)". A body raises it itself when an optional argument
// means nothing for the values given (SUM's AXIS without an array to sum along), so such
// a call reads as the one with too many arguments that it is.
[[noreturn]] void throw_too_many_arguments(std::string_view name, int min_args, int max_args, size_t got,
                                           const char* hint);

// A family's table, as its registration function hands it out.
struct BuiltinFamily {
    const BuiltinRow* rows;
    size_t count;
};

template <size_t N>
constexpr BuiltinFamily family_of(const BuiltinRow (&rows)[N]) {
    return BuiltinFamily{rows, N};
}

// ---- Calling back into the machine. The callee runs in a nested run of the calling
// machine, on its frames and stack; its errors pass through unchanged (the run loop
// converts them at the call of the builtin that called back).

// Calls the builtin of that exact name, else the user function (argument count
// checked: error 23 "Function 'F' expects N args, got M"); error 22 "Undefined
// function: NAME" for neither. On a machine whose program has ended (END) or stopped,
// a call made from inside a run returns NONE at once.
Value vm_call_by_name(VM& vm, std::string_view name, const std::vector<Value>& args);
// Calls a function value: a STRING names the function; an ARRAY [name, bound...]
// passes its bound values before `args` (partial application, captured variables).
// Anything else: runtime error "Invalid function reference". An ASYNC function starts
// its task, and the call gives the task's id, as the program's own call of it does
// (vm_call_by_name runs it in this machine).
Value vm_call_value(VM& vm, const Value& fn, const std::vector<Value>& args);
// Whether vm_call_value takes the value: a STRING, or an ARRAY whose first element is one.
bool is_function_value(const Value& fn);
// An operator by name or symbol ("+", "ADD", "MIN", "AND", ...) applied to a and b as
// scalars; any other name, the empty one included, is called as vm_call_value calls
// that name with (a, b). SCAN and OUTER.
Value vm_apply_named_op(VM& vm, std::string_view name, const Value& a, const Value& b);
// Whether the name is a builtin of this machine or one of its user functions.
bool vm_has_function(const VM& vm, std::string_view name);
// Whether the name is one of the machine's user functions (a FUNCTION, SUB or method).
bool vm_has_user_function(const VM& vm, std::string_view name);
// Whose are the file handles and channels the machine's programs open (VM::resource_owner).
uint64_t vm_resource_owner(const VM& vm);

}  // namespace zvb
