// Opcode tables generated from opcodes.def.
#include "engine/opcodes.h"

namespace zvb {
namespace {

struct OpInfo {
    const char* name = nullptr;
    OperandLayout layout = OperandLayout::NONE;
    const char* effect = "";
};

struct OpTable {
    // Indexed by the uint8_t opcode itself, so every byte has a row.
    OpInfo rows[256];
    // Unlisted numbers keep the default row: a null name, which opcode_is_valid and opcode_name
    // test, layout NONE and an empty effect.
    constexpr OpTable() : rows() {
#define ZVB_OPCODE(num, nm, lay, eff) rows[num] = OpInfo{#nm, OperandLayout::lay, eff};
#include "engine/opcodes.def"
#undef ZVB_OPCODE
    }
};

constexpr OpTable kTable;

}  // namespace

bool opcode_is_valid(uint8_t op) { return kTable.rows[op].name != nullptr; }

const char* opcode_name(uint8_t op) { return kTable.rows[op].name ? kTable.rows[op].name : "?"; }

OperandLayout opcode_layout(uint8_t op) { return kTable.rows[op].layout; }

int opcode_length(uint8_t op) {
    // These two step three bytes whatever their row holds; any other number takes its layout's
    // length.
    if (op == 51 || op == 52) return 3;
    return operand_layout_length(kTable.rows[op].layout);
}

const char* opcode_stack_effect(uint8_t op) { return kTable.rows[op].effect; }

}  // namespace zvb
