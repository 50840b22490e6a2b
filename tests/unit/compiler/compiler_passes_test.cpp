// The finishing passes on hand-assembled chunks: peephole fusion with its jump-target
// and length rules, and native-call interning.
#include <vector>

#include "engine/assembler.h"
#include "unit/compiler/compiler_test_support.h"

namespace zvb::test {
namespace {

using Bytes = std::vector<uint8_t>;
// Filler byte a fusion leaves behind: the fused instruction is shorter than the sequence it
// replaces, so the spare bytes become NOPs and every later offset and jump target stays where it
// was.
constexpr uint8_t kNop = static_cast<uint8_t>(Op::NOP);

// Builds an empty chunk whose slot names come from the list, in order, so that LOAD_LOCAL operands
// in these tests have names to refer to.
Chunk with_locals(std::initializer_list<const char*> names) {
    Chunk c;
    for (const char* n : names) chunk_intern_name(c, n, 1);
    return c;
}

TEST(PeepholeFuse, LocalWithConstantBecomesOneInstruction) {
    Chunk c = with_locals({"A", "B", "C"});
    Assembler a(c);
    // Five constants, so that PUSH_CONST can name index 4 and the fused operand shows it as the
    // little-endian pair 4, 0.
    for (int k = 0; k < 5; ++k) a.constant(value_from_int64(k));
    a.op(Op::LOAD_LOCAL, 2);
    a.op(Op::PUSH_CONST, 4);
    a.op(Op::ADD);
    a.op(Op::RETURN);
    peephole_fuse(c);
    // LOAD_LOCAL (3 bytes) + PUSH_CONST (3) + ADD (1) = 7 bytes become one 5-byte instruction
    // (opcode, u16 slot, u16 constant) plus two NOPs, so the 8-byte total with RETURN is
    // unchanged.
    EXPECT_EQ(Bytes(c.code.begin(), c.code.begin() + 7), (Bytes{63, 2, 0, 4, 0, kNop, kNop}));
    EXPECT_EQ(c.code.size(), 8u);
}

TEST(PeepholeFuse, EveryFusableOperator) {
    const std::pair<Op, Op> pairs[] = {{Op::ADD, Op::ADD_LC}, {Op::SUB, Op::SUB_LC}, {Op::MUL, Op::MUL_LC},
                                       {Op::LT, Op::LT_LC},   {Op::GT, Op::GT_LC},   {Op::LE, Op::LE_LC},
                                       {Op::GE, Op::GE_LC},   {Op::EQ, Op::EQ_LC},   {Op::NE, Op::NE_LC}};
    for (auto [plain, fused] : pairs) {
        Chunk c = with_locals({"A"});
        Assembler a(c);
        a.op(Op::LOAD_LOCAL, 0);
        a.push(value_from_int64(1));
        a.op(plain);
        a.op(Op::RETURN);
        peephole_fuse(c);
        // Streams the plain opcode's name so a failure shows which pair did not fuse.
        EXPECT_EQ(c.code[0], static_cast<uint8_t>(fused)) << opcode_name(static_cast<uint8_t>(plain));
    }
    // DIV and a second local stay as they are.
    Chunk c = with_locals({"A", "B"});
    Assembler a(c);
    a.op(Op::LOAD_LOCAL, 0);
    a.push(value_from_int64(2));
    a.op(Op::DIV);
    a.op(Op::LOAD_LOCAL, 0);
    a.op(Op::LOAD_LOCAL, 1);
    a.op(Op::ADD);
    a.op(Op::RETURN);
    // A byte-for-byte copy, to prove the pass changed nothing.
    const Bytes before = c.code;
    peephole_fuse(c);
    EXPECT_EQ(c.code, before);
}

TEST(PeepholeFuse, ReturnOfALocal) {
    Chunk c = with_locals({"A"});
    Assembler a(c);
    a.op(Op::LOAD_LOCAL, 0);
    a.op(Op::RETURN);
    a.op(Op::LOAD_LOCAL, 0);
    a.op(Op::RETURN);
    peephole_fuse(c);
    // Each LOAD_LOCAL + RETURN pair (4 bytes) fuses on its own into an opcode, its slot and one
    // NOP.
    EXPECT_EQ(c.code, (Bytes{72, 0, 0, kNop, 72, 0, 0, kNop}));
}

TEST(PeepholeFuse, AJumpIntoTheSequenceKeepsItApart) {
    Chunk c = with_locals({"A"});
    Assembler a(c);
    auto mid = a.label(), ret = a.label();
    // Lands on the PUSH between LOAD_LOCAL and ADD; fusing would swallow that target.
    a.jump(Op::JUMP, mid);
    a.op(Op::LOAD_LOCAL, 0);
    a.bind(mid);
    a.push(value_from_int64(1));
    a.op(Op::ADD);
    // Lands on the RETURN after the second LOAD_LOCAL, which blocks the load-and-return fusion as
    // well.
    a.jump(Op::JUMP, ret);
    a.op(Op::LOAD_LOCAL, 0);
    a.bind(ret);
    a.op(Op::RETURN);
    a.finish();
    const Bytes before = c.code;
    peephole_fuse(c);
    EXPECT_EQ(c.code, before);
}

// The jump targets the sequence's first byte, which is still the start of the fused instruction,
// so fusion may go ahead.
TEST(PeepholeFuse, AJumpToTheFirstByteStillFuses) {
    Chunk c = with_locals({"A"});
    Assembler a(c);
    auto top = a.label();
    a.bind(top);
    a.op(Op::LOAD_LOCAL, 0);
    a.push(value_from_int64(1));
    a.op(Op::LT);
    a.jump(Op::JUMP_IF_TRUE, top);
    a.op(Op::RETURN_NONE);
    peephole_fuse(c);
    EXPECT_EQ(c.code[0], static_cast<uint8_t>(Op::LT_LC));
}

TEST(PeepholeFuse, ShortChunksAreLeftAlone) {
    Chunk c = with_locals({"A"});
    Assembler a(c);
    a.op(Op::LOAD_LOCAL, 0);
    a.op(Op::RETURN);
    a.op(Op::NOP);
    a.op(Op::NOP);  // six bytes
    // The LOAD_LOCAL + RETURN here fuses in ReturnOfALocal but stays apart in this six-byte chunk.
    peephole_fuse(c);
    EXPECT_EQ(c.code[0], static_cast<uint8_t>(Op::LOAD_LOCAL));
}

TEST(InternNativeCalls, RegisteredNamesBecomeIndexedCalls) {
    // Registers the name and gives back the index the rewritten call must carry.
    const int32_t index = native_index_intern("ZVB_TEST_INTERNED");
    Chunk c;
    Assembler a(c);
    // Of the four calls, only this one (a CALL whose constant is a registered string) qualifies;
    // the unregistered name, the non-string constant and the CALL_METHOD must stay as they are.
    a.op(Op::CALL, a.constant(value_from_string("ZVB_TEST_INTERNED")), 3);
    a.op(Op::CALL, a.constant(value_from_string("ZVB_TEST_NEVER_REGISTERED")), 1);
    a.op(Op::CALL, a.constant(value_from_int64(7)), 0);
    a.op(Op::CALL_METHOD, a.constant(value_from_string("ZVB_TEST_INTERNED")), 0);
    a.op(Op::END);
    const Bytes before = c.code;
    intern_native_calls(c);
    // The call becomes opcode 34 with the native index as a little-endian u16 in place of the
    // constant index; the argument count 3 is kept.
    EXPECT_EQ(Bytes(c.code.begin(), c.code.begin() + 4),
              (Bytes{34, static_cast<uint8_t>(index & 0xFF), static_cast<uint8_t>(index >> 8), 3}));
    EXPECT_EQ(Bytes(c.code.begin() + 4, c.code.end()), Bytes(before.begin() + 4, before.end()));
}

TEST(InternNativeCalls, ACompiledProgramCallsBuiltinsByIndex) {
    native_index_intern("ZVB_TEST_BUILTIN");
    CompiledProgram p = compile_text("X = ZVB_TEST_BUILTIN(1) + USER_FN(2)");
    // USER_FN is not registered, so it stays a plain CALL, while show_native exposes the indexed
    // builtin.
    EXPECT_EQ(listing(p.main, true),
              "PUSH_CONST 1; CALL_NATIVE ZVB_TEST_BUILTIN/1; PUSH_CONST 2; CALL USER_FN/1; ADD; STORE_GLOBAL X; END");
    // Also where a function has a variable of the builtin's name.
    p = compile_text("SUB S(ZVB_TEST_BUILTIN)\nZVB_TEST_BUILTIN 1\nEND SUB");
    // The statement form discards the call's result with POP.
    EXPECT_EQ(function_listing(p, "S", true), "PUSH_CONST 1; CALL_NATIVE ZVB_TEST_BUILTIN/1; POP; RETURN_NONE");
}

}  // namespace
}  // namespace zvb::test
