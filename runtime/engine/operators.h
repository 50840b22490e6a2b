// The language's operators on scalars, strings and arrays, and element-wise
// application of builtins over array arguments.
//
// Operator codes are the opcodes ADD..SHR. The run loop keeps its own fast paths for
// two INT64 or two FLOAT64 operands (built from the inline helpers below) and calls
// binary_op / unary_* for everything else.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/convert.h"
#include "engine/error.h"
#include "engine/nesting_guard.h"
#include "engine/opcodes.h"
#include "engine/value.h"

namespace zvb {

// The double of an int64 ADD, SUB or MUL whose exact result does not fit, computed
// from the operands in double. Rounding may bring it back inside the int64 range (the
// nearest double to the minimum minus 1 is the minimum itself); it then moves to the
// nearest double outside, so an overflowed result compares beyond every integer and a
// FOR loop stepping past either end of the range ends.
inline double int64_overflowed(double r) {
    constexpr double kTwo63 = 9223372036854775808.0;
    if (r >= kTwo63 || r < -kTwo63) return r;
    return r < 0 ? std::nextafter(-kTwo63, -kTwo63 * 2) : kTwo63;
}

// FOR's step (FOR_ADD): whether `sum`, the counter plus a non-zero step, is the counter
// itself: a double so large, or a step so small, that the step falls below the
// double's precision. Such a counter can never reach the limit, so the loop ends after
// that pass instead of running for ever. A step of 0 keeps its meaning (the loop runs
// until the program leaves it), and a NaN sum is left to the loop's test, which it
// fails. Two INT64 always move: their sum differs, or it left the range and is a
// double beyond every integer (int64_overflowed).
bool for_step_stalled(const Value& counter, const Value& step, const Value& sum);
// FOR's step off its number paths: a counter or a step that is no number (a text, NONE
// from a misspelt name, an array) is an error naming both, where ADD's rules would glue
// texts on for ever or leave the counter where it was (1 + NONE is 1).
void for_step_check(const Value& counter, const Value& step);

// Exact int64 ADD, SUB, MUL; a result that does not fit is computed in double.
inline Value int64_add(int64_t x, int64_t y) {
    int64_t r;
    if (__builtin_add_overflow(x, y, &r))
        return value_from_double(int64_overflowed(static_cast<double>(x) + static_cast<double>(y)));
    return value_from_int64(r);
}
inline Value int64_sub(int64_t x, int64_t y) {
    int64_t r;
    if (__builtin_sub_overflow(x, y, &r))
        return value_from_double(int64_overflowed(static_cast<double>(x) - static_cast<double>(y)));
    return value_from_int64(r);
}
inline Value int64_mul(int64_t x, int64_t y) {
    int64_t r;
    if (__builtin_mul_overflow(x, y, &r))
        return value_from_double(int64_overflowed(static_cast<double>(x) * static_cast<double>(y)));
    return value_from_int64(r);
}
// Integer quotient truncated toward zero into r; y != 0. False for the one quotient
// that leaves the int64 range, the minimum divided by -1 (2^63), which the callers
// give in double as every integer result that does not fit.
inline bool int64_idiv(int64_t x, int64_t y, int64_t& r) {
    if (y == -1 && x == INT64_MIN) return false;
    r = x / y;
    return true;
}
// The quotient of \ between doubles, x / y cut toward zero: true with the INT64 in r
// where it fits, else false with the whole double in q (past the INT64 range, an
// infinity, or NaN), as every integer result that does not fit is given. y != 0.
inline bool float_idiv(double x, double y, int64_t& r, double& q) {
    constexpr double kTwo63 = 9223372036854775808.0;
    q = std::trunc(x / y);
    if (!(q >= -kTwo63 && q < kTwo63)) return false;
    r = static_cast<int64_t>(q);
    return true;
}
// -x into r; false for the minimum int64, whose negation (2^63) does not fit.
inline bool int64_neg(int64_t x, int64_t& r) { return !__builtin_sub_overflow(int64_t{0}, x, &r); }
// Remainder with the sign of x; MOD by 0 is 0, and the minimum int64 MOD -1 is 0.
inline int64_t int64_mod(int64_t x, int64_t y) {
    if (y == 0 || y == -1) return 0;
    return x % y;
}
// Floating remainder with the sign of x; 0.0 when y is 0 or NaN.
double float_mod(double x, double y);

// Two scalars, neither an array nor a string: the integer-or-float decision, exact
// overflow fallback, division by zero (error 12 "Division by zero at arithmetic
// helper", line 0) and the shifts. The result is INT64 or FLOAT64.
Value arith_helper(const Value& a, const Value& b, Op op);

// The plain operators' rules when either operand is a STRING: ADD joins the display
// texts, SUB of two STRINGs removes every occurrence of the right one, MUL repeats the
// text. Any other pair (a text and a number under -, /, \, MOD or ^) is error 11
// "Type mismatch: " naming both types, line 0.
Value string_rule_op(const Value& a, const Value& b, Op op);

// One pair of scalars of which one may be a string: the string rules for ADD..POW,
// else arith_helper.
Value string_binary_op(const Value& a, const Value& b, Op op);

// Arithmetic and bitwise operators when either operand is an ARRAY.
Value elementwise_binary(const Value& a, const Value& b, Op op);

// The general binary step of the run loop for ADD..POW and the bitwise operators:
// arrays element-wise, strings by the string rules, all else by arith_helper.
Value binary_op(const Value& a, const Value& b, Op op);

// Whether v is a STRING with its own text that nothing but the caller holds, so
// that the caller may change the text. A count of one cannot rise behind the
// caller's back, since taking a reference needs one already held.
inline bool sole_string(const Value& v) {
    return v.type == ValueType::STRING && v.heap && heap_object_count(v.heap) == 1;
}

// ADD of two strings (a + b) where one is held by nothing but the caller, say the
// result of the step before: that one takes the other's text in place, at its end or
// its start, and ends up in `a`, the other operand in `b`. False (nothing changed)
// when both are held elsewhere too.
inline bool add_strings_in_place(Value& a, Value& b) {
    if (a.type != ValueType::STRING || b.type != ValueType::STRING) return false;
    if (sole_string(a)) {
        a.str()->text.append(value_text(b));
        return true;
    }
    if (!sole_string(b)) return false;
    b.str()->text.insert(0, value_text(a));
    std::swap(a, b);
    return true;
}

// binary_op for operands the caller gives up: an array operand that nothing else
// holds (a temporary such as the result of STR$ over an array) takes the results in
// place of its elements where the result has its shape, so no second array is built,
// and its strings grow in place under ADD. The result is binary_op's.
Value binary_op_consuming(Value&& a, Value&& b, Op op);

// Comparison (EQ..GE) with arrays compared element by element; two arrays of
// different lengths (at any depth) are error 99.
Value vec_binary_op(const Value& a, const Value& b, Op op);
// AND / OR of two evaluated operands, element by element over arrays, as
// vec_binary_op pairs them.
Value vec_logic(const Value& a, const Value& b, Op op);
Value vec_not(const Value& v);
Value vec_negate(const Value& v);

// NEG of any value: arrays element-wise, a string splits into its UTF-8 characters.
Value unary_negate(const Value& v);
// BNOT of any value: arrays element-wise (as XOR with -1).
Value unary_bnot(const Value& v);

// A builtin applied once per index when arguments are arrays: the result has as
// many elements as the longest array argument, shorter arrays cycle, scalars repeat,
// nested arrays broadcast again, so f only ever receives scalars. An empty array
// beside a longer one contributes NONE.
template <class F>
Value broadcast_apply(F&& f, const std::vector<Value>& args) {
    size_t n = 0;
    bool any_array = false;
    for (const auto& a : args)
        if (a.type == ValueType::ARRAY) {
            any_array = true;
            n = std::max(n, value_as_array(a)->items.size());
        }
    if (!any_array) return f(args);
    NestingGuard level;
    std::vector<Value> out;
    out.reserve(n);
    std::vector<Value> row(args.size());
    for (size_t i = 0; i < n; ++i) {
        bool nested = false;
        for (size_t j = 0; j < args.size(); ++j) {
            if (args[j].type == ValueType::ARRAY) {
                const auto& items = value_as_array(args[j])->items;
                row[j] = items.empty() ? Value() : items[i % items.size()];
                nested |= row[j].type == ValueType::ARRAY;
            } else {
                row[j] = args[j];
            }
        }
        out.push_back(nested ? broadcast_apply(f, row) : f(static_cast<const std::vector<Value>&>(row)));
    }
    return value_new_array(std::move(out));
}

// An operator chosen by name or symbol ("+", "ADD", "MIN", ...), for SCAN and OUTER.
// No broadcasting and no string rules. A name that is no operator is handed to
// call_by_name(name, a, b), which calls a builtin or user function of two arguments.
template <class CallByName>
Value apply_named_op(std::string_view name, const Value& a, const Value& b, CallByName&& call_by_name);

// Looks an operator name up: the opcode, or false. MIN, MAX, AND, OR are reported
// through the flags below since they have no arithmetic opcode.
enum class NamedOp : uint8_t { NOT_AN_OPERATOR, ARITH, COMPARE, MIN, MAX, AND, OR };
NamedOp lookup_named_op(std::string_view name, Op& op);
Value apply_builtin_named_op(NamedOp kind, Op op, const Value& a, const Value& b);

template <class CallByName>
Value apply_named_op(std::string_view name, const Value& a, const Value& b, CallByName&& call_by_name) {
    Op op = Op::NOP;
    NamedOp kind = lookup_named_op(name, op);
    if (kind == NamedOp::NOT_AN_OPERATOR) return call_by_name(name, a, b);
    return apply_builtin_named_op(kind, op, a, b);
}

}  // namespace zvb
