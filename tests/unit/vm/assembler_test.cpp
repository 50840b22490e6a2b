// The bytecode encoding, the checked chunk writers, chunk verification and the
// disassembler.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/disassembler.h"
#include "vm_test_support.h"

namespace zvb::test {
namespace {

// Converts each int to one byte so that expected code can be written as a short list of decimals.
std::vector<uint8_t> bytes(std::initializer_list<int> b) {
    std::vector<uint8_t> out;
    for (int x : b) out.push_back(static_cast<uint8_t>(x));
    return out;
}

// Expects a compile error whose text begins with "Line <line>: " and contains `what`.
template <class F>
void expect_compile_error(F&& f, int32_t line, const std::string& what) {
    // The test fails if `f` returns; only a `std::runtime_error` counts as the expected compile
    // error.
    try {
        f();
        ADD_FAILURE() << "no error for " << what;
    } catch (const std::runtime_error& e) {
        std::string text = e.what();
        // `rfind(prefix, 0)` can only match at position 0, so this checks that the text starts
        // with the line prefix.
        EXPECT_EQ(text.rfind("Line " + std::to_string(line) + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(what), std::string::npos) << text;
    }
}

TEST(Encoding, InstructionBytesAreLittleEndianWithNopPadding) {
    Chunk c;
    Assembler a(c);
    a.op(Op::ADD_LC, 2, 5);
    a.op(Op::RETURN_LOCAL, 0);
    a.op(Op::CALL, 258, 3);
    // ADD_LC puts both 16-bit operands low byte first (2 → 2,0). NOP bytes (62) pad the code
    // before RETURN_LOCAL at 7 and before CALL at 11. CALL stores 258 as 2,1 and then 3 as a
    // single byte.
    EXPECT_EQ(c.code, bytes({63, 2, 0, 5, 0, 62, 62, 72, 0, 0, 62, 33, 2, 1, 3}));
    // There is one line entry per code byte, and the padding bytes get entries too.
    EXPECT_EQ(c.lines.size(), c.code.size());
}

TEST(Encoding, BackwardJumpStoresItsDistanceFromTheInstructionEnd) {
    Chunk c;
    while (c.code.size() < 19) chunk_emit(c, Op::NOP, 1);
    emit_back_jump(c, Op::JUMP, 4, 1);  // operand at offset 20
    // The jump sits at 19 and ends at 22. To reach 4 it stores 4 − 22 = −18, which is 0xFFEE and
    // is written as 238,255.
    EXPECT_EQ(c.code[20], 238);
    EXPECT_EQ(c.code[21], 255);
    size_t target;
    ASSERT_TRUE(decode_jump_target(c, 19, target));
    EXPECT_EQ(target, 4u);
}

TEST(Encoding, ForwardJumpsPatchToTheNextInstruction) {
    Chunk c;
    JumpSite j = emit_jump(c, Op::JUMP_IF_FALSE, 1);
    JumpSite t = emit_jump(c, Op::TRY, 1);
    JumpSite s = emit_static_once(c, 0, 1);
    chunk_emit(c, Op::NOP, 1);
    // `patch_jump` aims each site at the current end of code, which is 12 here. The two jumps take
    // three bytes each (0 and 3), the static-once site takes five (6–10), and the NOP takes 11.
    patch_jump(c, j);
    patch_jump(c, t);
    patch_jump(c, s);
    size_t target;
    for (size_t at : {0u, 3u, 6u}) {
        ASSERT_TRUE(decode_jump_target(c, at, target));
        EXPECT_EQ(target, 12u) << at;
    }
}

TEST(Encoding, OperandsThatDoNotFitAreCompileErrors) {
    expect_compile_error([] { Chunk c; chunk_emit_u16(c, 65536, 7); }, 7, "does not fit in 16 bits");
    expect_compile_error([] { Chunk c; Assembler(c).line(3).op(Op::CAST, 256); }, 3, "does not fit in 8 bits");
    expect_compile_error([] { Chunk c; Assembler(c).line(4).op(Op::MAKE_ARRAY, 70000); }, 4, "16 bits");
    expect_compile_error(
        [] {
            Chunk c;
            // The constant table is already at its limit, so only the next addition fails.
            c.constants.resize(kMaxChunkTableEntries);
            chunk_add_constant(c, value_from_int64(1), 9);
        },
        9, "too many constants");
    expect_compile_error(
        [] {
            Chunk c;
            for (size_t i = 0; i < kMaxChunkTableEntries; ++i) c.slot_names.push_back("N" + std::to_string(i));
            // An existing name still resolves when the table is full (index 65535 is the last of
            // 65536). Only a new name overflows.
            EXPECT_EQ(chunk_intern_name(c, "N65535", 2), 65535);  // known names still resolve
            chunk_intern_name(c, "NEW", 2);
        },
        2, "too many names");
}

TEST(Encoding, JumpsBeyondTheirReachAreCompileErrors) {
    // Appending `distance` NOP bytes, with matching line entries, before patching makes the jump's
    // offset exactly `distance`.
    auto far_forward = [](Op op, size_t distance) {
        Chunk c;
        JumpSite j = emit_jump(c, op, 5);
        c.code.resize(c.code.size() + distance, static_cast<uint8_t>(Op::NOP));
        c.lines.resize(c.code.size(), 5);
        patch_jump(c, j);
    };
    // JUMP's signed 16-bit offset stops at 32767, and TRY's unsigned one stops at 65535. JUMP_ABS
    // stores an absolute target, so any target past offset 65535 fails.
    EXPECT_NO_THROW(far_forward(Op::JUMP, 32767));
    expect_compile_error([&] { far_forward(Op::JUMP, 32768); }, 5, "jump too far");
    EXPECT_NO_THROW(far_forward(Op::TRY, 65535));
    expect_compile_error([&] { far_forward(Op::TRY, 65536); }, 5, "limit 65535");
    expect_compile_error([&] { far_forward(Op::JUMP_ABS, 65536); }, 5, "beyond offset 65535");
    expect_compile_error(
        [] {
            Chunk c;
            // A jump from the end of 40000 bytes back to 0 needs an offset below −32768.
            c.code.resize(40000, static_cast<uint8_t>(Op::NOP));
            c.lines.resize(40000, 6);
            emit_back_jump(c, Op::JUMP, 0, 6);
        },
        6, "jump too far");
}

TEST(Assembler, LabelsAndOperandCountsAreChecked) {
    Chunk c;
    Assembler a(c);
    auto l = a.label();
    a.jump(Op::JUMP, l);
    // `finish` throws while any jump still refers to a label that was never bound.
    EXPECT_THROW(a.finish(), std::runtime_error);  // never placed
    a.bind(l);
    a.op(Op::END);
    EXPECT_NO_THROW(a.finish());
    // Operand counts are checked per opcode, jumps must go through `jump`, and `jump` accepts only
    // jump opcodes.
    EXPECT_THROW(a.op(Op::ADD, 1), std::runtime_error);
    EXPECT_THROW(a.op(Op::JUMP, 1), std::runtime_error);  // jumps take labels
    EXPECT_THROW(a.jump(Op::ADD, l), std::runtime_error);
}

TEST(Verification, RejectsChunksTheMachineCouldRunOffOrIndexOutside) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        size_t constants, names;
    };
    // In the jump cases, code {29,254,255} ends at 3 and stores −2, giving 1, which is inside its
    // own operand. {29,5,0} gives 3 + 5 = 8, which is past the four bytes.
    const Case cases[] = {
        {"empty code", {}, 0, 0},
        {"instruction cut off", {0, 0}, 1, 0},
        {"code may run past its end", {62}, 0, 0},
        {"constant 1 out of range", {0, 1, 0, 59}, 1, 0},
        {"slot 0 out of range", {3, 0, 0, 59}, 0, 0},
        {"jump to 1 outside", {29, 254, 255, 59}, 0, 0},   // lands inside its own operand
        {"jump to 8 outside", {29, 5, 0, 59}, 0, 0},       // past the end
        {"static flag 0 out of range", {75, 0, 0, 0, 0, 59}, 0, 0},
    };
    for (const Case& k : cases) {
        Chunk c;
        c.code = k.code;
        // Lines match the code length, so each case fails only for its own fault.
        c.lines.assign(c.code.size(), 1);
        c.constants.resize(k.constants);
        for (size_t i = 0; i < k.names; ++i) c.slot_names.push_back("X");
        try {
            chunk_verify(c);
            ADD_FAILURE() << k.what;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(k.what), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("Malformed chunk: ", 0), 0u);
        }
    }
    Chunk mismatched;
    mismatched.code = {59};
    EXPECT_THROW(chunk_verify(mismatched), std::runtime_error);  // no line entries
}

