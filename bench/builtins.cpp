// Builtin calls: through the native index, broadcast over a 1,000,000-element array,
// and string building. Run by hand: build/bench/builtins
#include <benchmark/benchmark.h>

#include "engine/vm.h"

using namespace zvb;

namespace {

// One machine shared by every benchmark in this file, built on first use; the builtin table that
// by_index and the loops read belongs to it.
VM& bench_vm() {
    static VM vm;
    return vm;
}

// Resolves a builtin by name through the native index, as a native call does. The reference points
// into vm.builtins, so the benchmarks fetch it once and hold it across their loops.
const BuiltinFn& by_index(const char* name) {
    VM& vm = bench_vm();
    return *table_at(vm.builtins, static_cast<size_t>(native_index_by_name(name)));
}

// Consecutive doubles from -500000.5 upward: n = 1000000 gives -500000.5 to 499999.5. Half are
// negative and none is zero, so ABS changes half the elements.
Value numbers(size_t n) {
    std::vector<Value> items;
    items.reserve(n);
    for (size_t i = 0; i < n; ++i) items.push_back(value_from_double(static_cast<double>(i) - 500000.5));
    return value_new_array(std::move(items));
}

}  // namespace

// The name lookup stays outside the loop. Each pass still fetches the table entry and its
// awareness flag, so the time covers that lookup plus one scalar call.
static void BM_CallByIndex_ABS(benchmark::State& state) {
    VM& vm = bench_vm();
    int32_t index = native_index_by_name("ABS");
    std::vector<Value> args{value_from_double(-2.5)};
    for (auto _ : state) {
        const BuiltinFn& fn = *table_at(vm.builtins, static_cast<size_t>(index));
        benchmark::DoNotOptimize(vm_call_native(vm, fn, args, table_index_is_aware(vm.builtins, index)));
    }
}
BENCHMARK(BM_CallByIndex_ABS);

// ABS over the whole array in one call, passed the flag false; SUM below passes true. Each pass
// counts as 1,000,000 items.
static void BM_Broadcast_ABS_1M(benchmark::State& state) {
    VM& vm = bench_vm();
    std::vector<Value> args{numbers(1000000)};
    const BuiltinFn& fn = by_index("ABS");
    for (auto _ : state) benchmark::DoNotOptimize(vm_call_native(vm, fn, args, false));
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_Broadcast_ABS_1M)->Unit(benchmark::kMillisecond);

static void BM_Sum_1M(benchmark::State& state) {
    VM& vm = bench_vm();
    std::vector<Value> args{numbers(1000000)};
    const BuiltinFn& fn = by_index("SUM");
    for (auto _ : state) benchmark::DoNotOptimize(vm_call_native(vm, fn, args, true));
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_Sum_1M)->Unit(benchmark::kMillisecond);

// The string starts empty on every pass, so each run repeats all 10,000 concatenations up to
// 20,000 characters.
static void BM_StringConcatLoop_10k(benchmark::State& state) {
    for (auto _ : state) {
        Value s = value_from_string("");
        Value piece = value_from_string("ab");
        for (int i = 0; i < 10000; ++i) s = binary_op(s, piece, Op::ADD);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_StringConcatLoop_10k)->Unit(benchmark::kMillisecond);

// The three builders go through each BuiltinFn's own call rather than vm_call_native. Their
// argument vectors are built once, outside the loop.
static void BM_StringBuilders(benchmark::State& state) {
    VM& vm = bench_vm();
    const BuiltinFn& repeat = by_index("REPEAT$");
    const BuiltinFn& lpad = by_index("LPAD$");
    const BuiltinFn& str = by_index("STR$");
    std::vector<Value> rargs{value_from_string("xy"), value_from_int64(16)};
    std::vector<Value> largs{value_from_string("42"), value_from_int64(10), value_from_string("0")};
    std::vector<Value> sargs{value_from_double(3.14159)};
    for (auto _ : state) {
        benchmark::DoNotOptimize(repeat.call(vm, rargs));
        benchmark::DoNotOptimize(lpad.call(vm, largs));
        benchmark::DoNotOptimize(str.call(vm, sargs));
    }
}
BENCHMARK(BM_StringBuilders);

BENCHMARK_MAIN();
