// Single-key reads: raw mode with poll on a terminal, and no waiting at all when the
// input is not a terminal.
#include <gtest/gtest.h>

#include <chrono>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console_keys.h"
#include "unit/progress.h"

namespace zvb {
namespace {

TEST(ConsoleKeys, WithoutATerminalReadsReturnAtOnce) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "k", 1), 1);  // even a byte that is there is no key press
    ConsoleKeys keys(fds[0]);
    EXPECT_FALSE(keys.is_terminal());
    std::string key;
    // A read that waited its time would take 30 s; one that returns at once stays far
    // under 10 s on a loaded machine too.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(keys.read_key(key, -1));  // "wait for ever" returns too
    EXPECT_FALSE(keys.read_key(key, 30000));
    EXPECT_LT(test::seconds_since(start), 10.0);
    char c;
    EXPECT_EQ(read(fds[0], &c, 1), 1);  // nothing was consumed
    close(fds[0]);
    close(fds[1]);
}

struct Pty : ::testing::Test {
    int master = -1, slave = -1;
    void SetUp() override { ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
    void TearDown() override {
        close(master);
        close(slave);
    }
    bool canonical() {
        struct termios t;
        tcgetattr(slave, &t);
        return (t.c_lflag & ICANON) != 0 && (t.c_lflag & ECHO) != 0;
    }
};

TEST_F(Pty, KeysArriveWithoutEnterAndTheTerminalIsRestored) {
    ConsoleKeys keys(slave);
    ASSERT_TRUE(keys.is_terminal());
    ASSERT_TRUE(canonical());
    std::string key;
    EXPECT_FALSE(keys.read_key(key, 0));  // nothing typed yet
    EXPECT_TRUE(keys.in_raw_mode());
    EXPECT_FALSE(canonical());

    ASSERT_EQ(write(master, "a", 1), 1);
    EXPECT_TRUE(keys.read_key(key, 1000));
    EXPECT_EQ(key, "a");
    ASSERT_EQ(write(master, "\x1b[A\xC3\xA9", 5), 5);  // an arrow key, then a two-byte letter
    EXPECT_TRUE(keys.read_key(key, 1000));
    EXPECT_EQ(key, "\x1b[A");
    EXPECT_TRUE(keys.read_key(key, 1000));
    EXPECT_EQ(key, "\xC3\xA9");

    keys.restore_line_mode();
    EXPECT_TRUE(canonical());
}

TEST_F(Pty, DestroyingTheReaderRestoresLineMode) {
    {
        ConsoleKeys keys(slave);
        std::string key;
        keys.read_key(key, 0);
        EXPECT_FALSE(canonical());
    }
    EXPECT_TRUE(canonical());
}

}  // namespace
}  // namespace zvb
