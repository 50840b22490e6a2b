// The run loop on hand-assembled loops: an integer loop and a float loop over local
// slots (with the fused instructions the peephole pass writes), and the integer loop
// over globals (inline-cached loads and stores). Reports instructions per second.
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

}  // namespace

BENCHMARK_MAIN();
