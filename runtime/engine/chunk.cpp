// Writing chunks with checked operand ranges, decoding jumps, and verifying a chunk
// before the machine first runs it.
#include "engine/chunk.h"

#include <stdexcept>

#include "engine/quicken.h"

namespace zvb {

namespace {

// Errors raised while writing a chunk carry the source line as a "Line N: " prefix; errors from
// chunk_verify use malformed instead and name the byte offset.
[[noreturn]] void compile_error(int32_t line, const std::string& what) {
    throw std::runtime_error("Line " + std::to_string(line) + ": " + what);
}

[[noreturn]] void malformed(size_t offset, const std::string& what) {
    throw std::runtime_error("Malformed chunk: " + what + " at offset " + std::to_string(offset));
}

// Operands are little-endian, low byte first: 0x1234 is stored as 0x34 then 0x12.
void put_u16_at(Chunk& c, size_t offset, uint32_t value) {
    c.code[offset] = static_cast<uint8_t>(value & 0xFF);
    c.code[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// Answers 0 for an offset past the line table, so an error can still be raised where no line was
// recorded.
int32_t line_at(const Chunk& c, size_t offset) { return offset < c.lines.size() ? c.lines[offset] : 0; }

// Distance stored for a jump whose operand sits at `operand_offset` and lands on
// `target`: counted from the end of the instruction, which is the operand's end.
int64_t relative_distance(size_t operand_offset, size_t target) {
    // For example, an operand at offset 10 and a target at 20 store 20 - 12 = 8, because the two
    // operand bytes end the instruction.
    return static_cast<int64_t>(target) - static_cast<int64_t>(operand_offset + 2);
}

}  // namespace

// Each kind has its own range: ABSOLUTE stores the offset itself, FORWARD (TRY) stores an unsigned
// distance that may not be negative, and RELATIVE stores a signed 16-bit distance. An out-of-range
// target raises a compile error and writes nothing.
void set_jump_target(Chunk& c, JumpSite site, size_t target) {
    int32_t line = line_at(c, site.operand_offset);
    switch (site.kind) {
        case JumpKind::ABSOLUTE:
            if (target > kMaxU16Operand)
                compile_error(line, "jump target " + std::to_string(target) + " lies beyond offset 65535");
            put_u16_at(c, site.operand_offset, static_cast<uint32_t>(target));
            return;
        case JumpKind::FORWARD: {
            int64_t d = relative_distance(site.operand_offset, target);
            if (d < 0 || d > kMaxU16Operand)
                compile_error(line, "protected block too long (" + std::to_string(d) + " bytes, limit 65535)");
            put_u16_at(c, site.operand_offset, static_cast<uint32_t>(d));
            return;
        }
        case JumpKind::RELATIVE: {
            int64_t d = relative_distance(site.operand_offset, target);
            if (d < kMinJumpDistance || d > kMaxJumpDistance)
                compile_error(line, "jump too far (" + std::to_string(d) + " bytes, limit -32768 to 32767)");
            // A negative distance is kept in two's complement, so -5 is stored as 0xFFFB and read
            // back by read_s16 as -5.
            put_u16_at(c, site.operand_offset, static_cast<uint32_t>(d) & 0xFFFF);
            return;
        }
    }
}

namespace {

// chunk_verify requires the last instruction to be one of these, so control never falls off the
// end of the code. An invalid opcode counts too, because the run loop stops on it anyway.
bool is_terminator(uint8_t op) {
    switch (static_cast<Op>(op)) {
        case Op::JUMP:
        case Op::JUMP_ABS:
        case Op::RETURN_NONE:
        case Op::RETURN:
        case Op::RETURN_LOCAL:
        case Op::THROW:
        case Op::STOP:
        case Op::END:
        case Op::END_ABORT: return true;
        default: return !opcode_is_valid(op);  // rejected by the run loop when reached
    }
}

}  // namespace

// Returns the offset of the opcode byte. lines gains one entry per code byte, which keeps the two
// tables the same length as chunk_verify demands.
size_t chunk_emit(Chunk& c, Op op, int32_t line) {
    c.code.push_back(static_cast<uint8_t>(op));
    c.lines.push_back(line);
    return c.code.size() - 1;
}

// Returns the offset of the low byte, which emit_jump and emit_static_once keep as the site to
// patch.
size_t chunk_emit_u16(Chunk& c, uint32_t value, int32_t line) {
    if (value > kMaxU16Operand)
        compile_error(line, "operand " + std::to_string(value) + " does not fit in 16 bits");
    size_t at = c.code.size();
    c.code.push_back(static_cast<uint8_t>(value & 0xFF));
    c.code.push_back(static_cast<uint8_t>(value >> 8));
    c.lines.push_back(line);
    c.lines.push_back(line);
    return at;
}

void chunk_emit_byte(Chunk& c, uint32_t value, int32_t line) {
    if (value > kMaxU8Operand) compile_error(line, "operand " + std::to_string(value) + " does not fit in 8 bits");
    c.code.push_back(static_cast<uint8_t>(value));
    c.lines.push_back(line);
}

JumpKind jump_kind(Op op) {
    if (op == Op::TRY) return JumpKind::FORWARD;
    if (op == Op::JUMP_ABS) return JumpKind::ABSOLUTE;
    return JumpKind::RELATIVE;
}

// The operand starts as 0 and stays a placeholder until patch_jump or set_jump_target writes the
// real distance.
JumpSite emit_jump(Chunk& c, Op op, int32_t line) {
    chunk_emit(c, op, line);
    return JumpSite{chunk_emit_u16(c, 0, line), jump_kind(op)};
}

// Layout: opcode, u16 flag index, u16 relative jump. The site is the second operand, at opcode
// offset + 3, so its distance counts from offset + 5, as decode_jump_target reads it.
JumpSite emit_static_once(Chunk& c, uint32_t f, int32_t line) {
    chunk_emit(c, Op::STATIC_ONCE, line);
    chunk_emit_u16(c, f, line);
    return JumpSite{chunk_emit_u16(c, 0, line), JumpKind::RELATIVE};
}

void patch_jump(Chunk& c, JumpSite site) { set_jump_target(c, site, c.code.size()); }

// The target lies behind, so the distance is negative: with the loop start at 4 and the opcode at
// 20, the operand is at 21 and the stored distance is 4 - 23 = -19.
void emit_back_jump(Chunk& c, Op op, size_t target, int32_t line) {
    JumpSite site = emit_jump(c, op, line);
    set_jump_target(c, site, target);
}

// The limit is tested before the push, so the returned index size - 1 always fits the u16 operand.
uint16_t chunk_add_constant(Chunk& c, Value v, int32_t line) {
    if (c.constants.size() >= kMaxChunkTableEntries)
        compile_error(line, "too many constants in one unit of code (limit 65536)");
    c.constants.push_back(std::move(v));
    return static_cast<uint16_t>(c.constants.size() - 1);
}

void compile_constant(Chunk& c, Value v, int32_t line) {
    uint16_t k = chunk_add_constant(c, std::move(v), line);
    chunk_emit(c, Op::PUSH_CONST, line);
    chunk_emit_u16(c, k, line);
}

// A linear search returns the existing index when the name is already present, so each name is
// stored once per chunk.
uint16_t chunk_intern_name(Chunk& c, std::string_view name, int32_t line) {
    for (size_t i = 0; i < c.slot_names.size(); ++i)
        if (c.slot_names[i] == name) return static_cast<uint16_t>(i);
    if (c.slot_names.size() >= kMaxChunkTableEntries)
        compile_error(line, "too many names in one unit of code (limit 65536)");
    c.slot_names.emplace_back(name);
    return static_cast<uint16_t>(c.slot_names.size() - 1);
}

// Mirrors the encodings written above: the relative forms count from the end of their 3-byte
// instruction, so a JUMP at 10 holding -4 lands on 9. STATIC_ONCE counts from its 5-byte end, and
// JUMP_ABS holds the target itself.
bool decode_jump_target(const Chunk& c, size_t offset, size_t& target) {
    const uint8_t* p = c.code.data() + offset;
    switch (static_cast<Op>(p[0])) {
        case Op::JUMP:
        case Op::JUMP_IF_FALSE:
        case Op::JUMP_IF_TRUE:
        case Op::FOREACH_NEXT:
        case Op::FOR_ADD:
            target = static_cast<size_t>(static_cast<int64_t>(offset) + 3 + read_s16(p + 1));
            return true;
        case Op::TRY: target = offset + 3 + read_u16(p + 1); return true;
        case Op::STATIC_ONCE:
            target = static_cast<size_t>(static_cast<int64_t>(offset) + 5 + read_s16(p + 3));
            return true;
        case Op::JUMP_ABS: target = read_u16(p + 1); return true;
        default: return false;
    }
}

// Runs at most once per chunk, because the verified flag short-circuits later calls. Jumps are
// checked in a second pass because a forward target's instruction start is only known after every
// instruction has been walked.
void chunk_verify(Chunk& c) {
    if (c.verified) return;
    const size_t n = c.code.size();
    if (c.lines.size() != n) malformed(0, "line table does not match the code");
    if (n == 0) malformed(0, "empty code");

    // Pass 1: instruction starts, completeness and operand indexes.
    std::vector<bool> starts(n, false);
    size_t last = 0;
    auto check_index = [&](size_t at, size_t index, size_t size, const char* what) {
        if (index >= size) malformed(at, std::string(what) + " " + std::to_string(index) + " out of range");
    };
    for (size_t at = 0; at < n;) {
        const uint8_t* p = c.code.data() + at;
        uint8_t op = p[0];
        size_t len = static_cast<size_t>(opcode_length(op));
        // Checked before any operand is read, so the reads of p + 1 and p + 3 below stay inside
        // the code.
        if (at + len > n) malformed(at, "instruction cut off");
        starts[at] = true;
        last = at;
        const size_t slots = c.slot_names.size(), consts = c.constants.size();
        switch (static_cast<Op>(op)) {
            case Op::PUSH_CONST:
            case Op::GET_FIELD:
            case Op::SET_FIELD:
            case Op::CALL:
            case Op::CALL_VALUE:
            case Op::CALL_METHOD: check_index(at, read_u16(p + 1), consts, "constant"); break;
            case Op::LOAD_LOCAL:
            case Op::STORE_LOCAL:
            case Op::RETURN_LOCAL:
            case Op::INPUT:
            case Op::LOAD_GLOBAL:
            case Op::STORE_GLOBAL:
            case Op::MARK_CONST: check_index(at, read_u16(p + 1), slots, "slot"); break;
            case Op::LOAD_STATIC:
            case Op::STORE_STATIC: check_index(at, read_u16(p + 1), c.statics.size(), "static"); break;
            case Op::STATIC_ONCE: check_index(at, read_u16(p + 1), c.static_once.size(), "static flag"); break;
            default:
                // These fused forms carry a slot index at p + 1 and a constant index at p + 3, so
                // both indexes are checked.
                if (opcode_layout(op) == OperandLayout::U16_U16_PAD2) {  // the fused slot-and-constant forms
                    check_index(at, read_u16(p + 1), slots, "slot");
                    check_index(at, read_u16(p + 3), consts, "constant");
                }
                break;
        }
        at += len;
    }
    // last is the start of the final instruction, so this tests its opcode and not a trailing
    // operand byte.
    if (!is_terminator(c.code[last])) malformed(last, "code may run past its end");

    // Pass 2: jump targets.
    for (size_t at = 0; at < n; at += static_cast<size_t>(opcode_length(c.code[at]))) {
        size_t target;
        if (decode_jump_target(c, at, target) && (target >= n || !starts[target]))
            malformed(at, "jump to " + std::to_string(static_cast<int64_t>(target)) + " outside the instructions");
    }

    // The caches only grow, to one entry per slot name and per constant, and they are sized before
    // chunk_quicken runs, so it only ever sees checked code.
    if (c.global_cache.size() < c.slot_names.size()) c.global_cache.resize(c.slot_names.size());
    if (c.call_cache.size() < c.constants.size()) c.call_cache.resize(c.constants.size());
    chunk_quicken(c);
    c.verified = true;
}

}  // namespace zvb
