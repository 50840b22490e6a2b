// Milliseconds per frame of the GUI demo (a window with a menu bar, tabs, a table,
// widgets, plots and a popup, beside a plain window) on a 1280 x 720 screen with SDL's
// software renderer, presents included. Run by hand under a virtual display, e.g.
//   xvfb-run -s "-screen 0 1920x1080x24" build/bench/gui
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/media_module.h"
#include "engine/run_source.h"
#include "engine/vm.h"
#include "graphics/graphics_state.h"
#include "gui/gui.h"

using namespace zvb;

namespace {

constexpr int kFramesPerRun = 100;

std::string demo_program(int frames) {
    std::ifstream file(ZVB_GUI_DEMO);
    std::stringstream text;
    text << "SCREEN 1280, 720\nFRAMES = " << frames << "\nTHEME$ = \"DARK\"\n" << file.rdbuf() << "SCREENFLIP\n";
    return text.str();
}

void BM_GuiDemoFrames(benchmark::State& state) {
    setenv("SDL_RENDER_DRIVER", "software", 1);
    VM vm;
    register_media_builtins(vm, MediaGroup::GRAPHICS);
    register_media_builtins(vm, MediaGroup::GUI);
    const std::string program = demo_program(kFramesPerRun);
    double ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run_source(vm, program);
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms_per_frame"] = ms / (static_cast<double>(state.iterations()) * kFramesPerRun);
    run_source(vm, "GFX.CLOSE\n");
}
BENCHMARK(BM_GuiDemoFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
