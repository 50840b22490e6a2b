// The run loop on hand-assembled loops: an integer loop and a float loop over local
// slots (with the fused instructions the peephole pass writes), the integer loop
// over globals (inline-cached loads and stores), and recursive calls of a user
// function (cached calls and returns). Reports instructions per second.
// Run by hand, from a Release build: build/bench/vm_loop
#include <benchmark/benchmark.h>

#include <functional>

#include "engine/assembler.h"
#include "engine/vm.h"

using namespace zvb;

namespace {

constexpr int64_t kIterations = 1000000;

// Runs the chunk once per benchmark iteration and reports the instruction rate;
// `per_iteration` instructions run per loop pass, `fixed` once per run.
void measure(benchmark::State& state, Chunk& chunk, int64_t per_iteration, int64_t fixed) {
    VM vm;
    vm.output_sink = [](std::string_view) {};
    for (auto _ : state) vm_execute(vm, chunk);
    int64_t instructions = static_cast<int64_t>(state.iterations()) * (kIterations * per_iteration + fixed);
    state.counters["instr/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

// V = start : I = 0 : WHILE I < N : body : I = I + 1 : WEND, over the local slots I
// (0) and V (1), with the fused instructions. Returns the instructions of one pass
// besides the body's.
int64_t local_loop(Chunk& c, Value start, const std::function<void(Assembler&)>& body) {
    Assembler a(c);
    uint16_t i = a.name("I"), v = a.name("V");
    uint16_t n = a.constant(value_from_int64(kIterations)), one = a.constant(value_from_int64(1));
    a.push(std::move(start));
    a.op(Op::STORE_LOCAL, v);
    a.push(value_from_int64(0));
    a.op(Op::STORE_LOCAL, i);
    auto top = a.label(), done = a.label();
    a.bind(top);
    a.op(Op::LT_LC, i, n);
    a.jump(Op::JUMP_IF_FALSE, done);
    body(a);
    a.op(Op::ADD_LC, i, one);
    a.op(Op::STORE_LOCAL, i);
    a.jump(Op::JUMP, top);
    a.bind(done);
    a.op(Op::END);
    a.finish();
    return 5;
}

// V = V + I
void BM_IntLoopLocals(benchmark::State& state) {
    Chunk c;
    int64_t loop = local_loop(c, value_from_int64(0), [](Assembler& a) {
        a.op(Op::LOAD_LOCAL, 1);
        a.op(Op::LOAD_LOCAL, 0);
        a.op(Op::ADD);
        a.op(Op::STORE_LOCAL, 1);
    });
    measure(state, c, loop + 4, 4 + 2 + 1);
}
BENCHMARK(BM_IntLoopLocals)->Unit(benchmark::kMillisecond);

// V = V * 1.0000001 + 0.5
void BM_FloatLoopLocals(benchmark::State& state) {
    Chunk c;
    int64_t loop = local_loop(c, value_from_double(1.0), [](Assembler& a) {
        a.op(Op::LOAD_LOCAL, 1);
        a.push(value_from_double(1.0000001));
        a.op(Op::MUL);
        a.push(value_from_double(0.5));
        a.op(Op::ADD);
        a.op(Op::STORE_LOCAL, 1);
    });
    measure(state, c, loop + 6, 4 + 2 + 1);
}
BENCHMARK(BM_FloatLoopLocals)->Unit(benchmark::kMillisecond);

// The integer loop over globals, unfused.
void BM_IntLoopGlobals(benchmark::State& state) {
    Chunk c;
    Assembler a(c);
    uint16_t i = a.name("I"), s = a.name("S");
    a.push(value_from_int64(0));
    a.op(Op::STORE_GLOBAL, i);
    a.push(value_from_int64(0));
    a.op(Op::STORE_GLOBAL, s);
    auto top = a.label(), done = a.label();
    a.bind(top);
    a.op(Op::LOAD_GLOBAL, i);
    a.push(value_from_int64(kIterations));
    a.op(Op::LT);
    a.jump(Op::JUMP_IF_FALSE, done);
    a.op(Op::LOAD_GLOBAL, s);
    a.op(Op::LOAD_GLOBAL, i);
    a.op(Op::ADD);
    a.op(Op::STORE_GLOBAL, s);
    a.op(Op::LOAD_GLOBAL, i);
    a.push(value_from_int64(1));
    a.op(Op::ADD);
    a.op(Op::STORE_GLOBAL, i);
    a.jump(Op::JUMP, top);
    a.bind(done);
    a.op(Op::END);
    a.finish();
    measure(state, c, 13, 4 + 4 + 1);
}
BENCHMARK(BM_IntLoopGlobals)->Unit(benchmark::kMillisecond);

// FIB(N) = IF N < 2 THEN N ELSE FIB(N - 1) + FIB(N - 2), with FIB(25) from the main
// program: 242785 calls and returns through the call cache.
void BM_RecursiveCalls(benchmark::State& state) {
    constexpr int64_t kN = 25, kCalls = 242785;
    FuncProto fib;
    fib.name = "FIB";
    fib.param_count = 1;
    fib.param_names = {"N"};
    Assembler f(fib.chunk);
    f.name("N");
    uint16_t name = f.constant(value_from_string("FIB"));
    auto recurse = f.label();
    f.op(Op::LT_LC, 0, f.constant(value_from_int64(2)));
    f.jump(Op::JUMP_IF_FALSE, recurse);
    f.op(Op::RETURN_LOCAL, 0);
    f.bind(recurse);
    f.op(Op::SUB_LC, 0, f.constant(value_from_int64(1)));
    f.op(Op::CALL, name, 1);
    f.op(Op::SUB_LC, 0, f.constant(value_from_int64(2)));
    f.op(Op::CALL, name, 1);
    f.op(Op::ADD);
    f.op(Op::RETURN);
    f.finish();

    Chunk c;
    Assembler a(c);
    a.push(value_from_int64(kN));
    a.op(Op::CALL, a.constant(value_from_string("FIB")), 1);
    a.op(Op::POP);
    a.op(Op::END);
    a.finish();

    VM vm;
    vm_install_functions(vm, {fib});
    for (auto _ : state) vm_execute(vm, c);
    // A call that recurses runs 8 instructions, one that does not 3.
    const int64_t recursing = (kCalls - 1) / 2, leaves = kCalls - recursing;
    int64_t instructions = static_cast<int64_t>(state.iterations()) * (recursing * 8 + leaves * 3 + 4);
    state.counters["instr/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
    state.counters["calls/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kCalls), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecursiveCalls)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
