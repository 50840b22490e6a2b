// Vectorised array work on 1,000,000 floats through the machine's own operators and
// builtins: SUM(A * 2 + 1), MEAN(A), CUMSUM(A), SORT and GRADE of scattered numbers,
// and MATMUL of two 256x256 matrices. Compared with NumPy by
// bench/arrays_vs_numpy.py, which builds the same inputs; run by hand.
#include <benchmark/benchmark.h>

#include "core_bench_support.h"

using namespace zvb;
using zvb::bench::call;

namespace {

constexpr size_t kElements = 1000000;

const Value& data() {
    static Value a = [] {
        std::vector<Value> items;
        items.reserve(kElements);
        for (size_t i = 0; i < kElements; ++i) items.push_back(value_from_double(static_cast<double>(i % 1000) * 0.5));
        return value_new_array(std::move(items));
    }();
    return a;
}

// 1,000,000 numbers scattered over [0, 1) by a multiplicative hash of their index.
const Value& scattered() {
    static Value a = [] {
        std::vector<Value> items;
        items.reserve(kElements);
        for (uint64_t i = 0; i < kElements; ++i)
            items.push_back(value_from_double(static_cast<double>((i * 2654435761u) % 4294967296u) / 4294967296.0));
        return value_new_array(std::move(items));
    }();
    return a;
}

constexpr size_t kSide = 256;

// A 256x256 matrix, cell (i, j) = ((i * 256 + j) mod 17) / 4.
const Value& square() {
    static Value m = [] {
        std::vector<Value> rows;
        for (size_t i = 0; i < kSide; ++i) {
            std::vector<Value> row;
            for (size_t j = 0; j < kSide; ++j) row.push_back(value_from_double(static_cast<double>((i * kSide + j) % 17) * 0.25));
            rows.push_back(value_new_array(std::move(row)));
        }
        return value_new_array(std::move(rows));
    }();
    return m;
}

}  // namespace

static void sum_a_times_2_plus_1(benchmark::State& state) {
    Value two = value_from_int64(2), one = value_from_int64(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(call("SUM", {binary_op(binary_op(data(), two, Op::MUL), one, Op::ADD)}));
}
BENCHMARK(sum_a_times_2_plus_1)->Unit(benchmark::kMillisecond);

static void mean(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(call("MEAN", {data()}));
}
BENCHMARK(mean)->Unit(benchmark::kMillisecond);

static void cumsum(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(call("CUMSUM", {data()}));
}
BENCHMARK(cumsum)->Unit(benchmark::kMillisecond);

static void sort_1m(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(call("SORT", {scattered()}));
}
BENCHMARK(sort_1m)->Unit(benchmark::kMillisecond);

static void grade_1m(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(call("GRADE", {scattered()}));
}
BENCHMARK(grade_1m)->Unit(benchmark::kMillisecond);

static void matmul_256(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(call("MATMUL", {square(), square()}));
}
BENCHMARK(matmul_256)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
