// Output capture: captures nest, only the innermost sees output, ending one restores
// the sink it replaced (a host's sink or standard output), and ending or peeking with
// nothing open fails and changes nothing.
#include <gtest/gtest.h>

#include "console_test_support.h"

namespace zvb::test {
namespace {

void print_line(Machine& m, const char* text) {
    Program p;
    p.push(S(text)).println().end();
    run(m, p);
}

std::string text_of(const Value& v) { return std::string(value_text(v)); }

TEST(OutputCapture, NestedCapturesEachTakeTheirOwnTextAndTheHostSinkComesBack) {
    Machine m;  // the host's sink appends to m.out
    call(m.vm, "OUTPUT.CAPTURE_BEGIN");
    print_line(m, "x");
    call(m.vm, "OUTPUT.CAPTURE_BEGIN");
    print_line(m, "y");
    EXPECT_EQ(text_of(call(m.vm, "OUTPUT.CAPTURE_PEEK$")), "y\n");
    EXPECT_EQ(text_of(call(m.vm, "OUTPUT.CAPTURE_PEEK$")), "y\n");  // peeking ends nothing
    EXPECT_EQ(text_of(call(m.vm, "OUTPUT.CAPTURE_END$")), "y\n");
    print_line(m, "z");
    EXPECT_EQ(text_of(call(m.vm, "OUTPUT.CAPTURE_PEEK$")), "x\nz\n");  // the outer one never saw "y"
    EXPECT_EQ(text_of(call(m.vm, "OUTPUT.CAPTURE_END$")), "x\nz\n");
    EXPECT_EQ(m.out, "");
    EXPECT_TRUE(m.vm.capture_buffers.empty());
    EXPECT_TRUE(m.vm.saved_sinks.empty());

    print_line(m, "after");
    EXPECT_EQ(m.out, "after\n");
}

TEST(OutputCapture, WithoutASinkCapturedTextNeverReachesStandardOutput) {
    Terminal term;
    StreamSwap out(STDOUT_FILENO, term.slave);
    VM vm;
    call(vm, "OUTPUT.CAPTURE_BEGIN");
    output_write(vm, "hidden");
    EXPECT_EQ(text_of(call(vm, "OUTPUT.CAPTURE_END$")), "hidden");
    EXPECT_FALSE(vm.output_sink);  // standard output again
    output_write(vm, "shown");
    EXPECT_EQ(term.screen(), "shown");
}

TEST(OutputCapture, EndingOrPeekingWithNothingOpenFailsAndChangesNothing) {
    Machine m;
    EXPECT_EQ(error_of(m.vm, "OUTPUT.CAPTURE_END$"), "OUTPUT.CAPTURE_END$: no capture is active");
    EXPECT_EQ(error_of(m.vm, "OUTPUT.CAPTURE_PEEK$"), "OUTPUT.CAPTURE_PEEK$: no capture is active");
    print_line(m, "still the host's");
    EXPECT_EQ(m.out, "still the host's\n");

    // One END$ too many after a balanced pair fails the same way.
    call(m.vm, "OUTPUT.CAPTURE_BEGIN");
    call(m.vm, "OUTPUT.CAPTURE_END$");
    EXPECT_EQ(error_of(m.vm, "OUTPUT.CAPTURE_END$"), "OUTPUT.CAPTURE_END$: no capture is active");
    EXPECT_EQ(m.vm.capture_buffers.size(), m.vm.saved_sinks.size());
}

TEST(OutputCapture, CountsAreTestedBeforeTheBodyRuns) {
    Machine m;
    EXPECT_EQ(error_of(m.vm, "OUTPUT.CAPTURE_BEGIN", {I(1)}),
              "#23 OUTPUT.CAPTURE_BEGIN: expected at most 0 argument(s), got 1");
    EXPECT_TRUE(m.vm.capture_buffers.empty());
    EXPECT_EQ(error_of(m.vm, "OUTPUT.CAPTURE_END$", {S("")}),
              "#23 OUTPUT.CAPTURE_END$: expected at most 0 argument(s), got 1");
}

TEST(OutputCapture, EachMachineHasItsOwnCaptures) {
    Machine a, b;
    call(a.vm, "OUTPUT.CAPTURE_BEGIN");
    print_line(b, "b's own");
    print_line(a, "a's");
    EXPECT_EQ(b.out, "b's own\n");
    EXPECT_EQ(error_of(b.vm, "OUTPUT.CAPTURE_PEEK$"), "OUTPUT.CAPTURE_PEEK$: no capture is active");
    EXPECT_EQ(text_of(call(a.vm, "OUTPUT.CAPTURE_END$")), "a's\n");
}

}  // namespace
}  // namespace zvb::test
