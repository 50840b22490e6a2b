// INPUT: the conversion of a line, and the instruction reading standard input into
// a global (main program) or a local (function).
#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

#include "engine/vm_instructions.h"
#include "platform/standard_input.h"
#include "vm_test_support.h"

namespace zvb::test {
namespace {

// Each line goes through input_line_value and is written by show as TYPE:text. The cases show that
// a line becomes INT64 when it reads whole as an integer in range, and FLOAT64 when it reads whole
// as a finite float. Otherwise it stays STRING, so "42 " with its trailing space and "1e999",
// which overflows, are kept as text.
TEST(Input, LinesBecomeIntegersFloatsOrText) {
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"42", "INT64:42"},
        {" 7", "INT64:7"},
        {"+8", "INT64:8"},
        {"-9223372036854775808", "INT64:-9223372036854775808"},
        {"3.5", "FLOAT64:3.5"},
        {"1e3", "FLOAT64:1000"},
        {"-2.25", "FLOAT64:-2.25"},
        {".5", "STRING:.5"},  // no digits at the start: the integer reading fails outright
        {"abc", "STRING:abc"},
        {"", "STRING:"},
        {"42 ", "STRING:42 "},
        {"7x", "STRING:7x"},
        {"99999999999999999999", "STRING:99999999999999999999"},  // out of range
        {"1e999", "STRING:1e999"},
        {"+-5", "STRING:+-5"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(input_line_value(c.line)), c.expected) << "'" << c.line << "'";
}

// Feeds `text` to standard input for the duration of the fixture's test.
struct StandardInput : ::testing::Test {
    // Holds a duplicate of the real standard input for TearDown to put back; -1 means feed never
    // ran, and descriptor 0 is then left alone.
    int saved = -1;
    void feed(const std::string& text) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        // Closing the write end before any read lets the last read see end of file instead of
        // blocking. The whole text must fit in the pipe's buffer, as nothing reads while write
        // runs.
        close(fds[1]);
        saved = dup(STDIN_FILENO);
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
    }
    void TearDown() override {
        if (saved >= 0) {
            dup2(saved, STDIN_FILENO);
            close(saved);
        }
    }
};

// The last line has no newline yet is still returned; after it the read returns false and empties
// line.
TEST_F(StandardInput, LinesDropTheirNewlineAndACarriageReturn) {
    feed("first\r\nsecond\nlast");
    std::string line;
    EXPECT_TRUE(stdin_read_line(line));
    EXPECT_EQ(line, "first");
    EXPECT_TRUE(stdin_read_line(line));
    EXPECT_EQ(line, "second");
    EXPECT_TRUE(stdin_read_line(line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(stdin_read_line(line));
    EXPECT_EQ(line, "");
}

TEST_F(StandardInput, InputStoresIntoAGlobalInTheMainProgramAndALocalInAFunction) {
    feed("12\r\n2.5\n");
    Program main;
    main.op(Op::INPUT, main.a.name("N")).load("N").println().end();
    Machine m;
    run(m, main);
    EXPECT_EQ(m.out, "12\n");
    EXPECT_EQ(show(m.vm.globals[m.vm.global_slots.at("N")]), "INT64:12");
    EXPECT_FALSE(m.vm.input_waiting);

    Program caller, fn;
    // Inside a function INPUT's operand is a local slot: 1 is B, so the second line, 2.5, lands on
    // the stack at the frame's base plus 1.
    fn.local("A").local("B").op(Op::INPUT, 1).end();
    run_as_function(m, caller, fn, {I(1)});
    const CallFrame& f = m.vm.frames.back();
    EXPECT_EQ(show(m.vm.stack[f.base + 1]), "FLOAT64:2.5");
    EXPECT_EQ(m.vm.global_slots.count("B"), 0u);
}

}  // namespace
}  // namespace zvb::test
