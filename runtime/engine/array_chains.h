// Element-wise chains: an expression of loads (locals, globals, constants) and two or
// more of ADD SUB MUL DIV, such as `A * 2 + 1`, computed over whole arrays in one
// pass into one result, and SUM of such an expression folded without building the
// array at all. The run loop asks for a chain where arrays first meet an operator:
// in the general path of a binary ADD SUB MUL DIV (whose two operands are on the
// stack) and of ADD_LC SUB_LC MUL_LC (a local and a constant). Code over numbers
// never gets there, so it pays nothing for chains.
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

// Finishes the chain whose first operator is the instruction at `at` (compiled code)
// of the running frame, whose local slots start at `locals`, on vm's stack (state
// written back): for a binary operator (`on_stack` 2) its two operands are the top
// values, which the result replaces; for ADD_LC SUB_LC MUL_LC (`on_stack` 0) the
// result is pushed onto a stack with room for it. On success sets `length` to the
// compiled bytes the chain spans from `at` (a SUM call after it included) and returns
// true; false changes nothing. Releasing the operands may queue finalisers.
bool vm_array_chain(VM& vm, const Chunk& chunk, size_t at, const Value* locals, size_t on_stack,
                    size_t& length) noexcept;

}  // namespace zvb
