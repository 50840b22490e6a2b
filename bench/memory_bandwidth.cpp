// What memory allows for arrays of 1,000,000 values of 16 bytes (16 MB, well beyond
// the caches): one read-only pass (the least any kernel over the array costs), one
// copy pass (read one array, write another: the least a kernel that builds its
// result costs), and a pass writing one array. The element-wise chains and SUM are
// measured against these; run by hand.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/value.h"

using namespace zvb;

namespace {

constexpr size_t kElements = 1000000;

std::vector<Value>& source() {
    static std::vector<Value> items = [] {
        std::vector<Value> v(kElements);
        for (size_t i = 0; i < kElements; ++i) v[i] = value_from_int64(static_cast<int64_t>(i));
        return v;
    }();
    return items;
}

void BM_ReadPass(benchmark::State& state) {
    const std::vector<Value>& a = source();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const Value& v : a) sum += v.i;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kElements * sizeof(Value)));
}
BENCHMARK(BM_ReadPass)->Unit(benchmark::kMillisecond);

void BM_CopyPass(benchmark::State& state) {
    const std::vector<Value>& a = source();
    std::vector<Value> out(kElements);
    for (auto _ : state) {
        for (size_t i = 0; i < kElements; ++i) {
            out[i].type = a[i].type;
            out[i].bits = a[i].bits;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Bytes read plus bytes written.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kElements * sizeof(Value) * 2));
}
BENCHMARK(BM_CopyPass)->Unit(benchmark::kMillisecond);

void BM_WritePass(benchmark::State& state) {
    std::vector<Value> out(kElements);
    for (auto _ : state) {
        for (size_t i = 0; i < kElements; ++i) {
            out[i].type = ValueType::INT64;
            out[i].bits = i;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kElements * sizeof(Value)));
}
BENCHMARK(BM_WritePass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
