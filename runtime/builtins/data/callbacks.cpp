// Builtins that call program functions back, through vm_call_by_name and
// vm_call_value, in a nested run of the calling machine.
//
// The program code they run may change any array the program can reach, the
// arguments of the builtin included. So every value a body needs from such an array
// is read (copied) right before the call that needs it, with its bounds checked
// then, and no reference into a program-reachable array is held across a call.
#include "builtins/data/callbacks.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "builtins/data/array_common.h"

namespace zvb {

namespace {

// ---- __MAKE_UDT_ARRAY__ (shape, type name, constructor vectors...) ----------------

[[noreturn]] void dim_error(const std::string& type, const std::string& what) {
    throw std::runtime_error("DIM " + type + "[]: " + what);
}

// One instance: T.__NEW__(), then T.INIT(instance, element k of every vector) when
// constructor vectors are given.
Value new_instance(VM& vm, const std::string& type, const Args& a, size_t k) {
    Value instance = vm_call_by_name(vm, type + ".__NEW__", {});
    if (a.size() <= 2) return instance;
    std::vector<Value> init_args{instance};
    for (size_t i = 2; i < a.size(); ++i) {
        const auto& items = value_as_array(a[i])->items;
        if (k >= items.size())
            dim_error(type, "constructor vector shorter than array shape (slot " + std::to_string(k) + ")");
        init_args.push_back(items[k]);
    }
    vm_call_by_name(vm, type + ".INIT", init_args);
    return instance;
}

Value make_udt_array_body(VM& vm, Args a) {
    const std::string type = a.display(1);
    for (size_t i = 2; i < a.size(); ++i)
        if (a[i].type != ValueType::ARRAY)
            dim_error(type, "constructor argument " + std::to_string(i - 1) + " must be an array (got " + a.display(i) +
                                ")");
    if (a.size() > 2 && !vm_has_function(vm, type + ".INIT"))
        throw std::runtime_error("Type '" + type + "' has no SUB INIT \u2014 cannot pass constructor argument vectors");

    // The array is new and unreachable for the program until it is returned, so its
    // leaves can be replaced in place while the walk calls back.
    Value result = make_filled_array(a[0], value_from_int64(0));
    struct Level {
        ArrayObj* array;
        size_t next;
    };
    std::vector<Level> path{{writable_array(result), 0}};
    size_t k = 0;
    while (!path.empty()) {
        ArrayObj* array = path.back().array;
        const size_t at = path.back().next++;
        if (at == array->items.size()) {
            path.pop_back();
            continue;
        }
        if (ArrayObj* inner = writable_array(array->items[at])) {
            path.push_back({inner, 0});
            continue;
        }
        array->items[at] = new_instance(vm, type, a, k++);
    }
    return result;
}

// ---- INTEGRATE (f, [lo, hi][, n]): Gauss-Legendre quadrature ---------------------

// The nodes and weights as the ten-digit decimals of the rules, not the exact values.
constexpr double kNodes3[] = {-0.7745966692, 0.0, 0.7745966692};
constexpr double kWeights3[] = {0.5555555556, 0.8888888889, 0.5555555556};
constexpr double kNodes5[] = {-0.9061798459, -0.5384693101, 0.0, 0.5384693101, 0.9061798459};
constexpr double kWeights5[] = {0.2369268851, 0.4786286705, 0.5688888889, 0.4786286705, 0.2369268851};

Value integrate_body(VM& vm, Args a) {
    const Value& f = a[0];
    const Value& interval = a[1];
    const auto& bounds = value_as_array(interval)->items;
    if (interval.type != ValueType::ARRAY || bounds.size() < 2)
        throw std::runtime_error("interval must be an ARRAY [lo, hi]");
    const double lo = value_to_double(bounds[0]);
    const double hi = value_to_double(bounds[1]);
    const bool three_points = a.int32_or(2, 5) < 5;
    const double* nodes = three_points ? kNodes3 : kNodes5;
    const double* weights = three_points ? kWeights3 : kWeights5;
    const size_t count = three_points ? 3 : 5;

    const double m = (hi - lo) * 0.5;
    const double c = (hi + lo) * 0.5;
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const Value y = vm_call_value(vm, f, {value_from_double(m * nodes[i] + c)});
        sum += value_to_double(y) * weights[i];
    }
    return value_from_double(sum * m);
}

// ---- __PIPE_APPLY (function value, piped value) ------------------------------------

// X |> F is the call F(X): both arrive whole, and the call treats an ARRAY piped value
// as a call written out would: a builtin that works element by element broadcasts over
// it, and an array-aware builtin or a program function receives it whole.
Value pipe_apply_body(VM& vm, Args a) { return vm_call_value(vm, a[0], {a[1]}); }

constexpr BuiltinRow kRows[] = {
    {"INTEGRATE", 2, 3, integrate_body},
    {"__MAKE_UDT_ARRAY__", 2, 32, make_udt_array_body},
    {"__PIPE_APPLY", 2, 2, pipe_apply_body},
};

}  // namespace

BuiltinFamily callback_builtins() { return family_of(kRows); }

}  // namespace zvb
