// Output capture: a program redirects its machine's text output into a string.
//
// BEGIN installs a sink that appends to a new buffer and remembers the sink it
// replaced (empty meaning standard output); END$ puts that sink back and hands out the
// buffer. Captures nest: only the innermost one sees output, and ending it makes the
// next one out current again. Whatever writes through the machine's sink is captured
// (PRINT, CLS, LOCATE, CURSOR, ...); standard error and the console colour are not.
// A capture stays open across the end of a run until its END$.
#include "builtins/system/output_capture.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/vm.h"

namespace zvb {

namespace {

Value begin_body(VM& vm, Args) {
    auto buffer = std::make_shared<std::string>();
    OutputSink sink = [buffer](std::string_view text) { buffer->append(text.data(), text.size()); };
    vm.capture_buffers.push_back(buffer);
    try {
        vm.saved_sinks.push_back(vm.output_sink);
    } catch (...) {
        vm.capture_buffers.pop_back();
        throw;
    }
    vm.output_sink = std::move(sink);
    return Value();
}

// END$ (End) or PEEK$: the innermost capture's text; END$ also closes the capture.
template <bool End>
Value text_body(VM& vm, Args a) {
    if (vm.capture_buffers.empty()) throw std::runtime_error(std::string(a.name()) + ": no capture is active");
    Value text = value_from_string(*vm.capture_buffers.back());
    if (End) {
        vm.capture_buffers.pop_back();
        vm.output_sink = std::move(vm.saved_sinks.back());
        vm.saved_sinks.pop_back();
    }
    return text;
}

constexpr BuiltinRow kRows[] = {
    {"OUTPUT.CAPTURE_BEGIN", 0, 0, begin_body},
    {"OUTPUT.CAPTURE_END$", 0, 0, text_body<true>},
    {"OUTPUT.CAPTURE_PEEK$", 0, 0, text_body<false>},
};

}  // namespace

BuiltinFamily output_capture_builtins() { return family_of(kRows); }

}  // namespace zvb
