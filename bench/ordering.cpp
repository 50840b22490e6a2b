// SORT and GRADE of 1,000,000 and 10,000,000 numbers in four orders (random, sorted,
// reversed, ten distinct values), and the set builtins DIFF, UNIQUE, COUNT and TALLY
// over 100,000 to 1,600,000 integers, through the machine's builtins. Compared with
// NumPy and Python's sets and dicts by bench/ordering_vs_python.py, which builds the
// same inputs; run by hand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "core_bench_support.h"

using namespace zvb;
using zvb::bench::call;

namespace {

// The i-th number of splitmix64 from 0, as a double in [0, 1): the script makes the
// same numbers with NumPy.
double scattered(uint64_t i) {
    uint64_t z = (i + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1p-53;
}

enum Shape { RANDOM = 0, SORTED = 1, REVERSED = 2, FEW = 3 };

const Value& numbers(int64_t count, int shape) {
    static std::map<std::pair<int64_t, int>, Value> made;
    auto [it, fresh] = made.try_emplace({count, shape});
    if (fresh) {
        std::vector<double> xs(static_cast<size_t>(count));
        for (size_t i = 0; i < xs.size(); ++i) xs[i] = scattered(i);
        if (shape == FEW)
            for (double& x : xs) x = static_cast<double>(static_cast<int>(x * 10));
        if (shape == SORTED) std::sort(xs.begin(), xs.end());
        if (shape == REVERSED) std::sort(xs.rbegin(), xs.rend());
        std::vector<Value> items;
        items.reserve(xs.size());
        for (double x : xs) items.push_back(value_from_double(x));
        it->second = value_new_array(std::move(items));
    }
    return it->second;
}

// first, first + step, ... (count of them), as INT64.
Value integers(int64_t count, int64_t first, int64_t step) {
    std::vector<Value> items;
    items.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) items.push_back(value_from_int64(first + i * step));
    return value_new_array(std::move(items));
}

void sort_args(benchmark::internal::Benchmark* b) {
    for (int64_t count : {1000000, 10000000})
        for (int shape : {RANDOM, SORTED, REVERSED, FEW}) b->Args({count, shape});
}

}  // namespace

static void sort(benchmark::State& state) {
    const Value& xs = numbers(state.range(0), static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(call("SORT", {xs}));
}
BENCHMARK(sort)->Apply(sort_args)->Unit(benchmark::kMillisecond);

static void grade(benchmark::State& state) {
    const Value& xs = numbers(state.range(0), static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(call("GRADE", {xs}));
}
BENCHMARK(grade)->Apply(sort_args)->Unit(benchmark::kMillisecond);

// DIFF(IOTA(N), IOTA(N, 0, 2)): the odd numbers of 1..N are kept.
static void diff(benchmark::State& state) {
    const Value a = integers(state.range(0), 1, 1), b = integers(state.range(0), 0, 2);
    for (auto _ : state) benchmark::DoNotOptimize(call("DIFF", {a, b}));
}
BENCHMARK(diff)->Arg(100000)->Arg(400000)->Arg(1600000)->Unit(benchmark::kMillisecond);

// UNIQUE of N integers of which N / 2 are distinct, each twice.
static void unique(benchmark::State& state) {
    std::vector<Value> items;
    for (int64_t i = 0; i < state.range(0); ++i) items.push_back(value_from_int64(i % (state.range(0) / 2)));
    const Value a = value_new_array(std::move(items));
    for (auto _ : state) benchmark::DoNotOptimize(call("UNIQUE", {a}));
}
BENCHMARK(unique)->Arg(100000)->Arg(400000)->Arg(1600000)->Unit(benchmark::kMillisecond);

// COUNT of one value in 1..N.
static void count(benchmark::State& state) {
    const Value a = integers(state.range(0), 1, 1), wanted = value_from_int64(7);
    for (auto _ : state) benchmark::DoNotOptimize(call("COUNT", {a, wanted}));
}
BENCHMARK(count)->Arg(100000)->Arg(400000)->Arg(1600000)->Unit(benchmark::kMillisecond);

// TALLY of N integers taking N / 16 values.
static void tally(benchmark::State& state) {
    std::vector<Value> items;
    for (int64_t i = 0; i < state.range(0); ++i) items.push_back(value_from_int64((i * 7) % (state.range(0) / 16)));
    const Value a = value_new_array(std::move(items));
    for (auto _ : state) benchmark::DoNotOptimize(call("TALLY", {a}));
}
BENCHMARK(tally)->Arg(100000)->Arg(400000)->Arg(1600000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
