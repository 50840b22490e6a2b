// Fuzz target of the JSON reader: reads arbitrary bytes as JSON text; whatever it
// reads must write out, and that text must read back to a value that writes out the
// same. The one value read that cannot be written is an infinity, which a number past
// the range of doubles reads as (1e400), and JSON has no way to write. A zvError is the expected way for bad input to fail; anything else (a crash,
// a hang, a sanitizer report, a round trip that changes the text) is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "builtins/data/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zvb::Value value;
    try {
        value = zvb::json_parse(text);
    } catch (const zvb::zvError&) {
        return 0;
    }
    std::string first, second;
    try {
        first = zvb::json_stringify(value);
    } catch (const zvb::zvError& e) {
        if (std::string_view(e.what()).find("an infinite number cannot be written as JSON") !=
            std::string_view::npos)
            return 0;
        std::fprintf(stderr, "read value failed to write: %s\n", e.what());
        std::abort();
    }
    try {
        second = zvb::json_stringify(zvb::json_parse(first));
    } catch (const zvb::zvError& e) {
        std::fprintf(stderr, "read value failed to round-trip: %s\n", e.what());
        std::abort();
    }
    if (first != second) {
        std::fprintf(stderr, "round trip changed the text:\n%s\n%s\n", first.c_str(), second.c_str());
        std::abort();
    }
    return 0;
}
