// Quickening: the private instruction stream a chunk runs from (Chunk::run_code).
// It has the compiled code's length and offsets, with fused instructions
// (quick_opcodes.def) in place of the first byte of some common patterns (loop tests
// and steps, arithmetic on locals, globals and constants stored straight into a
// variable). Jumps, lines, listings and everything that reads `code` are unchanged.
#pragma once

#include <cstdint>

#include "engine/chunk.h"

namespace zvb {

enum class QuickOp : uint8_t {
#define ZVB_QUICK_OPCODE(num, name, pattern) name = num,
#include "engine/quick_opcodes.def"
#undef ZVB_QUICK_OPCODE
};

// The byte that stands in the run stream for a compiled byte that happens to be the
// number of a fused instruction: no instruction has it, so the run loop rejects it
// (and names the compiled byte).
constexpr uint8_t kQuickUnknown = 255;

// Builds c.run_code from c.code, which chunk_verify has accepted.
void chunk_quicken(Chunk& c);

}  // namespace zvb
