// Element-wise chains: an expression of loads (locals, globals, constants) and two or
// more of ADD SUB MUL DIV, such as `A * 2 + 1`, computed over whole arrays in one
// pass into one result, and SUM of such an expression folded without building the
// array at all. The quickener marks where a chain starts (ARRAY_CHAIN in
// quick_opcodes.def); the run loop asks run_array_chain whether it can finish it.
//
// A chain runs only where its result is exactly what the staged evaluation (one
// direct array kernel per operator, then the builtin SUM) gives: every array is flat,
// holds one numeric kind (all INT64 or all FLOAT64) and has the others' length, the
// scalars are INT64 or FLOAT64, no INT64 operation overflows and no divisor is zero
// or NaN. In every other case it declines, and the compiled instructions do the
// whole expression (raising their own errors on their own lines).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/chunk.h"
#include "engine/value.h"

namespace zvb {

struct VM;

// Whether a chain starts at `at`, an instruction start of the verified c.code.
bool array_chain_at(const Chunk& c, size_t at);

// Runs the chain starting at `at` of the current frame's chunk, whose local slots
// start at `locals`: on success writes the result into `result` (a slot holding no
// heap value), sets `length` to the compiled bytes done and returns true. False
// leaves everything as it was. Never throws.
bool run_array_chain(VM& vm, const Chunk& chunk, size_t at, const Value* locals, Value& result,
                     size_t& length) noexcept;

}  // namespace zvb
