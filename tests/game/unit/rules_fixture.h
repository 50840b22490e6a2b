// A fixture for the rule procedures: a runtime context of its own, the generator reset
// to its unseeded state, the rule state laid out from short pictures of the board and
// the piece, and a log of the builtins called by name. Tests that draw open the window
// once on SDL's offscreen driver; everything the fixture makes it frees again.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "procs.h"
#include "state.h"

namespace veer_test {

// One call by name as the log keeps it: numbers as doubles, texts apart.
struct LoggedCall {
    std::string name;
    std::vector<double> numbers;
    std::vector<int32_t> kinds;
};

// The generator's model: the draws that follow a seed, as RND gives them.
std::vector<double> draws_after_seed(uint32_t seed, int count);
// The first seed from `from` whose draws satisfy `wanted`.
template <class Pred>
uint32_t find_seed(int count, Pred wanted, uint32_t from = 1) {
    for (uint32_t s = from;; s++) {
        if (wanted(draws_after_seed(s, count))) return s;
    }
}
// The exact draw of 1.0 happens once in 32768 draws.
inline bool is_one(double d) { return d == 1.0; }

class RulesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Board rows as text: '.' empty, '1'..'9' those values, 'a' 10, 'b' 11, 'c' 12.
    // The board takes the size of the picture.
    static void set_board(const std::vector<std::string>& picture);
    static std::vector<std::string> board_picture();
    // A 4 x 4 shape from up to four rows of '.' and '#'.
    static NativeArray* shape(const std::vector<std::string>& picture);
    static std::vector<std::string> shape_picture(const NativeArray* p);
    static void set_piece(const std::vector<std::string>& picture, int64_t type, int64_t x, int64_t y);
    // Locks a single-cell piece (a special block's shape) of `type` on cell (r, c).
    static void lock_single(int64_t type, int64_t r, int64_t c);
    static void set_next(const std::vector<std::string>& picture, int64_t type);
    static void seed(uint32_t s);
    static double array_number(const NativeArray* a, int64_t i);

    // Opens the 660 x 800 window on first use; false when no video driver is there.
    static bool open_screen();
    // Closes the window again (drawing then fails with the runtime's message).
    static void close_screen();
    // The calls by name since the test began (or since clear_log).
    static std::vector<LoggedCall>& log();
    static void clear_log() { log().clear(); }
    static std::vector<LoggedCall> calls_named(const std::string& name);

private:
    static bool screen_open_;
};

}  // namespace veer_test

// In a test of RulesTest: opens the window, or skips the test where there is no video.
#define REQUIRE_SCREEN() \
    if (!open_screen()) GTEST_SKIP() << "no video driver for the window"
