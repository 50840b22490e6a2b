// The chunk listing, driven by the operand layouts of opcodes.def.
#include "engine/disassembler.h"

#include <algorithm>
#include <cstdio>

#include "engine/builtin_registry.h"
#include "engine/convert.h"

namespace zvb {

namespace {

// Shows a string constant in quotes so it can be told apart from a number with the same text; an
// index past the constant pool gives "<no constant>" instead of reading out of range.
std::string constant_text(const Chunk& c, size_t k) {
    if (k >= c.constants.size()) return "<no constant>";
    const Value& v = c.constants[k];
    if (v.type == ValueType::STRING) return "\"" + value_to_string(v) + "\"";
    return value_to_string(v);
}

// An operand past the chunk's slot-name table shows "<no name>" rather than indexing out of range.
std::string slot_text(const Chunk& c, size_t n) { return n < c.slot_names.size() ? c.slot_names[n] : "<no name>"; }

// Operands start this many columns after the opcode name's first character; a 10-character name
// gets 8 spaces, and a name this long or longer gets none.
constexpr size_t kNameWidth = 18;

// The operands of a complete instruction and what they refer to.
std::string operand_text(const Chunk& c, size_t offset) {
    // Reads operand bytes without bounds checks, so the caller must pass a complete instruction;
    // disassemble_instruction checks that before calling.
    const uint8_t* p = c.code.data() + offset;
    const uint8_t op = p[0];
    const Op o = static_cast<Op>(op);
    // The first 16-bit operand exists only in instructions of three or more bytes; shorter ones
    // leave it 0.
    const uint16_t a = opcode_length(op) >= 3 ? read_u16(p + 1) : 0;
    size_t target = 0;
    std::string out;
    switch (opcode_layout(op)) {
        case OperandLayout::NONE: break;
        case OperandLayout::U8:
            out += std::to_string(p[1]);
            if (o == Op::CAST) out += std::string(" ; ") + value_type_name(static_cast<ValueType>(p[1]));
            break;
        case OperandLayout::S16:
        case OperandLayout::U16:
            // A jump shows its raw operand and then "-> target". TRY's operand is shown unsigned
            // and other jumps' operands signed. JUMP_ABS shows only the arrow and target.
            if (decode_jump_target(c, offset, target)) {
                if (o != Op::JUMP_ABS) out += std::to_string(o == Op::TRY ? a : read_s16(p + 1)) + " ";
                out += "-> " + std::to_string(target);
                break;
            }
            out += std::to_string(a);
            switch (o) {
                case Op::PUSH_CONST:
                case Op::GET_FIELD:
                case Op::SET_FIELD: out += " ; " + constant_text(c, a); break;
                case Op::LOAD_LOCAL:
                case Op::STORE_LOCAL:
                case Op::LOAD_GLOBAL:
                case Op::STORE_GLOBAL:
                case Op::MARK_CONST:
                case Op::INPUT: out += " ; " + slot_text(c, a); break;
                default: break;
            }
            break;
        case OperandLayout::U16_U8:
            out += std::to_string(a) + " " + std::to_string(p[3]) + " ; ";
            // CALL_NATIVE's operand indexes the builtin table; every other U16_U8 opcode's operand
            // indexes the constant pool.
            out += o == Op::CALL_NATIVE ? native_name_by_index(a) : constant_text(c, a);
            break;
        case OperandLayout::U16_PAD1: out += std::to_string(a) + " ; " + slot_text(c, a); break;
        case OperandLayout::U16_S16:
            decode_jump_target(c, offset, target);
            out += std::to_string(a) + " " + std::to_string(read_s16(p + 3)) + " -> " + std::to_string(target);
            break;
        case OperandLayout::U16_U16_PAD2: {
            uint16_t k = read_u16(p + 3);
            out += std::to_string(a) + " " + std::to_string(k) + " ; " + slot_text(c, a) + ", " + constant_text(c, k);
            break;
        }
    }
    return out;
}

}  // namespace

size_t disassemble_instruction(const Chunk& c, size_t offset, std::string& out) {
    char head[32];
    const uint8_t* p = c.code.data() + offset;
    const uint8_t op = p[0];
    int32_t line = offset < c.lines.size() ? c.lines[offset] : 0;
    bool same_line = offset > 0 && offset - 1 < c.lines.size() && c.lines[offset - 1] == line;
    if (same_line)
        std::snprintf(head, sizeof head, "%04zu     |  ", offset);
    else
        std::snprintf(head, sizeof head, "%04zu  %4d  ", offset, line);
    out += head;

    const size_t len = static_cast<size_t>(opcode_length(op));
    // An unknown opcode still advances by opcode_length, so the listing goes on past it.
    if (!opcode_is_valid(op)) {
        out += "?? (opcode " + std::to_string(op) + ")";
        return offset + len;
    }
    const size_t name_at = out.size();
    out += opcode_name(op);
    // Returning the code size ends disassemble_chunk's loop after the cut-off line.
    if (offset + len > c.code.size()) {
        out += " <cut off>";
        return c.code.size();
    }
    std::string ops = operand_text(c, offset);
    if (!ops.empty()) {
        out.append(kNameWidth - std::min(kNameWidth, out.size() - name_at), ' ');
        out += ops;
    }
    return offset + len;
}

std::string disassemble_chunk(const Chunk& c, std::string_view title) {
    std::string out = "== ";
    out += title;
    out += " ==\n";
    for (size_t at = 0; at < c.code.size();) {
        at = disassemble_instruction(c, at, out);
        out += '\n';
    }
    return out;
}

}  // namespace zvb
