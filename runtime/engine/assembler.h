// A small assembler over the chunk writers: symbolic labels for jumps, constants and
// names by value, and operand checks by the opcode's layout. Tests build programs
// with it; the compiler can use it the same way.
//
// Every operand is checked against its field (byte, u16, s16 distance, absolute u16
// target); one that does not fit raises "Line N: ..." instead of being truncated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/chunk.h"

namespace zvb {

class Assembler {
public:
    struct Label {
        size_t id;
    };

    explicit Assembler(Chunk& chunk) : c_(chunk) {}

    // The source line recorded for the bytes that follow.
    Assembler& line(int32_t n) {
        line_ = n;
        return *this;
    }
    int32_t current_line() const { return line_; }
    size_t offset() const { return c_.code.size(); }

    // An instruction and its operands, as many as its layout has (pads are written
    // as NOP). Jumps go through jump() and static_once(). Returns the opcode's offset.
    size_t op(Op op);
    size_t op(Op op, uint32_t a);
    size_t op(Op op, uint32_t a, uint32_t b);

    uint16_t constant(Value v) { return chunk_add_constant(c_, std::move(v), line_); }
    uint16_t name(std::string_view n) { return chunk_intern_name(c_, n, line_); }

    // PUSH_CONST of a new constant.
    size_t push(Value v) { return op(Op::PUSH_CONST, constant(std::move(v))); }

    Label label();
    // Binds the label to the next instruction to be emitted.
    void bind(Label l);
    // JUMP, JUMP_IF_FALSE, JUMP_IF_TRUE, FOREACH_NEXT, FOR_ADD, TRY or JUMP_ABS to the label.
    size_t jump(Op op, Label l);
    size_t static_once(uint32_t flag, Label l);

    // Checks that every label that a jump uses has been bound.
    void finish() const;

private:
    size_t jump_site(JumpSite site, size_t at, Label l);
    void check_operands(Op op, size_t given) const;

    Chunk& c_;
    int32_t line_ = 1;
    std::vector<size_t> bound_;  // per label: offset, or kUnbound
    struct Pending {
        size_t label;
        JumpSite site;
    };
    std::vector<Pending> pending_;
};

}  // namespace zvb
