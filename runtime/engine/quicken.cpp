// Quickening: finds the patterns of quick_opcodes.def in a verified chunk and writes
// the run stream. Each instruction start is looked at on its own, in the compiled
// code; a fused instruction does exactly what its pattern does from that start on, so
// patterns may overlap and jumps may land anywhere inside one.
#include "engine/quicken.h"

#include <cstddef>

#include "engine/opcodes.h"

namespace zvb {

namespace {

constexpr bool quick_numbers_are_free() {
#define ZVB_QUICK_OPCODE(num, name, pattern) \
    if (num == kQuickUnknown || num <= static_cast<int>(kOpcodeCount)) return false;
#include "engine/quick_opcodes.def"
#undef ZVB_QUICK_OPCODE
    return true;
}
static_assert(quick_numbers_are_free(), "fused instructions take numbers no compiled instruction has");

bool is_quick_number(uint8_t op) {
    switch (op) {
#define ZVB_QUICK_OPCODE(num, name, pattern) case num:
#include "engine/quick_opcodes.def"
#undef ZVB_QUICK_OPCODE
        case kQuickUnknown: return true;
        default: return false;
    }
}

bool is_compare(uint8_t op) { return op >= static_cast<uint8_t>(Op::EQ) && op <= static_cast<uint8_t>(Op::GE); }
bool is_arith(uint8_t op) {
    return op == static_cast<uint8_t>(Op::ADD) || op == static_cast<uint8_t>(Op::SUB) ||
           op == static_cast<uint8_t>(Op::MUL);
}
bool is_arith_lc(uint8_t op) {
    return op == static_cast<uint8_t>(Op::ADD_LC) || op == static_cast<uint8_t>(Op::SUB_LC) ||
           op == static_cast<uint8_t>(Op::MUL_LC);
}

// The compiled code read instruction by instruction from one start.
struct Pattern {
    const Chunk& c;
    size_t at;

    // Whether the instruction at `offset` (an instruction start) is `op`.
    bool is(size_t offset, Op op) const {
        return at + offset < c.code.size() && c.code[at + offset] == static_cast<uint8_t>(op);
    }
    uint8_t byte(size_t offset) const { return at + offset < c.code.size() ? c.code[at + offset] : kQuickUnknown; }
    uint16_t u16(size_t offset) const { return read_u16(&c.code[at + offset]); }
};

// The fused instruction for the pattern starting at `p.at`, or the compiled byte.
uint8_t quick_for(const Pattern& p) {
    auto quick = [](QuickOp q) { return static_cast<uint8_t>(q); };
    switch (static_cast<Op>(p.byte(0))) {
        case Op::LOAD_LOCAL:
            if (is_arith_lc(p.byte(3)) && is_arith(p.byte(10)) && p.is(11, Op::STORE_LOCAL) && p.u16(12) == p.u16(1))
                return quick(QuickOp::UPDATE_LLC);
            if (p.is(3, Op::LOAD_LOCAL)) {
                if (is_compare(p.byte(6)) && p.is(7, Op::JUMP_IF_FALSE)) return quick(QuickOp::TEST_LL);
                if (is_arith(p.byte(6))) return quick(QuickOp::ARITH_LL);
            }
            if (p.is(3, Op::GET_FIELD)) return quick(QuickOp::FIELD_L);
            break;
        case Op::LOAD_GLOBAL:
            if (p.is(3, Op::LOAD_GLOBAL) && p.is(6, Op::PUSH_CONST) && is_arith(p.byte(9)) && is_arith(p.byte(10)) &&
                p.is(11, Op::STORE_GLOBAL) && p.u16(12) == p.u16(1))
                return quick(QuickOp::UPDATE_GGC);
            if (!p.is(3, Op::PUSH_CONST)) break;
            if (p.is(6, Op::ADD) && p.is(7, Op::STORE_GLOBAL) && p.u16(8) == p.u16(1) && p.is(10, Op::JUMP))
                return quick(QuickOp::FOR_STEP_G);
            if (is_compare(p.byte(6)) && p.is(7, Op::JUMP_IF_FALSE)) return quick(QuickOp::TEST_GC);
            if (is_arith(p.byte(6))) return quick(QuickOp::ARITH_GC);
            break;
        case Op::PUSH_CONST:
            if (is_arith(p.byte(3)) || p.is(3, Op::MOD)) return quick(QuickOp::ARITH_C);
            break;
        case Op::ADD:
        case Op::SUB:
        case Op::MUL:
            if (p.is(1, Op::STORE_LOCAL)) return quick(QuickOp::ARITH_STORE_L);
            if (p.is(1, Op::STORE_GLOBAL)) return quick(QuickOp::ARITH_STORE_G);
            break;
        case Op::ADD_LC:
            if (p.is(7, Op::STORE_LOCAL) && p.u16(8) == p.u16(1) && p.is(10, Op::JUMP)) return quick(QuickOp::FOR_STEP_L);
            break;
        default: break;
    }
    return is_quick_number(p.byte(0)) ? kQuickUnknown : p.byte(0);
}

}  // namespace

void chunk_quicken(Chunk& c) {
    c.run_code = c.code;
    for (size_t at = 0; at < c.code.size(); at += static_cast<size_t>(opcode_length(c.code[at])))
        c.run_code[at] = quick_for(Pattern{c, at});
}

}  // namespace zvb
