// Quickening: finds the patterns of quick_opcodes.def in a verified chunk and writes
// the run stream. Each instruction start is looked at on its own, in the compiled
// code; a fused instruction does exactly what its pattern does from that start on, so
// patterns may overlap and jumps may land anywhere inside one.
#include "engine/quicken.h"

namespace zvb {

namespace {

constexpr bool patterns_are_sound() {
    for (const QuickPattern& p : quick_detail::kPatterns) {
        if (p.count == 0 || p.count > kMaxQuickPattern) return false;
        if ((p.same_a < 0) != (p.same_b < 0) || p.same_a >= p.count || p.same_b >= p.count) return false;
        for (size_t i = 0; i < p.count; ++i)
            if (static_cast<int>(p.ops[i]) >= kOpcodeCount) return false;
    }
    return kFirstQuickOpcode >= kOpcodeCount;
}
static_assert(patterns_are_sound(), "every pattern names compiled instructions, and its equal operands exist");

// Whether the compiled code from `at` on is the pattern (the instructions are whole:
// the chunk is verified).
bool matches(const Chunk& c, size_t at, const QuickPattern& p) {
    size_t offsets[kMaxQuickPattern];
    for (size_t i = 0; i < p.count; ++i) {
        if (at >= c.code.size() || c.code[at] != static_cast<uint8_t>(p.ops[i])) return false;
        offsets[i] = at;
        at += static_cast<size_t>(op_length(p.ops[i]));
    }
    return p.same_a < 0 || read_u16(&c.code[offsets[p.same_a] + 1]) == read_u16(&c.code[offsets[p.same_b] + 1]);
}

// The fused instruction for the pattern starting at `at`, or the compiled byte.
uint8_t quick_for(const Chunk& c, size_t at) {
    for (size_t q = 0; q < kQuickOpcodeCount; ++q)
        if (matches(c, at, quick_detail::kPatterns[q])) return static_cast<uint8_t>(kFirstQuickOpcode + q);
    const uint8_t op = c.code[at];
    return op >= kFirstQuickOpcode && op < kFirstQuickOpcode + kQuickOpcodeCount ? kQuickUnknown : op;
}

}  // namespace

void chunk_quicken(Chunk& c) {
    c.run_code = c.code;
    for (size_t at = 0; at < c.code.size(); at += static_cast<size_t>(opcode_length(c.code[at])))
        c.run_code[at] = quick_for(c, at);
}

}  // namespace zvb