// An opcode byte with no table entry still passes verification and the chunk is marked verified.
TEST(Verification, UnknownOpcodesAreLeftForTheRunLoop) {
    Chunk c;
    c.code = {51, 0, 0, 59, 200};
    c.lines.assign(c.code.size(), 1);
    EXPECT_NO_THROW(chunk_verify(c));
    EXPECT_TRUE(c.verified);
}

TEST(Disassembler, ListsOperandsWithWhatTheyName) {
    Program p;
    p.local("I");
    p.line(1).push(S("hi")).store("MSG");
    auto done = p.a.label();
    p.line(2).op(Op::LT_LC, 0, p.a.constant(I(10)));
    p.a.jump(Op::JUMP_IF_FALSE, done);
    p.op(Op::CAST, 5);
    p.a.bind(done);
    p.line(0).end();
    // The line column prints `|` when the line number repeats. The padding at 11–12 is not listed.
    // The jump ends at 16, so operand 2 lands at 18.
    EXPECT_EQ(disassemble_chunk(p.chunk, "main"),
              "== main ==\n"
              "0000     1  PUSH_CONST        0 ; \"hi\"\n"
              "0003     |  STORE_GLOBAL      1 ; MSG\n"
              "0006     2  LT_LC             0 1 ; I, 10\n"
              "0013     |  JUMP_IF_FALSE     2 -> 18\n"
              "0016     |  CAST              5 ; INT64\n"
              "0018     0  END\n");
    Chunk bad;
    bad.code = {static_cast<uint8_t>(kOpcodeCount), 0};
    bad.lines = {1, 1};
    std::string out;
    EXPECT_EQ(disassemble_instruction(bad, 0, out), 1u);
    EXPECT_EQ(out, "0000     1  ?? (opcode " + std::to_string(kOpcodeCount) + ")");
}

}  // namespace
}  // namespace zvb::test
