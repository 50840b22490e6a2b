// The passes that finish compiled code: label resolution at the end of each body,
// peephole fusion of a local combined with a constant, and the binding of builtin
// calls to their native index. The two rewriting passes change bytes in place and
// never an instruction's offset or length, so every jump stays valid.
#include <stdexcept>
#include <vector>

#include "engine/builtin_registry.h"
#include "frontend/builtin_names.h"
#include "frontend/compiler.h"

namespace zvb {

// ---- Labels.

// Each GOTO jumps to its label; one whose label is missing fails with its line. When
// the GOTO stands inside a SWITCH or TRY body that the label lies outside of, it goes
// through a short sequence appended to the body (after its final instruction, so
// reached only by the jump) that first drops the SWITCH subjects and TRY handlers it
// leaves, and stands in a NONE for every SWITCH subject it enters, so the stack stays
// balanced.
void Compiler::resolve_labels() {
    Chunk& c = chunk();
    for (const LabelFixup& f : body.fixups) {
        auto it = body.labels.find(f.label);
        if (it == body.labels.end()) {
            std::string why = "Line " + std::to_string(f.line) + ": Undefined label: " + f.label;
            if (is_routine_name(f.label)) why += " (a SUB or FUNCTION is called by its name, never a GOTO's target)";
            throw std::runtime_error(why);
        }
        const LabelSite& target = it->second;
        size_t common = 0;
        while (common < f.open.size() && common < target.open.size() && f.open[common] == target.open[common])
            ++common;
        const JumpSite site{f.operand_offset, JumpKind::ABSOLUTE};
        if (common == f.open.size() && common == target.open.size()) {
            set_jump_target(c, site, target.offset);
            continue;
        }
        set_jump_target(c, site, c.code.size());
        for (size_t i = f.open.size(); i > common; --i)
            chunk_emit(c, f.open[i - 1].kind == OpenConstructKind::SWITCH_SUBJECT ? Op::POP : Op::END_TRY, f.line);
        for (size_t i = common; i < target.open.size(); ++i)
            if (target.open[i].kind == OpenConstructKind::SWITCH_SUBJECT) compile_constant(c, Value(), f.line);
        JumpSite to_label = emit_jump(c, Op::JUMP_ABS, f.line);
        set_jump_target(c, to_label, target.offset);
    }
    body.fixups.clear();
    body.labels.clear();
}

// ---- Peephole fusion.

namespace {

// Chunks shorter than one fused instruction are left alone.
constexpr size_t kFusedLength = 7;
constexpr size_t kReturnLocalLength = 4;

bool fused_opcode(uint8_t op, uint8_t& fused) {
    switch (static_cast<Op>(op)) {
        case Op::ADD: fused = static_cast<uint8_t>(Op::ADD_LC); return true;
        case Op::SUB: fused = static_cast<uint8_t>(Op::SUB_LC); return true;
        case Op::MUL: fused = static_cast<uint8_t>(Op::MUL_LC); return true;
        case Op::LT: fused = static_cast<uint8_t>(Op::LT_LC); return true;
        case Op::GT: fused = static_cast<uint8_t>(Op::GT_LC); return true;
        case Op::LE: fused = static_cast<uint8_t>(Op::LE_LC); return true;
        case Op::GE: fused = static_cast<uint8_t>(Op::GE_LC); return true;
        case Op::EQ: fused = static_cast<uint8_t>(Op::EQ_LC); return true;
        case Op::NE: fused = static_cast<uint8_t>(Op::NE_LC); return true;
        default: return false;
    }
}

}  // namespace

// LOAD_LOCAL s; PUSH_CONST k; <arith or compare> becomes one fused instruction, and
// LOAD_LOCAL s; RETURN becomes RETURN_LOCAL s, unless a jump lands inside the
// sequence (its first byte may be a target).
void peephole_fuse(Chunk& chunk) {
    std::vector<uint8_t>& code = chunk.code;
    const size_t n = code.size();
    if (n < kFusedLength) return;

    std::vector<bool> starts(n, false), targets(n, false);
    for (size_t p = 0; p < n; p += static_cast<size_t>(opcode_length(code[p]))) {
        starts[p] = true;
        if (p + static_cast<size_t>(opcode_length(code[p])) > n) break;
        size_t target;
        if (decode_jump_target(chunk, p, target) && target < n) targets[target] = true;
    }
    auto no_target_in = [&](size_t from, size_t to) {
        for (size_t q = from; q <= to; ++q)
            if (targets[q]) return false;
        return true;
    };

    const uint8_t nop = static_cast<uint8_t>(Op::NOP);
    for (size_t p = 0; p < n;) {
        if (code[p] != static_cast<uint8_t>(Op::LOAD_LOCAL)) {
            p += static_cast<size_t>(opcode_length(code[p]));
            continue;
        }
        uint8_t fused;
        if (p + kFusedLength <= n && code[p + 3] == static_cast<uint8_t>(Op::PUSH_CONST) && starts[p + 3] &&
            starts[p + 6] && no_target_in(p + 1, p + 6) && fused_opcode(code[p + 6], fused)) {
            const uint8_t slot_lo = code[p + 1], slot_hi = code[p + 2];
            const uint8_t k_lo = code[p + 4], k_hi = code[p + 5];
            code[p] = fused;
            code[p + 1] = slot_lo;
            code[p + 2] = slot_hi;
            code[p + 3] = k_lo;
            code[p + 4] = k_hi;
            code[p + 5] = nop;
            code[p + 6] = nop;
            p += kFusedLength;
            continue;
        }
        if (p + kReturnLocalLength <= n && code[p + 3] == static_cast<uint8_t>(Op::RETURN) && starts[p + 3]) {
            if (no_target_in(p + 1, p + 3)) {
                code[p] = static_cast<uint8_t>(Op::RETURN_LOCAL);
                code[p + 3] = nop;
                p += kReturnLocalLength;
            } else {
                p += 3;
            }
            continue;
        }
        p += 3;
    }
}

// ---- Native-call interning.

int32_t bound_native_index(std::string_view name) {
    const int32_t index = native_index_by_name(name);
    return index <= static_cast<int32_t>(kMaxU16Operand) ? index : -1;
}

// CALL of a name that some machine of the process registered as a builtin becomes
// CALL_NATIVE with the name's process-wide index; the argument count stays.
void intern_native_calls(Chunk& chunk) {
    std::vector<uint8_t>& code = chunk.code;
    for (size_t p = 0; p < code.size(); p += static_cast<size_t>(opcode_length(code[p]))) {
        if (code[p] != static_cast<uint8_t>(Op::CALL) || p + 3 >= code.size()) continue;
        const uint16_t k = read_u16(&code[p + 1]);
        if (k >= chunk.constants.size() || chunk.constants[k].type != ValueType::STRING) continue;
        const int32_t index = bound_native_index(value_text(chunk.constants[k]));
        if (index < 0) continue;
        code[p] = static_cast<uint8_t>(Op::CALL_NATIVE);
        code[p + 1] = static_cast<uint8_t>(index & 0xFF);
        code[p + 2] = static_cast<uint8_t>(index >> 8);
    }
}

}  // namespace zvb
