// Operators on scalars, strings and arrays.
#include "engine/operators.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/fast_paths.h"
#include "engine/nesting_guard.h"

namespace zvb {

namespace {

const char kHelperDivZero[] = "Division by zero at arithmetic helper";

bool is_arith_op(Op op) { return op >= Op::ADD && op <= Op::POW; }

std::string repeat_text(std::string_view s, int64_t count) {
    int32_t n = static_cast<int32_t>(static_cast<uint32_t>(count));
    std::string out;
    if (n <= 0 || s.empty()) return out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) out.append(s);
    return out;
}

// Removes the leftmost occurrence of `what` again and again until none is left.
// After a removal at p, a new occurrence can only begin at p - |what| + 1 or later,
// so the search resumes there instead of at the start (same result, no rescans).
std::string remove_all(std::string s, std::string_view what) {
    if (what.empty()) return s;
    size_t from = 0;
    for (;;) {
        size_t p = s.find(what, from);
        if (p == std::string::npos) return s;
        s.erase(p, what.size());
        from = p >= what.size() - 1 ? p - (what.size() - 1) : 0;
    }
}

const char* operator_symbol(Op op) {
    switch (op) {
        case Op::SUB: return "-";
        case Op::DIV: return "/";
        case Op::IDIV: return "\\";
        case Op::MOD: return "MOD";
        default: return "^";
    }
}

Value concat_texts(const Value& a, const Value& b) {
    std::string s;
    if (a.type == ValueType::STRING && b.type == ValueType::STRING) {
        // One allocation of the exact size for the most common joining.
        const std::string_view x = value_text(a), y = value_text(b);
        s.reserve(x.size() + y.size());
        s.append(x).append(y);
        return value_from_string(std::move(s));
    }
    append_display_text(s, a);
    append_display_text(s, b);
    return value_from_string(std::move(s));
}

// INT64 and FLOAT64 pairs under ADD, SUB, MUL and DIV without the general
// conversions; the results are exactly arith_helper's. False: take the general path
// (which also raises the division error).
inline bool combine_numbers(const Value& x, const Value& y, Op op, Value& out) {
    bool xi = x.type == ValueType::INT64, yi = y.type == ValueType::INT64;
    if (xi && yi) {
        switch (op) {
            case Op::ADD: out = int64_add(x.i, y.i); return true;
            case Op::SUB: out = int64_sub(x.i, y.i); return true;
            case Op::MUL: out = int64_mul(x.i, y.i); return true;
            default: return false;
        }
    }
    if (!(xi || x.type == ValueType::FLOAT64) || !(yi || y.type == ValueType::FLOAT64)) return false;
    double a = xi ? static_cast<double>(x.i) : x.d;
    double b = yi ? static_cast<double>(y.i) : y.d;
    switch (op) {
        case Op::ADD: out = value_from_double(a + b); return true;
        case Op::SUB: out = value_from_double(a - b); return true;
        case Op::MUL: out = value_from_double(a * b); return true;
        case Op::DIV:
            if (b == 0 || std::isnan(b)) return false;
            out = value_from_double(a / b);
            return true;
        default: return false;
    }
}

// ---- Direct kernels: ADD, SUB, MUL and DIV over flat arrays of INT64 and FLOAT64
// (with a scalar or an array of the same length), written straight into a result
// sized once: no dispatch by type beyond the number test, no reference counts. The
// results are combine_numbers' exactly. Any other element (or an INT64 overflow, or
// a zero divisor) makes the kernel give up, and the general path does the whole.

inline bool number_value(const Value& v) { return v.type == ValueType::INT64 || v.type == ValueType::FLOAT64; }

// A number read out of a Value, so that the loops keep it in registers.
struct Number {
    ValueType type;
    int64_t i;  // the INT64, or the FLOAT64's bits
    explicit Number(const Value& v) : type(v.type), i(v.i) {}
    double d() const {
        if (type == ValueType::INT64) return static_cast<double>(i);
        double x;
        std::memcpy(&x, &i, sizeof x);
        return x;
    }
};

// One element pair into `out` (which holds no heap value); false: not for the kernel.
template <Op OP>
inline bool kernel_step(Number x, Number y, Value& out) {
    if (OP != Op::DIV && x.type == ValueType::INT64 && y.type == ValueType::INT64) {
        int64_t r;
        bool overflow = OP == Op::ADD   ? __builtin_add_overflow(x.i, y.i, &r)
                        : OP == Op::SUB ? __builtin_sub_overflow(x.i, y.i, &r)
                                        : __builtin_mul_overflow(x.i, y.i, &r);
        out.type = ValueType::INT64;
        out.i = r;
        return !overflow;
    }
    auto number = [](ValueType t) { return t == ValueType::INT64 || t == ValueType::FLOAT64; };
    if (!number(x.type) || !number(y.type)) return false;
    const double a = x.d(), b = y.d();
    out.type = ValueType::FLOAT64;
    switch (OP) {
        case Op::ADD: out.d = a + b; return true;
        case Op::SUB: out.d = a - b; return true;
        case Op::MUL: out.d = a * b; return true;
        default: out.d = a / b; return b != 0 && !std::isnan(b);
    }
}

// The common case without a branch per element: every element of both sides has
// the kind T (INT64, or FLOAT64 with a FLOAT64 or INT64 scalar); `bad` gathers any
// element of another kind and any overflow, and the caller then takes the careful
// loop. X(i) and Y(i) read the two sides.
template <Op OP, ValueType T, class X, class Y>
bool uniform_loop(X&& xk, Y&& yk, Value* out, size_t n) {
    bool bad = false;
    for (size_t i = 0; i < n; ++i) {
        const Number x = xk(i), y = yk(i);
        bad |= (x.type != T) | (y.type != T);
        if constexpr (T == ValueType::INT64) {
            int64_t r;
            bad |= OP == Op::ADD ? __builtin_add_overflow(x.i, y.i, &r)
                   : OP == Op::SUB ? __builtin_sub_overflow(x.i, y.i, &r)
                                   : __builtin_mul_overflow(x.i, y.i, &r);
            out[i].type = T;
            out[i].i = r;
        } else {
            const double a = x.d(), b = y.d();
            out[i].type = T;
            out[i].d = OP == Op::ADD ? a + b : OP == Op::SUB ? a - b : a * b;
        }
    }
    return !bad;
}

template <Op OP>
bool kernel_loop(const Value* x, const Value& a, const Value* y, const Value& b, Value* out, size_t n) {
    if (OP != Op::DIV && n > 0) {
        // A scalar side counts as the kind of the array's first element when it is a
        // FLOAT64 or the same kind; an INT64 scalar with FLOAT64 elements is widened.
        auto scalar_as = [](const Value& v, ValueType t) {
            Number k(v);
            if (t == ValueType::FLOAT64 && k.type == ValueType::INT64) {
                double d = static_cast<double>(k.i);
                std::memcpy(&k.i, &d, sizeof d);
                k.type = ValueType::FLOAT64;
            }
            return k;
        };
        const ValueType t = (x ? x[0] : y[0]).type;
        if (t == ValueType::INT64 || t == ValueType::FLOAT64) {
            auto at_x = [x](size_t i) { return Number(x[i]); };
            auto at_y = [y](size_t i) { return Number(y[i]); };
            const Number ka = x ? Number(a) : scalar_as(a, t), kb = y ? Number(b) : scalar_as(b, t);
            auto fixed_a = [ka](size_t) { return ka; };
            auto fixed_b = [kb](size_t) { return kb; };
            bool done;
            if (t == ValueType::INT64)
                done = x && y ? uniform_loop<OP, ValueType::INT64>(at_x, at_y, out, n)
                       : x    ? uniform_loop<OP, ValueType::INT64>(at_x, fixed_b, out, n)
                              : uniform_loop<OP, ValueType::INT64>(fixed_a, at_y, out, n);
            else
                done = x && y ? uniform_loop<OP, ValueType::FLOAT64>(at_x, at_y, out, n)
                       : x    ? uniform_loop<OP, ValueType::FLOAT64>(at_x, fixed_b, out, n)
                              : uniform_loop<OP, ValueType::FLOAT64>(fixed_a, at_y, out, n);
            if (done) return true;
        }
    }
    if (x && y) {
        for (size_t i = 0; i < n; ++i)
            if (!kernel_step<OP>(Number(x[i]), Number(y[i]), out[i])) return false;
    } else if (x) {
        const Number k(b);
        for (size_t i = 0; i < n; ++i)
            if (!kernel_step<OP>(Number(x[i]), k, out[i])) return false;
    } else {
        const Number k(a);
        for (size_t i = 0; i < n; ++i)
            if (!kernel_step<OP>(k, Number(y[i]), out[i])) return false;
    }
    return true;
}

// The kernel for a (array or scalar) op b (array or scalar), at least one an array;
// false leaves `result` untouched.
bool numeric_kernel(const Value& a, const Value& b, Op op, Value& result) {
    if (op != Op::ADD && op != Op::SUB && op != Op::MUL && op != Op::DIV) return false;
    if (!fast_paths_enabled()) return false;
    const bool aa = a.type == ValueType::ARRAY, ba = b.type == ValueType::ARRAY;
    if ((!aa && !number_value(a)) || (!ba && !number_value(b))) return false;
    const std::vector<Value>* x = aa ? &value_as_array(a)->items : nullptr;
    const std::vector<Value>* y = ba ? &value_as_array(b)->items : nullptr;
    if (x && y && x->size() != y->size()) return false;
    std::vector<Value> out(x ? x->size() : y->size());
    const Value* xs = x ? x->data() : nullptr;
    const Value* ys = y ? y->data() : nullptr;
    bool ok;
    switch (op) {
        case Op::ADD: ok = kernel_loop<Op::ADD>(xs, a, ys, b, out.data(), out.size()); break;
        case Op::SUB: ok = kernel_loop<Op::SUB>(xs, a, ys, b, out.data(), out.size()); break;
        case Op::MUL: ok = kernel_loop<Op::MUL>(xs, a, ys, b, out.data(), out.size()); break;
        default: ok = kernel_loop<Op::DIV>(xs, a, ys, b, out.data(), out.size()); break;
    }
    if (!ok) return false;
    result = value_new_array(std::move(out));
    return true;
}

// combine(x, y) of elementwise_binary: recurse while either side is an array.
Value combine(const Value& x, const Value& y, Op op) {
    Value r;
    if (combine_numbers(x, y, op, r)) return r;
    if (x.type == ValueType::ARRAY || y.type == ValueType::ARRAY) return elementwise_binary(x, y, op);
    return string_binary_op(x, y, op);
}

bool is_nested(const std::vector<Value>& items) { return !items.empty() && items[0].type == ValueType::ARRAY; }

// elementwise_binary after the direct kernels: combine() element by element, into a
// new array.
Value elementwise_general(const Value& a, const Value& b, Op op) {
    NestingGuard level;
    // Results are written into a vector sized once; slots start as NONE.
    std::vector<Value> out;
    auto each_of = [&](const std::vector<Value>& items, auto&& make) {
        out.resize(items.size());
        for (size_t i = 0; i < items.size(); ++i) out[i] = make(items[i]);
    };
    if (a.type != ValueType::ARRAY) {
        each_of(value_as_array(b)->items, [&](const Value& e) { return combine(a, e, op); });
    } else if (b.type != ValueType::ARRAY) {
        each_of(value_as_array(a)->items, [&](const Value& e) { return combine(e, b, op); });
    } else {
        const auto& x = value_as_array(a)->items;
        const auto& y = value_as_array(b)->items;
        if (x.size() == y.size()) {
            out.resize(x.size());
            for (size_t i = 0; i < x.size(); ++i) out[i] = combine(x[i], y[i], op);
        } else if (is_nested(x) && !is_nested(y)) {
            each_of(x, [&](const Value& e) { return combine(e, b, op); });
        } else if (is_nested(y) && !is_nested(x)) {
            each_of(y, [&](const Value& e) { return combine(a, e, op); });
        } else if (x.size() == 1) {
            each_of(y, [&](const Value& e) { return combine(x[0], e, op); });
        } else if (y.size() == 1) {
            each_of(x, [&](const Value& e) { return combine(e, y[0], op); });
        } else {
            size_t m = std::min(x.size(), y.size());
            out.resize(m);
            for (size_t i = 0; i < m; ++i) out[i] = combine(x[i], y[i], op);
        }
    }
    return value_new_array(std::move(out));
}

// An array that nothing but the caller holds: its elements are the caller's to
// overwrite. A count of one cannot rise behind the caller's back, since taking a
// reference needs one already held.
bool sole_array(const Value& v) {
    return v.type == ValueType::ARRAY && v.heap && heap_object_count(v.heap) == 1;
}

// One element of an array that nothing else holds, replaced by `element op other`
// (element_left) or `other op element`. A STRING element that the array alone holds
// grows in place under ADD with another STRING; every other pair takes combine().
inline void combine_into(Value& element, const Value& other, Op op, bool element_left) {
    if (op == Op::ADD && other.type == ValueType::STRING && sole_string(element)) {
        std::string& text = element.str()->text;
        if (element_left)
            text.append(value_text(other));
        else
            text.insert(0, value_text(other));
        return;
    }
    element = element_left ? combine(element, other, op) : combine(other, element, op);
}

// a op b written over the elements of the operand that nothing else holds, where the
// result has that operand's shape: the other operand is a scalar or an array of the
// same length. False (nothing changed) for any other pair.
bool elementwise_in_place(Value& a, Value& b, Op op, Value& result) {
    const bool left = sole_array(a);
    if (!left && !sole_array(b)) return false;
    Value& target = left ? a : b;
    const Value& other = left ? b : a;
    std::vector<Value>& items = target.arr()->items;
    const std::vector<Value>* pair = other.type == ValueType::ARRAY ? &value_as_array(other)->items : nullptr;
    if (pair && pair->size() != items.size()) return false;
    NestingGuard level;
    for (size_t i = 0; i < items.size(); ++i) combine_into(items[i], pair ? (*pair)[i] : other, op, left);
    result = std::move(target);
    return true;
}

// The four shapes shared by comparisons and logic: scalar-scalar, an array with a
// scalar, and two arrays of one length, element by element. Two arrays of different
// lengths are an error: cut to the shorter, [1, 2] = [1, 2, 3] read as equal.
template <class Scalar>
Value pairwise(const Value& a, const Value& b, Scalar&& scalar) {
    bool aa = a.type == ValueType::ARRAY, ba = b.type == ValueType::ARRAY;
    if (!aa && !ba) return scalar(a, b);
    NestingGuard level;
    std::vector<Value> out;
    if (aa && ba) {
        const auto& x = value_as_array(a)->items;
        const auto& y = value_as_array(b)->items;
        if (x.size() != y.size())
            throw zvError(kErrRuntime,
                          "Arrays of different lengths (" + std::to_string(x.size()) + " and " +
                              std::to_string(y.size()) +
                              ") compared element by element; LEN(A) = LEN(B) ANDALSO ALL(A = B) asks whether "
                              "two arrays are equal",
                          0);
        out.reserve(x.size());
        for (size_t i = 0; i < x.size(); ++i) out.push_back(pairwise(x[i], y[i], scalar));
    } else if (aa) {
        const auto& x = value_as_array(a)->items;
        out.reserve(x.size());
        for (const auto& e : x) out.push_back(pairwise(e, b, scalar));
    } else {
        const auto& y = value_as_array(b)->items;
        out.reserve(y.size());
        for (const auto& e : y) out.push_back(pairwise(a, e, scalar));
    }
    return value_new_array(std::move(out));
}

template <class Fn>
Value map_array(const Value& v, Fn&& fn) {
    NestingGuard level;
    const auto& items = value_as_array(v)->items;
    std::vector<Value> out;
    out.reserve(items.size());
    for (const auto& e : items) out.push_back(fn(e));
    return value_new_array(std::move(out));
}

}  // namespace

