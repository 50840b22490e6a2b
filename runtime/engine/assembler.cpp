// The assembler: labels resolved through the chunk writers' jump patching.
#include "engine/assembler.h"

#include <stdexcept>
#include <string>

namespace zvb {

namespace {

// Held in bound_ for a label that bind has not yet placed; jump_site sends any jump to such a
// label to pending_ instead of writing a target.
constexpr size_t kUnbound = SIZE_MAX;

// The operands op() must be given for a layout. NOP padding bytes count for none, so U16_U16_PAD2
// takes two.
size_t operand_count(OperandLayout l) {
    switch (l) {
        case OperandLayout::NONE: return 0;
        case OperandLayout::U8:
        case OperandLayout::U16:
        case OperandLayout::S16:
        case OperandLayout::U16_PAD1: return 1;
        case OperandLayout::U16_U8:
        case OperandLayout::U16_S16:
        case OperandLayout::U16_U16_PAD2: return 2;
    }
    return 0;
}

}  // namespace

// A jump layout is refused whatever the count, so op() never writes a raw distance or target.
// Those opcodes must go through jump() or static_once(), which resolve a label; JUMP_ABS with one
// operand still raises "needs a label".
void Assembler::check_operands(Op op, size_t given) const {
    OperandLayout l = opcode_layout(static_cast<uint8_t>(op));
    bool jump = l == OperandLayout::S16 || l == OperandLayout::U16_S16 || op == Op::TRY || op == Op::JUMP_ABS;
    if (jump || operand_count(l) != given)
        throw std::runtime_error("Line " + std::to_string(line_) + ": " + opcode_name(static_cast<uint8_t>(op)) +
                                 (jump ? " needs a label" : " takes " + std::to_string(operand_count(l)) + " operand(s)"));
}

size_t Assembler::op(Op op) {
    check_operands(op, 0);
    return chunk_emit(c_, op, line_);
}

size_t Assembler::op(Op op, uint32_t a) {
    check_operands(op, 1);
    size_t at = chunk_emit(c_, op, line_);
    // The opcode is written first, so `at` is its offset. U16_PAD1 writes a u16 then one NOP byte;
    // any other one-operand layout that passed the check writes a u16.
    switch (opcode_layout(static_cast<uint8_t>(op))) {
        case OperandLayout::U8: chunk_emit_byte(c_, a, line_); break;
        case OperandLayout::U16_PAD1:
            chunk_emit_u16(c_, a, line_);
            chunk_emit_byte(c_, static_cast<uint8_t>(Op::NOP), line_);
            break;
        default: chunk_emit_u16(c_, a, line_); break;
    }
    return at;
}

size_t Assembler::op(Op op, uint32_t a, uint32_t b) {
    check_operands(op, 2);
    size_t at = chunk_emit(c_, op, line_);
    chunk_emit_u16(c_, a, line_);
    // After check_operands, only U16_U8 (a u16 then a byte) and U16_U16_PAD2 (two u16 and two NOP
    // pads) reach here.
    if (opcode_layout(static_cast<uint8_t>(op)) == OperandLayout::U16_U8) {
        chunk_emit_byte(c_, b, line_);
    } else {
        chunk_emit_u16(c_, b, line_);
        chunk_emit_byte(c_, static_cast<uint8_t>(Op::NOP), line_);
        chunk_emit_byte(c_, static_cast<uint8_t>(Op::NOP), line_);
    }
    return at;
}

Assembler::Label Assembler::label() {
    bound_.push_back(kUnbound);
    return Label{bound_.size() - 1};
}

void Assembler::bind(Label l) {
    // The target is the current end of code, where the next instruction goes. Every pending jump
    // to this label is patched and removed, so finish() sees only labels never bound.
    bound_.at(l.id) = c_.code.size();
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->label == l.id) {
            patch_jump(c_, it->site);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

size_t Assembler::jump_site(JumpSite site, size_t at, Label l) {
    // A label already bound writes its offset into the jump at once, as for a backward jump;
    // otherwise bind patches the site later.
    size_t target = bound_.at(l.id);
    if (target == kUnbound)
        pending_.push_back(Pending{l.id, site});
    else
        set_jump_target(c_, site, target);
    return at;
}

size_t Assembler::jump(Op op, Label l) {
    OperandLayout layout = opcode_layout(static_cast<uint8_t>(op));
    if (layout != OperandLayout::S16 && op != Op::TRY && op != Op::JUMP_ABS)
        throw std::runtime_error("Line " + std::to_string(line_) + ": " + opcode_name(static_cast<uint8_t>(op)) +
                                 " is not a jump");
    // Read before emit_jump, so the caller gets the opcode's offset, as op() returns.
    size_t at = c_.code.size();
    return jump_site(emit_jump(c_, op, line_), at, l);
}

size_t Assembler::static_once(uint32_t flag, Label l) {
    size_t at = c_.code.size();
    return jump_site(emit_static_once(c_, flag, line_), at, l);
}

void Assembler::finish() const {
    // The error names the source line recorded at the first unresolved jump's operand.
    if (!pending_.empty())
        throw std::runtime_error("Line " + std::to_string(c_.lines.at(pending_.front().site.operand_offset)) +
                                 ": jump to a label that was never placed");
}

}  // namespace zvb
