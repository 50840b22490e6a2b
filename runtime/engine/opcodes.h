// Opcode numbers, names and instruction lengths, generated from opcodes.def.
#pragma once

#include <algorithm>
#include <cstdint>

namespace zvb {

enum class Op : uint8_t {
#define ZVB_OPCODE(num, name, layout, effect) name = num,
#include "engine/opcodes.def"
#undef ZVB_OPCODE
};

// One past the highest opcode number.
constexpr int kOpcodeCount = 1 + std::max({
#define ZVB_OPCODE(num, name, layout, effect) num,
#include "engine/opcodes.def"
#undef ZVB_OPCODE
});

enum class OperandLayout : uint8_t { NONE, U8, U16, S16, U16_U8, U16_PAD1, U16_S16, U16_U16_PAD2 };

constexpr int operand_layout_length(OperandLayout l) {
    switch (l) {
        case OperandLayout::NONE: return 1;
        case OperandLayout::U8: return 2;
        case OperandLayout::U16:
        case OperandLayout::S16: return 3;
        case OperandLayout::U16_U8:
        case OperandLayout::U16_PAD1: return 4;
        case OperandLayout::U16_S16: return 5;
        case OperandLayout::U16_U16_PAD2: return 7;
    }
    return 1;
}

// The length in bytes of an instruction of the list, for tables built at compile time.
constexpr int op_length(Op op) {
    switch (op) {
#define ZVB_OPCODE(num, name, layout, effect) \
    case Op::name: return operand_layout_length(OperandLayout::layout);
#include "engine/opcodes.def"
#undef ZVB_OPCODE
    }
    return 1;
}

// Whether the number names an instruction the machine runs.
bool opcode_is_valid(uint8_t op);
// The instruction's name ("ADD"), or "?" for an unassigned number.
const char* opcode_name(uint8_t op);
OperandLayout opcode_layout(uint8_t op);
// The instruction's length in bytes as the decoders step: 51 and 52 count three
// bytes, every other unassigned number one.
int opcode_length(uint8_t op);
const char* opcode_stack_effect(uint8_t op);

}  // namespace zvb
