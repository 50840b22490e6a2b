// The run stream that chunk_verify writes: the compiled code's length and bytes,
// with fused instructions in place of the first byte of the patterns they stand for.
#include <gtest/gtest.h>

#include <vector>

#include "engine/quicken.h"
#include "vm_test_support.h"

namespace zvb::test {
namespace {

Chunk verified(std::vector<uint8_t> code, std::vector<std::string> slots, std::vector<Value> constants) {
    Chunk c;
    c.code = std::move(code);
    c.lines.assign(c.code.size(), 1);
    c.slot_names = std::move(slots);
    c.constants = std::move(constants);
    chunk_verify(c);
    return c;
}

uint8_t q(QuickOp op) { return static_cast<uint8_t>(op); }

TEST(Quickening, FusesPatternHeadsAndKeepsEveryOtherByte) {
    // DO WHILE A <= B ... A = A + 1 LOOP: the test compares two locals, the last
    // statement adds a constant to A, stores it back and jumps to the test.
    Chunk c = verified({1, 0, 0,               // 0  LOAD_LOCAL A
                        1, 1, 0,               // 3  LOAD_LOCAL B
                        17,                    // 6  LE
                        30, 13, 0,             // 7  JUMP_IF_FALSE -> 23
                        63, 0, 0, 0, 0, 62, 62,  // 10 ADD_LC A, 1
                        2, 0, 0,               // 17 STORE_LOCAL A
                        29, 233, 255,          // 20 JUMP -> 0
                        59},                   // 23 END
                       {"A", "B"}, {value_from_int64(1)});
    ASSERT_EQ(c.run_code.size(), c.code.size());
    for (size_t at = 0; at < c.code.size(); ++at) {
        // The compare at 6 is a pattern head of its own: a jump may land there.
        uint8_t expected = at == 0    ? q(QuickOp::TEST_LL_LE)
                           : at == 6  ? q(QuickOp::BRANCH_IF_LE)
                           : at == 10 ? q(QuickOp::STEP_BACK_L)
                                      : c.code[at];
        EXPECT_EQ(c.run_code[at], expected) << "offset " << at;
    }
}

// Every pattern of the list, compiled alone (all operands 0, jumps to the next
// instruction) and followed by END, is found at its start; its length is the sum of
// its instructions' lengths.
TEST(Quickening, EveryPatternOfTheListIsFoundInTheCodeItNames) {
    for (size_t i = 0; i < kQuickOpcodeCount; ++i) {
        const QuickOp fused = static_cast<QuickOp>(kFirstQuickOpcode + i);
        const QuickPattern& p = quick_pattern(fused);
        std::vector<uint8_t> code;
        for (size_t k = 0; k < p.count; ++k) {
            EXPECT_EQ(quick_offset(fused, k), code.size());
            code.push_back(static_cast<uint8_t>(p.ops[k]));
            code.resize(code.size() + static_cast<size_t>(op_length(p.ops[k]) - 1), 0);
        }
        EXPECT_EQ(quick_length(fused), code.size());
        code.push_back(static_cast<uint8_t>(Op::END));
        Chunk c = verified(code, {"A"}, {value_from_string("K")});
        EXPECT_EQ(c.run_code[0], q(fused)) << "pattern " << i;
    }
}

TEST(Quickening, LeavesPatternsWithOtherTargetsAlone) {
    // The step stores into another slot than it reads: an ADD_LC as compiled.
    Chunk c = verified({63, 0, 0, 0, 0, 62, 62, 2, 1, 0, 29, 243, 255, 59}, {"A", "B"}, {value_from_int64(1)});
    EXPECT_EQ(c.run_code, c.code);
}

TEST(Quickening, CompiledBytesWithAFusedNumberStayUnknown) {
    Chunk c = verified({static_cast<uint8_t>(QuickOp::TEST_LL_LE), 59}, {}, {});
    EXPECT_EQ(c.run_code[0], kQuickUnknown);
    EXPECT_EQ(c.code[0], q(QuickOp::TEST_LL_LE));
}

}  // namespace
}  // namespace zvb::test
