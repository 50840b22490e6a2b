// Fuzz target of pattern compilation and matching: the input up to its first NUL byte
// is a pattern, the rest the text. The pattern is compiled for searching and for
// whole-text matching, each with and without the JIT; what compiles is run over the
// text with the successive-match rule and a replacement using every expansion. A
// pattern that does not compile and a match the engine gives up on are expected;
// anything else (a crash, a hang, a sanitizer report, a scan that does not move
// forward) is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "builtins/data/regex_engine.h"

// PCRE2 asks its allocator for impossible sizes on some patterns ("(*LIMIT_MATCH="
// asks for SIZE_MAX - 3 bytes) and fails the compilation when it gets none, as the
// C library's allocator answers; the sanitizer's answers so too instead of ending the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

void scan(const zvb::CompiledRegex& re, std::string_view text) {
    zvb::RegexScanner m(re, text);
    std::string out;
    size_t last_end = 0;
    bool first = true;
    while (m.next() == zvb::RegexScanner::Step::MATCH) {
        if (m.match_start() > m.match_end() || m.match_end() > text.size() ||
            (!first && m.match_start() < last_end)) {
            std::fprintf(stderr, "match out of order: %zu..%zu after %zu\n", m.match_start(), m.match_end(), last_end);
            std::abort();
        }
        first = false;
        last_end = m.match_end();
        for (uint32_t g = 0; g <= m.group_count(); ++g) (void)m.group(g);
        zvb::append_replacement(out, "[$&|$1|$12|$`|$'|$$|$x]", m, text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string_view pattern = input.substr(0, nul);
    const std::string_view text = nul == std::string_view::npos ? std::string_view("aab abc 123") : input.substr(nul + 1);
    for (bool whole : {false, true})
        for (bool jit : {false, true})
            if (zvb::RegexPtr re = zvb::compile_regex(pattern, whole, jit)) scan(*re, text);
    return 0;
}
