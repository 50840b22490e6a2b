// The error type and the printed report.
#include <gtest/gtest.h>

#include "engine/error.h"

namespace zvb {
namespace {

// error_colour_enabled is global. TearDown sets it back to true so a test that turns colour off
// does not carry that into later tests.
class ErrorReport : public ::testing::Test {
protected:
    void TearDown() override { error_colour_enabled = true; }
};

// The " at line N" suffix appears only for a positive line; 0 and -4 leave it out. With colour on,
// only the "Error #N:" prefix is wrapped in the red and reset escape codes.
TEST_F(ErrorReport, Texts) {
    struct Case {
        bool colour;
        int32_t code;
        const char* message;
        int32_t line;
        const char* expected;
    } cases[] = {
        {false, 99, "boom", 12, "Error #99: boom at line 12\n"},
        {false, 12, "Division by zero", 0, "Error #12: Division by zero\n"},
        {false, 13, "x", -4, "Error #13: x\n"},
        {true, 99, "boom", 12, "\x1b[91mError #99:\x1b[0m boom at line 12\n"},
        {true, 22, "Undefined function: F", 0, "\x1b[91mError #22:\x1b[0m Undefined function: F\n"},
    };
    for (const auto& c : cases) {
        error_colour_enabled = c.colour;
        EXPECT_EQ(format_error_report(c.code, c.message, c.line), c.expected);
    }
}

// report_error writes the same text to standard error; colour is off so the captured text is
// plain.
TEST_F(ErrorReport, GoesToStandardError) {
    error_colour_enabled = false;
    testing::internal::CaptureStderr();
    report_error(41, "Stack underflow", 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error #41: Stack underflow at line 3\n");
}

// what() returns the message alone, without code or line, and a copy keeps all three. The catch by
// std::runtime_error shows zvError derives from it.
TEST(ZvError, CarriesCodeAndLineButWhatIsTheMessageAlone) {
    zvError e(12, "Division by zero", 7);
    zvError copy = e;
    EXPECT_STREQ(copy.what(), "Division by zero");
    EXPECT_EQ(copy.code, 12);
    EXPECT_EQ(copy.line, 7);
    try {
        throw e;
    } catch (const std::runtime_error& r) {  // caught as a plain runtime error too
        EXPECT_STREQ(r.what(), "Division by zero");
    }
}

}  // namespace
}  // namespace zvb
