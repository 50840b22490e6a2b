// Quickening: the private instruction stream a chunk runs from (Chunk::run_code).
// It has the compiled code's length and offsets, with fused instructions
// (quick_opcodes.def) in place of the first byte of some common patterns (loop tests
// and steps, arithmetic on locals, globals and constants stored straight into a
// variable). Jumps, lines, listings and everything that reads `code` are unchanged.
//
// A fused instruction's pattern, and so the offset of each of its instructions and
// its length, come from the list alone, with the instructions' lengths from
// opcodes.def: quicken.cpp matches the patterns and the run loop reads the operands
// through the same table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/chunk.h"
#include "engine/opcodes.h"

namespace zvb {

constexpr uint8_t kFirstQuickOpcode = 128;

namespace quick_detail {
enum QuickIndex : uint8_t {
#define ZVB_QUICK_OPCODE(name, family, same_a, same_b, ...) name,
#include "engine/quick_opcodes.def"
#undef ZVB_QUICK_OPCODE
    kQuickCount
};
}  // namespace quick_detail

enum class QuickOp : uint8_t {
#define ZVB_QUICK_OPCODE(name, family, same_a, same_b, ...) name = kFirstQuickOpcode + quick_detail::name,
#include "engine/quick_opcodes.def"
#undef ZVB_QUICK_OPCODE
};

constexpr size_t kQuickOpcodeCount = quick_detail::kQuickCount;
constexpr size_t kMaxQuickPattern = 7;  // instructions in the longest pattern

// The byte that stands in the run stream for a compiled byte that happens to be the
// number of a fused instruction: no instruction has it, so the run loop rejects it
// (and names the compiled byte).
constexpr uint8_t kQuickUnknown = 255;
static_assert(kFirstQuickOpcode + kQuickOpcodeCount <= kQuickUnknown, "fused instructions fit below the unknown byte");

struct QuickPattern {
    Op ops[kMaxQuickPattern];
    uint8_t count;
    int8_t same_a, same_b;
};

namespace quick_detail {
namespace names {
#define ZVB_OPCODE(num, name, layout, effect) constexpr Op name = Op::name;
#include "engine/opcodes.def"
#undef ZVB_OPCODE
}  // namespace names
template <class... T>
constexpr uint8_t count_of(T...) {
    return static_cast<uint8_t>(sizeof...(T));
}
using namespace names;
constexpr QuickPattern kPatterns[] = {
#define ZVB_QUICK_OPCODE(name, family, same_a, same_b, ...) \
    QuickPattern{{__VA_ARGS__}, count_of(__VA_ARGS__), same_a, same_b},
#include "engine/quick_opcodes.def"
#undef ZVB_QUICK_OPCODE
};
}  // namespace quick_detail

constexpr const QuickPattern& quick_pattern(QuickOp q) {
    return quick_detail::kPatterns[static_cast<uint8_t>(q) - kFirstQuickOpcode];
}
// The compiled instruction at position i of the pattern.
constexpr Op quick_op(QuickOp q, size_t i) { return quick_pattern(q).ops[i]; }
// The offset of the pattern's instruction at position i from the pattern's start; the
// pattern's length for i = its count.
constexpr size_t quick_offset(QuickOp q, size_t i) {
    size_t at = 0;
    for (size_t k = 0; k < i; ++k) at += static_cast<size_t>(op_length(quick_pattern(q).ops[k]));
    return at;
}
constexpr size_t quick_length(QuickOp q) { return quick_offset(q, quick_pattern(q).count); }

// Builds c.run_code from c.code, which chunk_verify has accepted.
void chunk_quicken(Chunk& c);

}  // namespace zvb
