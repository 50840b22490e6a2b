// Drawing throughput on a 1280 x 720 screen with SDL's software renderer: 32 x 32
// images, batches of filled rectangles and circles, text, and 100,000 plotted points.
// Run by hand under a virtual display large enough for the window, e.g.
//   xvfb-run -s "-screen 0 1920x1080x24" build/bench/graphics
// Builtins are called by native index; the 32 x 32 image is also drawn through the
// native interface by exact name, as a compiled program calls it. Times are
// wall-clock times, presents included.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/zvrt.h"
#include "engine/vm.h"
#include "media_bench_support.h"

using namespace zvb;
using namespace zvb::bench;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kShapesPerBatch = 1000;
// Draws queued between two presents, so the renderer's command queue stays small.
constexpr int kDrawsPerFrame = 1000;


void open_screen() {
    call("SCREEN", {num(kWidth), num(kHeight)});
    call("DRAWCOLOR", {num(255), num(255), num(255)});
}

// A 32 x 32 image made by drawing it and saving that part of the screen.
int64_t small_image() {
    call("CLS");
    call("CIRCLE", {num(16), num(16), num(15), num(255), num(128), num(0), num(1)});
    call("GFX.SAVE_SCREENSHOT", {value_from_string("/tmp/zvb_bench_32.png"), num(0), num(0), num(32), num(32)});
    return value_to_int64(call("GFX.LOADIMAGE", {value_from_string("/tmp/zvb_bench_32.png")}));
}

Value shape_rows(int per_row) {
    std::vector<Value> rows;
    for (int i = 0; i < kShapesPerBatch; ++i) {
        std::vector<Value> row{num((i * 37) % kWidth), num((i * 53) % kHeight)};
        if (per_row == 4) row.insert(row.end(), {num(20), num(12)});
        else row.push_back(num(10));
        rows.push_back(value_new_array(std::move(row)));
    }
    return value_new_array(std::move(rows));
}

}  // namespace

static void draw_image_32(benchmark::State& state) {
    open_screen();
    const Value id = value_from_int64(small_image());
    int n = 0;
    for (auto _ : state) {
        call("GFX.DRAWIMAGE", {id, num((n * 37) % kWidth), num((n * 53) % kHeight)});
        if (++n % kDrawsPerFrame == 0) call("SCREENFLIP");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(draw_image_32)->UseRealTime();

namespace {

// One argument of a call through the native interface: its 8-byte slot and kind.
struct NativeArg {
    uint64_t slot;
    int32_t kind;
};

NativeArg native_num(double x) {
    NativeArg a{0, ZVRT_KIND_DOUBLE};
    std::memcpy(&a.slot, &x, sizeof x);
    return a;
}

NativeArg native_text(const char* s) { return NativeArg{reinterpret_cast<uintptr_t>(s), ZVRT_KIND_STRING}; }

// A call by exact name; its failure ends the benchmark with the message.
double native_call(benchmark::State& state, NativeContext* ctx, const char* name, std::vector<NativeArg> args = {}) {
    std::vector<uint64_t> slots;
    std::vector<int32_t> kinds;
    for (const NativeArg& a : args) slots.push_back(a.slot), kinds.push_back(a.kind);
    const double r = zvrt_call_typed_f64(ctx, name, slots.data(), kinds.data(), static_cast<int32_t>(args.size()));
    if (const char* e = zvrt_last_error(ctx))
        if (!state.error_occurred()) state.SkipWithError(e);
    return r;
}

}  // namespace

static void draw_image_32_native(benchmark::State& state) {
    setenv("SDL_RENDER_DRIVER", "software", 1);
    NativeContext* ctx = zvrt_init();
    native_call(state, ctx, "SCREEN", {native_num(kWidth), native_num(kHeight)});
    native_call(state, ctx, "CIRCLE",
                {native_num(16), native_num(16), native_num(15), native_num(255), native_num(128), native_num(0),
                 native_num(1)});
    native_call(state, ctx, "GFX.SAVE_SCREENSHOT",
                {native_text("/tmp/zvb_bench_32.png"), native_num(0), native_num(0), native_num(32), native_num(32)});
    const double id = native_call(state, ctx, "GFX.LOADIMAGE", {native_text("/tmp/zvb_bench_32.png")});
    const int32_t kinds[3] = {ZVRT_KIND_DOUBLE, ZVRT_KIND_DOUBLE, ZVRT_KIND_DOUBLE};
    int n = 0;
    for (auto _ : state) {
        // The slots are filled per call, as compiled code fills them.
        const double args[3] = {id, static_cast<double>((n * 37) % kWidth), static_cast<double>((n * 53) % kHeight)};
        uint64_t slots[3];
        std::memcpy(slots, args, sizeof slots);
        zvrt_call_typed_f64(ctx, "GFX.DRAWIMAGE", slots, kinds, 3);
        if (++n % kDrawsPerFrame == 0) native_call(state, ctx, "SCREENFLIP");
    }
    if (const char* e = zvrt_last_error(ctx))
        if (!state.error_occurred()) state.SkipWithError(e);
    state.SetItemsProcessed(state.iterations());
    zvrt_call_typed_void(ctx, "GFX.CLOSE", nullptr, nullptr, 0);
    zvrt_shutdown(ctx);
}
BENCHMARK(draw_image_32_native)->UseRealTime();

static void rect_batch_filled(benchmark::State& state) {
    open_screen();
    const Value rows = shape_rows(4), fill = value_from_bool(true);
    for (auto _ : state) {
        call("RECT", {rows, fill});
        call("SCREENFLIP");
    }
    state.SetItemsProcessed(state.iterations() * kShapesPerBatch);
}
BENCHMARK(rect_batch_filled)->UseRealTime();

static void circle_batch_filled(benchmark::State& state) {
    open_screen();
    const Value rows = shape_rows(3), fill = value_from_bool(true);
    for (auto _ : state) {
        call("CIRCLE", {rows, fill});
        call("SCREENFLIP");
    }
    state.SetItemsProcessed(state.iterations() * kShapesPerBatch);
}
BENCHMARK(circle_batch_filled)->UseRealTime();

static void text_line(benchmark::State& state) {
    open_screen();
    const Value text = value_from_string("zvBasic draws text 0123456789");
    int n = 0;
    for (auto _ : state) {
        call("TEXT", {num((n * 37) % kWidth), num((n * 53) % kHeight), text});
        if (++n % kDrawsPerFrame == 0) call("SCREENFLIP");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(text_line)->UseRealTime();

static void plot_points_100k(benchmark::State& state) {
    open_screen();
    std::vector<Value> xs, ys;
    for (int64_t i = 0; i < 100000; ++i) {
        xs.push_back(num(static_cast<double>((i * 7919) % kWidth)));
        ys.push_back(num(static_cast<double>((i * 104729) % kHeight)));
    }
    const Value x = value_new_array(std::move(xs)), y = value_new_array(std::move(ys));
    for (auto _ : state) {
        call("GFX.PLOT_POINTS", {x, y});
        call("SCREENFLIP");
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(plot_points_100k)->UseRealTime();

BENCHMARK_MAIN();
