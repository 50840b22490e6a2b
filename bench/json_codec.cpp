// JSON: parsing and writing a document of about 10 MB. The document is the file named
// by ZVB_JSON_DOC (bench/json_vs_python.py writes one and runs this beside Python's
// json); without it, the same kind of document is built here.
//   ZVB_JSON_DOC=doc.json build-bench/bench/json_codec
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "builtins/data/json.h"

using namespace zvb;

namespace {

std::string build_document() {
    std::string doc = "[";
    for (int i = 0; doc.size() < 10'000'000; ++i) {
        if (i) doc += ",";
        doc += "{\"id\":" + std::to_string(i) + ",\"name\":\"user" + std::to_string(i) +
               "\",\"score\":" + std::to_string(i * 0.37) + ",\"active\":" + (i % 2 ? "true" : "false") +
               ",\"tags\":[\"a\",\"b\\n\",\"caf\\u00e9\"],\"pos\":{\"x\":1.5e-3,\"y\":[1,2,3]},\"note\":null}";
    }
    return doc + "]";
}

const std::string& document() {
    static const std::string doc = [] {
        if (const char* path = std::getenv("ZVB_JSON_DOC")) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            return text.str();
        }
        return build_document();
    }();
    return doc;
}

}  // namespace

static void BM_JsonParse(benchmark::State& state) {
    const std::string& doc = document();
    for (auto _ : state) benchmark::DoNotOptimize(json_parse(doc));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond);

static void BM_JsonStringify(benchmark::State& state) {
    const Value value = json_parse(document());
    for (auto _ : state) benchmark::DoNotOptimize(json_stringify(value));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_JsonStringify)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
