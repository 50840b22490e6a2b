// INPUT: one line of standard input, converted to the number it spells or kept as
// text, stored into a local (inside a function) or a global (main program).
#include <charconv>

#include "engine/convert.h"
#include "engine/vm_instructions.h"
#include "platform/standard_input.h"

namespace zvb {

namespace {

// Whether the line starts (after white space and one sign) with a base-10 integer
// that fits in 64 bits. When it does not, the conversion fails outright and the line
// stays text even if it would read as a floating-point number (".5").
bool has_integer_prefix(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r'))) ++i;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
    size_t digits = i;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits == i) return false;
    uint64_t magnitude;
    auto res = std::from_chars(line.data() + i, line.data() + digits, magnitude);
    if (res.ec != std::errc()) return false;
    bool negative = i > 0 && line[i - 1] == '-';
    return magnitude <= (negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1);
}

}  // namespace

Value input_line_value(std::string_view line) {
    int64_t n;
    if (parse_int64_text(line, n)) return value_from_int64(n);
    double d;
    if (has_integer_prefix(line) && parse_double_text(line, d)) return value_from_double(d);
    return value_from_string(line);
}

void op_input(VM& vm, uint16_t u) {
    std::string line;
    vm.input_waiting.store(true);
    stdin_read_line(line);
    vm.input_waiting.store(false);
    Value v = input_line_value(line);
    if (vm_in_function(vm)) {
        size_t at = vm.frames.back().base + u;
        vm_reserve_stack(vm, at + 1);
        vm.stack[at] = std::move(v);
    } else {
        vm.globals[vm_resolve_global(vm, u)] = std::move(v);
    }
}

}  // namespace zvb
