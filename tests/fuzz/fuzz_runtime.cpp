// Fuzz target of the whole runtime: lexes, parses and compiles arbitrary bytes as a
// program, as the front-end target does, and then runs what compiled in a fresh
// machine with its output discarded and an instruction budget, so faults at run time
// (walks of odd values, re-entry through EXECUTE and EVAL, deep recursion) are found
// too. A program's own error is the expected way to fail; a crash, a hang or a
// sanitizer report is a fault.
//
// What could block, sleep, touch the terminal or start threads is left out of the run:
// builtins that wait (SLEEP, keys, channels, AWAIT) answer with an error, programs with
// ASYNC functions are only compiled, and standard input is empty. Allocations are
// capped (one block and all live blocks together), so a program that asks for more
// memory than the fuzzer allows gets the runtime's out-of-memory error instead.
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "engine/builtin_registry.h"
#include "engine/fast_paths.h"
#include "engine/run_source.h"
#include "engine/vm.h"
#include "frontend/lexer.h"

namespace {

constexpr size_t kMaxBlock = size_t{16} << 20;
constexpr size_t kMaxLive = size_t{768} << 20;
std::atomic<size_t> g_live{0};
std::atomic<bool> g_capping{false};  // only while an input runs: the fuzzer's own memory is free

void* capped_alloc(size_t n) {
    if (g_capping.load(std::memory_order_relaxed) &&
        (n > kMaxBlock || g_live.load(std::memory_order_relaxed) + n > kMaxLive))
        throw std::bad_alloc();
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    g_live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
    return p;
}

void capped_free(void* p) noexcept {
    if (!p) return;
    g_live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

// Periodic rounds (each kPeriodicInterval instructions) a run may take.
constexpr int kRoundBudget = 250;

const char* const kLeftOut[] = {
    "SLEEP", "INKEY$", "WAITKEY$", "AWAIT", "THREAD.GETRESULT", "CHAN.SEND", "CHAN.RECV",
    "CLS", "LOCATE", "COLOR", "CURSOR", "TRON", "TROFF",
};

// ASYNC tasks run on threads of their own, outside the budget.
bool has_async(const std::string& text) {
    zvb::Lexer lexer = zvb::lexer_init(text);
    for (const zvb::Token& t : zvb::lexer_tokenize(lexer))
        if (t.kind == zvb::TokenKind::ASYNC) return true;
    return false;
}

void refuse_async(const std::string& text) {
    if (has_async(text)) throw std::runtime_error("ASYNC is not run in the fuzz run");
}

struct RunResult {
    std::string output;  // what the program printed, then its error
    bool comparable = true;
};

RunResult run_text(const std::string& text, bool fast) {
    zvb::fast_paths_override(fast ? 1 : 0);
    RunResult result;
    int rounds = 0;
    {
        zvb::VM vm;
        vm.output_sink = [&result](std::string_view s) { result.output.append(s); };
        vm.run_source_hook = [](zvb::VM& m, const std::string& s) {
            refuse_async(s);
            zvb::native_run_source_lambda(m, s);
        };
        vm.eval_hook = [](zvb::VM& m, const std::string& s) {
            refuse_async(s);
            return zvb::native_eval_lambda(m, s);
        };
        for (const char* name : kLeftOut)
            zvb::table_define(vm.builtins, name, zvb::builtin_from_host(name, [](zvb::VM&, const std::vector<zvb::Value>&) -> zvb::Value {
                                  throw std::runtime_error("not available in the fuzz run");
                              }));
        vm.periodic_callback = [&vm, &rounds] {
            // Past the budget every run of the machine stops at its next loop head.
            if (++rounds > kRoundBudget) vm.external_stop.store(true);
        };
        zvb::SourceRunOptions options;
        options.file_name = "fuzz.zvb";
        options.resolver = [&text](const std::string& name) {
            return std::pair<std::string, std::string>(text, name + ".zvb");
        };
        try {
            zvb::run_source(vm, text, options);
        } catch (const std::exception& e) {
            result.output.append("\n!").append(e.what());
        }
    }
    zvb::fast_paths_override(-1);
    const std::string& out = result.output;
    if (rounds > kRoundBudget || out.find("out of memory") != std::string::npos ||
        out.find("Call stack overflow") != std::string::npos)
        result.comparable = false;
    return result;
}

// Whether the text names something whose result may differ between two runs.
bool names_varying_input(const std::string& text) {
    static const char* const kVarying[] = {"RND", "RAND", "SHUFFLE", "TIME", "NOW", "DATE", "TICK", "UUID", "ENV",
                                           "OS.", "FILE", "DIR", "TEMP", "PATH", "OPEN", "KILL", "SHELL", "CLIP"};
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    for (const char* word : kVarying)
        if (upper.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace

void* operator new(size_t n) { return capped_alloc(n); }
void* operator new[](size_t n) { return capped_alloc(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return capped_alloc(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { capped_free(p); }
void operator delete[](void* p) noexcept { capped_free(p); }
void operator delete(void* p, size_t) noexcept { capped_free(p); }
void operator delete[](void* p, size_t) noexcept { capped_free(p); }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // INPUT reads an empty line.
    if (!std::freopen("/dev/null", "r", stdin)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        if (has_async(text)) return 0;
    } catch (const std::exception&) {
        return 0;
    }
    RunResult fast, general;
    g_capping.store(true);
    try {
        fast = run_text(text, true);
        general = run_text(text, false);
    } catch (const std::exception&) {
        // Out of memory outside the program's run: nothing to compare.
        fast.comparable = false;
    }
    g_capping.store(false);
    zvb::fast_paths_override(-1);
    if (fast.comparable && general.comparable && fast.output != general.output && !names_varying_input(text)) {
        std::fprintf(stderr, "fast paths on and off differ\n--- on:\n%s\n--- off:\n%s\n", fast.output.c_str(),
                     general.output.c_str());
        std::abort();
    }
    return 0;
}
