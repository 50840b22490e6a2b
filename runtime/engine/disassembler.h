// A readable listing of a chunk: one line per instruction with its offset, source
// line, name and operands, and what the operands refer to (constants, slot names,
// builtin names, jump targets). For tests and for reading compiled code.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/chunk.h"

namespace zvb {

// "== title ==" and then every instruction.
std::string disassemble_chunk(const Chunk& chunk, std::string_view title);

// Appends the line of the instruction at `offset` (without a newline) and returns the
// offset of the next instruction. An instruction cut off by the end of the code is
// shown as such and ends the listing.
size_t disassemble_instruction(const Chunk& chunk, size_t offset, std::string& out);

}  // namespace zvb
