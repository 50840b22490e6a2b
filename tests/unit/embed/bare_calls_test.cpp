// Text a host hands a loaded program (a run, an expression, the debugger's evaluation,
// EXECUTE in the program, a hot reload) reads a bare name of the program's FUNCTION
// without parameters as its call, as the program's own code does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/zvb_embed.h"

namespace zvb::test {
namespace {

const char* const kProgram =
    "FUNCTION FIVE()\n"
    "  RETURN 5\n"
    "END FUNCTION\n"
    "FUNCTION TWICE(X)\n"
    "  RETURN X * 2\n"
    "END FUNCTION\n"
    "SUB PAUSED()\n"
    "  DIM HERE = 1\n"  // line 8: the breakpoint
    "END SUB\n";

// What the text prints, or the last error when it fails.
std::string run(EmbedHandle* h, const std::string& text) {
    char* out = zvb_embed_eval(h, text.c_str());
    if (!out) return std::string("error: ") + zvb_embed_last_error(h);
    std::string printed(out);
    zvb_embed_free(out);
    return printed;
}

// The text of the expression's value, through the evaluation a host makes.
std::string value_of(EmbedHandle* h, const char* expr) {
    const int64_t id = zvb_embed_eval_expr(h, expr);
    if (id == 0) return std::string("error: ") + zvb_embed_last_error(h);
    std::string text = zvb_embed_value_string(h, id);
    zvb_embed_value_release(h, id);
    return text;
}

TEST(EmbedBareCalls, TextRunApartCallsTheProgramsFunctionWithoutParameters) {
    EmbedHandle* h = zvb_embed_init();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(run(h, kProgram), "");
    struct Case {
        std::string text, printed;
    };
    const std::vector<Case> cases = {
        {"PRINT FIVE, FIVE + 1", "5 6\n"},
        {"X = FIVE: PRINT X", "5\n"},
        {"EXECUTE \"PRINT FIVE * 2\"", "10\n"},
        {"SUB S()\n  EXECUTE \"PRINT FIVE * 3\"\n  PRINT FIVE\nEND SUB\nS", "15\n5\n"},
        {"FUNCTION G()\n  RETURN FIVE + 100\nEND FUNCTION\nPRINT G()", "105\n"},
        {"F = LAMBDA N -> N + FIVE\nPRINT F(1)", "6\n"},
        // With parameters the bare name is no call, as in the program.
        {"PRINT TYPEOF(TWICE)", "NONE\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(h, c.text), c.printed) << c.text;
    EXPECT_EQ(value_of(h, "FIVE * 7"), "35");
    // A name the text assigns is its own variable.
    EXPECT_EQ(run(h, "FIVE = 50: PRINT FIVE"), "50\n");
    zvb_embed_shutdown(h);
}

TEST(EmbedBareCalls, DebuggerEvaluationCallsItWhilePausedInASub) {
    EmbedHandle* h = zvb_embed_init();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(run(h, kProgram), "");
    ASSERT_EQ(zvb_embed_debug_enable(h), 1);
    std::vector<std::string> seen;
    zvb_embed_debug_set_hook(
        h,
        [](EmbedHandle* hh, int32_t, const char*, void* user) {
            auto& out = *static_cast<std::vector<std::string>*>(user);
            out.emplace_back(zvb_embed_debug_eval(hh, "FIVE"));
            out.emplace_back(zvb_embed_debug_eval(hh, "[FIVE, TYPEOF(TWICE)]"));
            zvb_embed_debug_continue(hh);
        },
        &seen);
    zvb_embed_debug_set_breakpoint(h, 8);
    EXPECT_EQ(run(h, "PAUSED"), "");
    EXPECT_EQ(seen, (std::vector<std::string>{"5", "[5, NONE]"}));
    zvb_embed_shutdown(h);
}

// The reloaded text's own declaration decides: a FUNCTION that now takes a parameter is
// no bare call, in the reloaded code and in text run after it.
TEST(EmbedBareCalls, AReloadThatGivesTheFunctionParametersEndsTheBareCall) {
    EmbedHandle* h = zvb_embed_init();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(run(h, kProgram), "");
    char* counts = zvb_embed_recompile_source(h,
                                              "FUNCTION FIVE(N)\n  RETURN 5 * N\nEND FUNCTION\n"
                                              "FUNCTION READS()\n  RETURN TYPEOF(FIVE)\nEND FUNCTION\n");
    ASSERT_NE(counts, nullptr) << zvb_embed_last_error(h);
    zvb_embed_free(counts);
    EXPECT_EQ(run(h, "PRINT READS(), TYPEOF(FIVE), FIVE(2)"), "NONE NONE 10\n");
    zvb_embed_shutdown(h);
}

}  // namespace
}  // namespace zvb::test
