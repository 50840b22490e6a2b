// Standard input shared by all who read it: which paths name it, whole-file reads that
// start where the line reads stopped, a terminal's lines and keys taken in turn by
// INPUT's reader, a line file on /dev/stdin and WAITKEY$, readers that stop (a closed
// line file, a stream whose channel is closed) and lose no line, lines given back in
// the order they were read, closes that end a wait while INPUT waits too, and a
// byte-order mark that arrives in pieces.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "builtins/system/line_files.h"
#include "console_test_support.h"
#include "engine/channel.h"
#include "platform/file_io.h"
#include "platform/standard_input.h"
#include "unit/platform/special_files.h"
#include "unit/progress.h"

namespace zvb::test {
namespace {

// The path of a new file holding `text`, in the scratch folder.
std::string file_holding(const SpecialFiles& files, const std::string& text) {
    const std::string path = files.dir() + "/input";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

// A regular file holding `text` as standard input.
class FileInput : public InputFrom {
public:
    FileInput(const SpecialFiles& files, const std::string& text)
        : InputFrom(open(file_holding(files, text).c_str(), O_RDONLY)) {}
};

TEST(StandardInput, ItsNamesAreTheNamesOfDescriptorZeroOnly) {
    SpecialFiles files;
    FileInput in(files, "text\n");
    const std::string dir = files.dir();
    const std::string own_path = dir + "/input";
    std::filesystem::create_symlink("/dev/stdin", dir + "/absolute");
    std::filesystem::create_symlink("../../dev/fd/0", dir + "/relative");  // from /tmp/NAME
    std::ofstream(dir + "/0") << "a file named 0";
    const struct {
        std::string path;
        bool names_it;
    } cases[] = {
        {"/dev/stdin", true},
        {"/dev/fd/0", true},
        {"/proc/self/fd/0", true},
        {"/proc/" + std::to_string(getpid()) + "/fd/0", true},
        {"/proc/thread-self/fd/0", true},
        {"/dev/fd/../fd/0", true},
        {dir + "/absolute", true},
        {dir + "/relative", true},
        {own_path, false},  // the file descriptor 0 reads, by its own name: read from its start
        {dir + "/0", false},
        {"/dev/stdout", false},
        {"/dev/fd/1", false},
        {"/dev/fd/00", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(names_standard_input(c.path), c.names_it) << c.path;
}

TEST(StandardInput, AWholeFileReadOfItsNameTakesWhatTheLineReadsLeft) {
    SpecialFiles files;
    std::string line, rest, why;
    {
        FileInput in(files, "one\ntwo\nthree\n");
        ASSERT_TRUE(stdin_read_line(line));
        EXPECT_EQ(line, "one");
        EXPECT_TRUE(read_regular_file("/dev/stdin", 64, rest, why)) << why;  // a program or module read from it
        EXPECT_EQ(rest, "two\nthree\n");
        EXPECT_FALSE(stdin_read_line(line));
    }
    {
        FileInput in(files, "0123456789");
        EXPECT_FALSE(read_regular_file("/dev/fd/0", 4, rest, why));
        EXPECT_EQ(why, "larger than 4 bytes");
        ASSERT_TRUE(stdin_read_line(line));  // a refused read takes nothing
        EXPECT_EQ(line, "0123456789");
    }
    PipedInput in("a\nb\n");
    ASSERT_TRUE(stdin_read_line(line));
    EXPECT_EQ(line, "a");
    EXPECT_EQ(read_whole_file("/proc/self/fd/0", rest), FileReadResult::Ok);
    EXPECT_EQ(rest, "b\n");
}

// Runs in a process of its own (the test re-runs itself) whose standard input is a
// terminal, so that the terminal reader is built for it. Exits 0 when every read gives
// what it should, else reports what was read.
void read_a_terminal_in_turns() {
    alarm(kHangGuardSeconds);  // a read that never returns ends the process instead of the test run
    Terminal term;
    dup2(term.slave, STDIN_FILENO);
    term.type("2\n007\n 008 \n42\nab\n");  // typed ahead: the terminal gives a line per read
    VM vm;
    std::string out, line;
    stdin_read_line(line);
    out += line + "|";
    const Value f = call(vm, "FILE.OPEN_LINES", {value_from_string("/dev/stdin")});
    out += std::string(value_text(call(vm, "FILE.READLINE$", {f}))) + "|";
    out += std::string(value_text(call(vm, "FILE.READLINE$", {f}))) + "|";
    stdin_read_line(line);
    out += line + "|";
    out += value_to_string(call(vm, "FILE.AT_EOF", {f})) + "|";  // waits for "ab" and keeps it
    out += std::string(value_text(call(vm, "WAITKEY$"))) + "|";
    stdin_read_line(line);
    out += line;
    end_terminal_child(out == "2|007| 008 |42|FALSE|a|b", "read", out);
}

TEST(StandardInput, ATerminalsLinesAndKeysGoToItsReadersInTurn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(read_a_terminal_in_turns(), testing::ExitedWithCode(0), "");
}

// The text of what a builtin returned.
std::string text_of(const Value& v) { return std::string(value_text(v)); }

// Waits until the channel holds an item.
bool offered(Channel& channel) {
    return wait_until([&] { return channel.size() > 0; });
}

TEST(StdinReaders, ACloseEndsAFollowersWaitAndTheLineItWaitedForStays) {
    LivePipe in;
    in.write("x\n");
    VM vm;
    const Value f = call(vm, "FILE.OPEN_TAIL", {value_from_string("/dev/stdin")});
    EXPECT_EQ(text_of(call(vm, "FILE.READLINE$", {f})), "x");
    std::atomic<pid_t> follower{0};
    auto waiting = std::async(std::launch::async, [f, &follower] {
        VM task;
        follower = this_thread_id();
        return text_of(call(task, "FILE.READLINE$", {f}));
    });
    EXPECT_TRUE(wait_until([&] { return follower && thread_waits(follower); }));
    call(vm, "FILE.CLOSE", {f});
    const bool released = waiting.wait_for(kProgressDeadline) == std::future_status::ready;
    in.write("y\n");
    in.end();  // so that a wait the close missed ends too
    EXPECT_TRUE(released);
    EXPECT_EQ(waiting.get(), "");
    std::string line;
    ASSERT_TRUE(stdin_read_line(line));
    EXPECT_EQ(line, "y");
}

// Whether the stream had already taken its line when the channel closed (a rendezvous
// offering it) or waited for one that came after (a bounded channel on a pipe), the
// line is the next reader's. Each input ends before it is read, so that a line lost
// shows as the end instead of a wait.
TEST(StdinReaders, ALineAStreamCouldNotHandOverGoesToTheNextReader) {
    Value v;
    std::string line;
    {
        LivePipe in;
        in.write("one\ntwo\n");
        auto rendezvous = std::make_shared<Channel>(0);
        bi_file_stream(channel_register(rendezvous), "/dev/stdin", false);
        ASSERT_TRUE(rendezvous->receive(v));
        EXPECT_EQ(value_text(v), "one");
        ASSERT_TRUE(offered(*rendezvous));
        channel_close(*rendezvous);
        in.end();
        EXPECT_TRUE(stdin_read_line(line));
        EXPECT_EQ(line, "two");
    }
    LivePipe in;
    auto bounded = std::make_shared<Channel>(2);
    bi_file_stream(channel_register(bounded), "/dev/stdin", false);
    in.write("three\n");
    ASSERT_TRUE(bounded->receive(v));
    EXPECT_EQ(value_text(v), "three");
    channel_close(*bounded);
    in.write("four\n");
    in.end();
    EXPECT_TRUE(stdin_read_line(line));
    EXPECT_EQ(line, "four");
}

// Lines lent and given back come again in the order they were read, whichever loan is
// settled first, and never inside a line a reader of keys has taken a part of: behind
// the rest of a line given back, or of one the pipe gave, also when that rest comes later.
TEST(StdinReaders, LinesGivenBackComeAgainInTheOrderTheyWereRead) {
    const struct {
        const char* name;
        bool both_lent;            // L1 and L2 lent, else L1 alone
        bool first_settled_first;  // with L1 alone: false
        bool take_a_byte_between;  // once the first is settled (with L1 alone, before)
        const char* written;       // then, after the loans are settled, the rest
        const char* expected;
    } cases[] = {
        {"in order", true, true, false, "L1\nL2\nL3\n", "L1|L2|L3"},
        {"in reverse", true, false, false, "L1\nL2\nL3\n", "L1|L2|L3"},
        {"behind a part", true, true, true, "L1\nL2\nL3\n", "L|1|L2|L3"},
        {"reverse part", true, false, true, "L1\nL2\nL3\n", "L|2|L1|L3"},
        {"behind a part of a line not lent", false, false, true, "L1\nL2\nL3\n", "L|2|L1|L3"},
        {"behind a part whose rest comes later", false, false, true, "L1\nL", "L|2|L1|L3"},
    };
    const auto never = [] { return false; };
    for (const auto& c : cases) {
        LivePipe in;
        const std::string all = "L1\nL2\nL3\n";
        in.write(c.written);
        StdinLoan first(never), second(never);
        std::string line, out;
        StdinLoan& early = c.first_settled_first ? first : second;
        StdinLoan& late = c.first_settled_first ? second : first;
        ASSERT_TRUE(stdin_read_line_unless(line, LastLine::Counts, never, &first));
        if (c.both_lent) {
            ASSERT_TRUE(stdin_read_line_unless(line, LastLine::Counts, never, &second));
            early.settle(false);
        }
        if (c.take_a_byte_between) {
            char byte = 0;
            ASSERT_TRUE(stdin_read_byte(byte));
            out += std::string(1, byte) + "|";
        }
        late.settle(false);
        in.write(all.substr(std::string(c.written).size()));
        in.end();
        while (stdin_read_line(line)) out += line + "|";
        out.pop_back();
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

// Two streams on standard input, each holding a line that its rendezvous channel has
// not delivered: closed in either order, they give the lines back as they were read.
TEST(StdinReaders, TwoStreamsClosedGiveTheirLinesBackInOrder) {
    for (const bool first_closed_first : {true, false}) {
        LivePipe in;
        in.write("L1\nL2\nL3\n");
        auto one = std::make_shared<Channel>(0);
        bi_file_stream(channel_register(one), "/dev/stdin", false);
        ASSERT_TRUE(offered(*one));
        auto two = std::make_shared<Channel>(0);
        bi_file_stream(channel_register(two), "/dev/stdin", false);
        ASSERT_TRUE(offered(*two));
        channel_close(first_closed_first ? *one : *two);
        channel_close(first_closed_first ? *two : *one);
        in.end();
        std::string line, out;
        for (int i = 0; i < 3 && stdin_read_line(line); ++i) out += line + "|";
        EXPECT_EQ(out, "L1|L2|L3|") << (first_closed_first ? "first closed first" : "second closed first");
    }
}

// A close ends a wait on standard input at once, also while INPUT waits there for a line
// of its own: a follower's read gives "", an end test gives TRUE (the handle is closed),
// and neither takes the line INPUT then gets.
TEST(StdinReaders, ACloseEndsAWaitWhileInputWaitsToo) {
    const struct {
        const char* opener;
        const char* waiter;
        const char* result;
    } cases[] = {
        {"FILE.OPEN_TAIL", "FILE.READLINE$", ""},
        {"FILE.OPEN_LINES", "FILE.AT_EOF", "TRUE"},
    };
    for (const auto& c : cases) {
        LivePipe in;
        std::atomic<pid_t> reader{0}, follower{0};
        auto input = std::async(std::launch::async, [&reader] {
            std::string line;
            reader = this_thread_id();
            stdin_read_line(line);
            return line;
        });
        EXPECT_TRUE(wait_until([&] { return reader && thread_waits(reader); })) << c.waiter;
        VM vm;
        const Value f = call(vm, c.opener, {value_from_string("/dev/stdin")});
        const std::string waiter = c.waiter;
        auto waiting = std::async(std::launch::async, [f, waiter, &follower] {
            VM task;
            follower = this_thread_id();
            return value_to_string(call(task, waiter, {f}));
        });
        EXPECT_TRUE(wait_until([&] { return follower && thread_waits(follower); })) << c.waiter;
        call(vm, "FILE.CLOSE", {f});
        const bool released = waiting.wait_for(kProgressDeadline) == std::future_status::ready;
        in.write("z\n");
        in.end();  // so that a wait the close missed ends too
        EXPECT_TRUE(released) << c.waiter;
        EXPECT_EQ(waiting.get(), c.result) << c.waiter;
        EXPECT_EQ(input.get(), "z") << c.waiter;
    }
}

// Runs in a process of its own, whose input has not been read yet: a byte-order mark
// that arrives a byte at a time is still skipped.
void skip_a_mark_in_pieces() {
    alarm(kHangGuardSeconds);
    std::string out;
    {
        LivePipe in;
        const pid_t reader = this_thread_id();
        std::thread writer([&in, reader] {
            // Each piece once the reader has taken the last one and waits again, so each
            // comes in a read of its own.
            for (const char* piece : {"\xEF", "\xBB", "\xBF", "k"}) {
                wait_until([&] {
                    int unread = -1;
                    return ioctl(STDIN_FILENO, FIONREAD, &unread) == 0 && unread == 0 && thread_waits(reader);
                });
                in.write(piece);
            }
            in.end();
        });
        char byte = 0;
        out += stdin_read_byte(byte) ? std::string(1, byte) : "none";
        writer.join();
    }
    end_terminal_child(out == "k", "read", out);
}

TEST(StandardInput, AByteOrderMarkInPiecesIsSkipped) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(skip_a_mark_in_pieces(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zvb::test