double float_mod(double x, double y) {
    if (y == 0 || std::isnan(y)) return 0.0;
    return std::fmod(x, y);
}

Value arith_helper(const Value& a, const Value& b, Op op) {
    switch (op) {
        case Op::BAND: return value_from_int64(value_to_int64(a) & value_to_int64(b));
        case Op::BOR: return value_from_int64(value_to_int64(a) | value_to_int64(b));
        case Op::BXOR: return value_from_int64(value_to_int64(a) ^ value_to_int64(b));
        case Op::SHL:
            return value_from_int64(
                static_cast<int64_t>(static_cast<uint64_t>(value_to_int64(a)) << (value_to_int64(b) & 63)));
        case Op::SHR: return value_from_int64(value_to_int64(a) >> (value_to_int64(b) & 63));
        default: break;
    }
    if (a.is_integer() && b.is_integer() && op != Op::DIV && op != Op::POW) {
        int64_t x = value_to_int64(a), y = value_to_int64(b);
        switch (op) {
            case Op::ADD: return int64_add(x, y);
            case Op::SUB: return int64_sub(x, y);
            case Op::MUL: return int64_mul(x, y);
            case Op::IDIV: {
                if (y == 0) throw zvError(kErrDivisionByZero, kHelperDivZero, 0);
                int64_t q;
                return int64_idiv(x, y, q) ? value_from_int64(q) : value_from_double(-static_cast<double>(x));
            }
            case Op::MOD: return value_from_int64(int64_mod(x, y));
            default: break;
        }
    }
    double x = value_to_double(a), y = value_to_double(b);
    switch (op) {
        case Op::ADD: return value_from_double(x + y);
        case Op::SUB: return value_from_double(x - y);
        case Op::MUL: return value_from_double(x * y);
        case Op::POW: return value_from_double(std::pow(x, y));
        case Op::DIV:
            if (y == 0 || std::isnan(y)) throw zvError(kErrDivisionByZero, kHelperDivZero, 0);
            return value_from_double(x / y);
        case Op::IDIV:
            if (y == 0 || std::isnan(y)) throw zvError(kErrDivisionByZero, kHelperDivZero, 0);
            {
                int64_t r;
                double q;
                return float_idiv(x, y, r, q) ? value_from_int64(r) : value_from_double(q);
            }
        case Op::MOD: return value_from_double(float_mod(x, y));
        default: return value_from_double(0.0);
    }
}

