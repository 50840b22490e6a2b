// Fuzz target of the format language: fills arbitrary bytes as a FORMAT$ format from a
// fixed set of values of every kind. The one failure of its own (an index too large
// for 32 bits) is expected; anything else (a crash, a hang, a sanitizer report) is a
// fault. Inputs asking for widths or precisions of more than six digits are skipped:
// they only measure how much memory the allocator hands out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builtins/data/format_language.h"

namespace {

bool asks_for_huge_sizes(std::string_view text) {
    size_t run = 0;
    for (char c : text) {
        run = (c >= '0' && c <= '9') ? run + 1 : 0;
        if (run > 6) return true;
    }
    return false;
}

const std::vector<zvb::Value>& sample_values() {
    static const std::vector<zvb::Value> values = [] {
        std::vector<zvb::Value> v;
        v.push_back(zvb::value_from_int64(-42));
        v.push_back(zvb::value_from_double(3.14159));
        v.push_back(zvb::value_from_string("text"));
        v.push_back(zvb::value_from_bool(true));
        v.push_back(zvb::value_new_array(std::vector<zvb::Value>{zvb::value_from_int64(1), zvb::value_from_string("x")}));
        v.push_back(zvb::value_from_double(-1e300));
        v.push_back(zvb::value_none());
        v.push_back(zvb::value_new_object());
        return v;
    }();
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view format(reinterpret_cast<const char*>(data), size);
    if (asks_for_huge_sizes(format)) return 0;
    const auto& values = sample_values();
    try {
        zvb::format_fields(format, values.data(), values.size());
    } catch (const zvb::FieldIndexOutOfRange&) {
    }
    return 0;
}
