// Game kit frames on a 1280 x 720 screen with SDL's software renderer: one frame of
// 2,000 16 x 16 sprites (the world step, collisions between two groups of 1,000, and
// drawing them all) and one TILED.DRAW of a 256 x 256-tile map (16-pixel tiles, one
// atlas), each followed by its present. Run by hand, e.g.
//   SDL_VIDEO_DRIVER=offscreen build/bench/game2d
// Builtins are called by native index, as the native calling interface calls them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/vm.h"
#include "media_bench_support.h"
#include "graphics/graphics_state.h"

using namespace zvb;
using namespace zvb::bench;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kSprites = 2000;
constexpr int kMapSide = 256;

Value str(const std::string& s) { return value_from_string(s); }

// A created sprite of one colour.
int64_t solid_sprite(int w, int h, int r, int g, int b) {
    const Value id = call("SPRITE.CREATE", {num(w), num(h)});
    std::vector<Value> px;
    for (int i = 0; i < w * h; ++i)
        for (int v : {r, g, b, 255}) px.push_back(num(v));
    call("SPRITE.SETBUFFER", {id, value_new_array(std::move(px))});
    return value_to_int64(id);
}

}  // namespace

static void sprite_frame_2000(benchmark::State& state) {
    call("SCREEN", {num(kWidth), num(kHeight)});
    for (int i = 0; i < kSprites; ++i) {
        const Value id = value_from_int64(solid_sprite(16, 16, i % 2 ? 255 : 0, 128, i % 2 ? 0 : 255));
        call("SPRITE.POS", {id, num((i * 37) % (kWidth - 16)), num((i * 53) % (kHeight - 16))});
        call("SPRITE.VELOCITY", {id, num(i % 7 - 3), num(i % 5 - 2)});
        call("SPRITE.GROUP", {id, str(i % 2 ? "a" : "b")});
    }
    size_t pairs = 0;
    for (auto _ : state) {
        call("SPRITE.UPDATE");
        pairs = value_as_array(call("SPRITE.COLLISIONS", {str("a"), str("b")}))->items.size();
        call("SPRITE.DRAW_ALL");
        call("SCREENFLIP");
    }
    state.counters["colliding_pairs"] = static_cast<double>(pairs);
    call("GFX.CLOSE");
}
BENCHMARK(sprite_frame_2000)->UseRealTime()->Unit(benchmark::kMillisecond);

static void tiled_draw_256(benchmark::State& state) {
    call("SCREEN", {num(kWidth), num(kHeight)});
    const int64_t atlas = solid_sprite(64, 64, 40, 160, 80);
    call("SPRITE.SAVE", {value_from_int64(atlas), str("/tmp/zvb_bench_atlas.png")});
    std::ofstream tmx("/tmp/zvb_bench_map.tmx");
    tmx << "<map width=\"" << kMapSide << "\" height=\"" << kMapSide << "\" tilewidth=\"16\" tileheight=\"16\">"
        << "<tileset firstgid=\"1\" columns=\"4\" tilewidth=\"16\" tileheight=\"16\">"
        << "<image source=\"zvb_bench_atlas.png\"/></tileset><layer name=\"g\"><data encoding=\"csv\">";
    for (int i = 0; i < kMapSide * kMapSide; ++i) tmx << (i ? "," : "") << (i % 16 + 1);
    tmx << "</data></layer></map>";
    tmx.close();
    call("TILED.LOAD", {str("m"), str("/tmp/zvb_bench_map.tmx")});
    int n = 0;
    for (auto _ : state) {
        call("TILED.DRAW", {str("m"), num((n * 7) % 2000), num((n * 5) % 2000)});
        call("SCREENFLIP");
        ++n;
    }
    call("GFX.CLOSE");
}
BENCHMARK(tiled_draw_256)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