Value string_rule_op(const Value& a, const Value& b, Op op) {
    bool as = a.type == ValueType::STRING, bs = b.type == ValueType::STRING;
    switch (op) {
        case Op::ADD: return concat_texts(a, b);
        case Op::SUB:
            if (as && bs) return value_from_string(remove_all(value_as_string(a)->text, value_as_string(b)->text));
            break;
        case Op::MUL:
            if (as) return value_from_string(repeat_text(value_as_string(a)->text, value_to_int64(b)));
            return value_from_string(repeat_text(value_as_string(b)->text, value_to_int64(a)));
        default: break;
    }
    // "12" - 1 is 11 to a spreadsheet and "2" by the removal rule: no answer is safe to
    // guess, so the program says which it means (VAL, or two texts).
    throw zvError(kErrWrongType,
                  std::string("Type mismatch: ") + value_type_name(a.type) + " " + operator_symbol(op) + " " +
                      value_type_name(b.type) + " (VAL turns a text into a number)",
                  0);
}

Value string_binary_op(const Value& a, const Value& b, Op op) {
    if (is_arith_op(op) && (a.type == ValueType::STRING || b.type == ValueType::STRING))
        return string_rule_op(a, b, op);
    return arith_helper(a, b, op);
}

void for_step_check(const Value& counter, const Value& step) {
    auto number = [](const Value& v) { return v.type >= ValueType::BOOLEAN && v.type <= ValueType::FLOAT64; };
    if (number(counter) && number(step)) return;
    throw zvError(kErrWrongType,
                  std::string("FOR counts in numbers: the counter is ") + value_type_name(counter.type) +
                      ", the STEP is " + value_type_name(step.type),
                  0);
}

