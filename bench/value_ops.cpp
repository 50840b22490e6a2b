// Value copy/release and scalar arithmetic through the operator helpers.
// Run by hand: build/bench/value_ops
#include <benchmark/benchmark.h>

#include "engine/operators.h"

using namespace zvb;

// Copies an integer Value, and the copy goes out of scope at the end of each pass. The string case
// below does the same with text, so the two times can be compared.
static void BM_CopyReleaseScalar(benchmark::State& state) {
    Value v = value_from_int64(42);
    for (auto _ : state) {
        Value c = v;
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_CopyReleaseScalar);

static void BM_CopyReleaseString(benchmark::State& state) {
    Value v = value_from_string("shared text");
    for (auto _ : state) {
        Value c = v;
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_CopyReleaseString);

// Moves the array to b and back, so each pass ends with a holding it again.
static void BM_MoveValue(benchmark::State& state) {
    Value a = value_new_array();
    for (auto _ : state) {
        Value b = std::move(a);
        a = std::move(b);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_MoveValue);

// Masking keeps x below 65536, so repeated adds never approach overflow, and each pass feeds the
// next. For example, x = 65534 gives 65537, which masks to 1.
static void BM_IntAddFast(benchmark::State& state) {
    int64_t x = 1;
    for (auto _ : state) {
        Value r = int64_add(x, 3);
        x = r.i & 0xFFFF;
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_IntAddFast);

static void BM_ArithHelperInt(benchmark::State& state) {
    Value a = value_from_int64(7), b = value_from_int64(3);
    for (auto _ : state) benchmark::DoNotOptimize(arith_helper(a, b, Op::MUL));
}
BENCHMARK(BM_ArithHelperInt);

static void BM_ArithHelperFloat(benchmark::State& state) {
    Value a = value_from_double(7.5), b = value_from_double(3.25);
    for (auto _ : state) benchmark::DoNotOptimize(arith_helper(a, b, Op::DIV));
}
BENCHMARK(BM_ArithHelperFloat);

// An integer and a double, so binary_op sees mixed operand types.
static void BM_BinaryOpMixed(benchmark::State& state) {
    Value a = value_from_int64(7), b = value_from_double(3.25);
    for (auto _ : state) benchmark::DoNotOptimize(binary_op(a, b, Op::ADD));
}
BENCHMARK(BM_BinaryOpMixed);

// Adds the scalar 1 to a 1,000-element array on each pass, counting 1,000 items per pass.
static void BM_ElementwiseAdd1k(benchmark::State& state) {
    std::vector<Value> items;
    for (int i = 0; i < 1000; ++i) items.push_back(value_from_int64(i));
    Value a = value_new_array(std::move(items));
    Value one = value_from_int64(1);
    for (auto _ : state) benchmark::DoNotOptimize(binary_op(a, one, Op::ADD));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ElementwiseAdd1k);

BENCHMARK_MAIN();