bool for_step_stalled(const Value& counter, const Value& step, const Value& sum) {
    auto number = [](const Value& v) { return v.type >= ValueType::BYTE && v.type <= ValueType::FLOAT64; };
    if (!number(counter) || !number(step) || !number(sum)) return false;
    if (value_to_double(step) == 0 || std::isnan(value_to_double(sum))) return false;
    return compare_scalar(sum, counter, Op::EQ);
}

Value binary_op(const Value& a, const Value& b, Op op) {
    if (a.type == ValueType::ARRAY || b.type == ValueType::ARRAY) return elementwise_binary(a, b, op);
    return string_binary_op(a, b, op);
}

Value binary_op_consuming(Value&& a, Value&& b, Op op) {
    if (a.type != ValueType::ARRAY && b.type != ValueType::ARRAY) {
        // A string that nothing else holds (the result of the step before, as in
        // "w" + STR$(I) + "x") takes the other text in place.
        if (op == Op::ADD && fast_paths_enabled() && add_strings_in_place(a, b)) return std::move(a);
        return string_binary_op(a, b, op);
    }
    Value result;
    if (numeric_kernel(a, b, op, result)) return result;
    if (fast_paths_enabled() && elementwise_in_place(a, b, op, result)) return result;
    return elementwise_general(a, b, op);
}

Value elementwise_binary(const Value& a, const Value& b, Op op) {
    Value direct;
    if (numeric_kernel(a, b, op, direct)) return direct;
    return elementwise_general(a, b, op);
}

Value vec_binary_op(const Value& a, const Value& b, Op op) {
    return pairwise(a, b, [op](const Value& x, const Value& y) { return compare_values(x, y, op); });
}

Value vec_logic(const Value& a, const Value& b, Op op) {
    return pairwise(a, b, [op](const Value& x, const Value& y) {
        bool l = value_truthy(x), r = value_truthy(y);
        return value_from_bool(op == Op::AND ? (l && r) : (l || r));
    });
}

Value vec_not(const Value& v) {
    if (v.type == ValueType::ARRAY) return map_array(v, vec_not);
    return value_from_bool(!value_truthy(v));
}

static Value negate_integer(const Value& v) {
    const int64_t x = value_to_int64(v);
    int64_t r;
    return int64_neg(x, r) ? value_from_int64(r) : value_from_double(-static_cast<double>(x));
}

Value vec_negate(const Value& v) {
    if (v.is_integer()) return negate_integer(v);
    if (v.type == ValueType::ARRAY) return map_array(v, vec_negate);
    return value_from_double(-value_to_double(v));
}

Value unary_negate(const Value& v) {
    if (v.type == ValueType::STRING) {
        // One string per UTF-8 character, split by the lead byte; a sequence cut off
        // at the end is taken as far as it goes.
        const std::string& s = value_as_string(v)->text;
        std::vector<Value> out;
        size_t i = 0;
        while (i < s.size()) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            len = std::min(len, s.size() - i);
            out.push_back(value_from_string(std::string_view(s).substr(i, len)));
            i += len;
        }
        return value_new_array(std::move(out));
    }
    return vec_negate(v);
}

Value unary_bnot(const Value& v) {
    if (v.type == ValueType::ARRAY) return elementwise_binary(v, value_from_int64(-1), Op::BXOR);
    return value_from_int64(~value_to_int64(v));
}

NamedOp lookup_named_op(std::string_view name, Op& op) {
    struct Row {
        const char* symbol;
        const char* word;
        NamedOp kind;
        Op op;
    };
    static const Row rows[] = {
        {"+", "ADD", NamedOp::ARITH, Op::ADD},    {"-", "SUB", NamedOp::ARITH, Op::SUB},
        {"*", "MUL", NamedOp::ARITH, Op::MUL},    {"/", "DIV", NamedOp::ARITH, Op::DIV},
        {"\\", "IDIV", NamedOp::ARITH, Op::IDIV}, {nullptr, "MOD", NamedOp::ARITH, Op::MOD},
        {"^", "POW", NamedOp::ARITH, Op::POW},    {"=", "EQ", NamedOp::COMPARE, Op::EQ},
        {"<>", "NE", NamedOp::COMPARE, Op::NE},   {"<", "LT", NamedOp::COMPARE, Op::LT},
        {">", "GT", NamedOp::COMPARE, Op::GT},    {"<=", "LE", NamedOp::COMPARE, Op::LE},
        {">=", "GE", NamedOp::COMPARE, Op::GE},   {nullptr, "MIN", NamedOp::MIN, Op::NOP},
        {nullptr, "MAX", NamedOp::MAX, Op::NOP},  {nullptr, "AND", NamedOp::AND, Op::AND},
        {nullptr, "OR", NamedOp::OR, Op::OR},
    };
    for (const auto& r : rows) {
        if ((r.symbol && name == r.symbol) || name == r.word) {
            op = r.op;
            return r.kind;
        }
    }
    return NamedOp::NOT_AN_OPERATOR;
}

Value apply_builtin_named_op(NamedOp kind, Op op, const Value& a, const Value& b) {
    switch (kind) {
        case NamedOp::ARITH: return arith_helper(a, b, op);
        case NamedOp::COMPARE: return compare_values(a, b, op);
        case NamedOp::MIN: return value_to_double(a) <= value_to_double(b) ? a : b;
        case NamedOp::MAX: return value_to_double(a) >= value_to_double(b) ? a : b;
        case NamedOp::AND: return value_from_bool(value_truthy(a) && value_truthy(b));
        case NamedOp::OR: return value_from_bool(value_truthy(a) || value_truthy(b));
        default: return Value();
    }
}

}  // namespace zvb
