// Line files and streams across threads: a close from another thread ends a waiting
// follow-mode read, text without its line feed is held back rather than split, a
// followed stream ends (closing its file) once its channel is closed, and a finished
// stream's channel is given back.
#include <chrono>
#include <string>
#include <thread>

#include "builtins/system/line_files.h"
#include "engine/channel.h"
#include "files_test_support.h"
#include "unit/progress.h"

namespace zvb {
namespace {

using test::I;
using test::ScratchDir;
using test::wait_until;

Value V(const std::string& s) { return value_from_string(s); }

void append(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "ab");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string readline(int64_t id) { return value_to_string(test::call(line_file_builtins(), "FILE.READLINE$", {I(id)})); }

// Waits until the handle is gone from the registry.
bool handle_gone(int64_t id) {
    return wait_until([id] {
        return test::failure_of<std::runtime_error>(line_file_builtins(), "FILE.READLINE$", {I(id)}) != "none";
    });
}

TEST(LineFiles, AllReceiveArraysWhole) {
    test::expect_array_awareness(line_file_builtins(),
                                 {"FILE.OPEN_LINES", "FILE.OPEN_TAIL", "FILE.READLINE$", "FILE.AT_EOF", "FILE.CLOSE",
                                  "FILE.STREAM_LINES", "FILE.STREAM_TAIL"});
}

TEST(LineFiles, ACloseFromAnotherThreadEndsAWaitingReadWithWhatWasHeldBack) {
    ScratchDir dir;
    test::write_bytes(dir / "log", "one\npart");
    int64_t id = test::call(line_file_builtins(), "FILE.OPEN_TAIL", {V(dir / "log")}).i;
    EXPECT_EQ(readline(id), "one");
    // The close comes once the read waits for the rest of its line; the read, which
    // would otherwise wait for ever, then returns.
    const test::Deadline deadline;
    const pid_t reader = test::this_thread_id();
    std::thread closer([&] {
        EXPECT_TRUE(wait_until([&] { return test::thread_waits(reader); }));
        file_handle_close(id);
    });
    EXPECT_EQ(readline(id), "part");  // held back until the close, never lost
    closer.join();
    EXPECT_TRUE(handle_gone(id));
}

TEST(LineFiles, FollowingJoinsALineWrittenInPieces) {
    ScratchDir dir;
    test::write_bytes(dir / "log", "");
    int64_t id = test::call(line_file_builtins(), "FILE.OPEN_TAIL", {V(dir / "log")}).i;
    std::thread writer([&] {
        for (const char* piece : {"ab", "c\r", "\nd", "e\n"}) {
            append(dir / "log", piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    });
    EXPECT_EQ(readline(id), "abc");
    EXPECT_EQ(readline(id), "de");
    writer.join();
    file_handle_close(id);
}

TEST(LineFiles, AFollowedStreamEndsWhenItsChannelCloses) {
    ScratchDir dir;
    test::write_bytes(dir / "log", "a\n");
    auto channel = std::make_shared<Channel>(4);
    int64_t channel_id = channel_register(channel);
    // The stream's handle takes the next id after this one.
    int64_t before = test::call(line_file_builtins(), "FILE.OPEN_LINES", {V(dir / "log")}).i;
    file_handle_close(before);
    EXPECT_EQ(test::call(line_file_builtins(), "FILE.STREAM_TAIL", {V(dir / "log"), I(channel_id)}).i, channel_id);
    Value line;
    ASSERT_TRUE(channel->receive(line));
    EXPECT_EQ(value_to_string(line), "a");
    append(dir / "log", "b\nc");
    ASSERT_TRUE(channel->receive(line));
    EXPECT_EQ(value_to_string(line), "b");
    channel_close(*channel);
    EXPECT_TRUE(handle_gone(before + 1));
    EXPECT_EQ(channel->size(), 0u);  // "c" never had its line feed
}

TEST(LineFiles, AStreamWhoseFileIsClosedSendsWhatItHeldBack) {
    ScratchDir dir;
    test::write_bytes(dir / "log", "x\ny");
    auto channel = std::make_shared<Channel>(4);
    int64_t channel_id = channel_register(channel);
    int64_t before = test::call(line_file_builtins(), "FILE.OPEN_LINES", {V(dir / "log")}).i;
    file_handle_close(before);
    bi_file_stream(channel_id, dir / "log", true);
    Value line;
    ASSERT_TRUE(channel->receive(line));
    EXPECT_EQ(value_to_string(line), "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    file_handle_close(before + 1);
    ASSERT_TRUE(channel->receive(line));
    EXPECT_EQ(value_to_string(line), "y");
    EXPECT_FALSE(channel->receive(line));  // then the end
}

// A finished stream's channel is given back once drained, whether its reader closed
// it before or after the last line was taken; its id still reads as the end.
TEST(LineFiles, AFinishedStreamsChannelIsGivenBack) {
    ScratchDir dir;
    test::write_bytes(dir / "lines", "1\n2\n");
    for (int64_t capacity : {0, 4}) {
        SCOPED_TRACE(capacity);
        const int64_t id = channel_register(std::make_shared<Channel>(capacity));
        std::weak_ptr<Channel> held = channel_lookup(id);
        bi_file_stream(id, dir / "lines", false);
        Value line;
        for (const char* want : {"1", "2"}) {
            ASSERT_TRUE(held.lock()->receive(line));
            EXPECT_EQ(value_to_string(line), want);
        }
        EXPECT_TRUE(wait_until([&] { return held.expired(); }));  // the reader's share went with its thread
        EXPECT_EQ(channel_lookup(id), nullptr);
    }
}

TEST(LineFiles, ARendezvousStreamHandsEachLineOverAsItIsTaken) {
    ScratchDir dir;
    test::write_bytes(dir / "lines", "1\n2\n3\n");
    auto channel = std::make_shared<Channel>(0);
    bi_file_stream(channel_register(channel), dir / "lines", false);
    Value line;
    ASSERT_TRUE(channel->receive(line));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_LE(channel->size(), 1u);  // the reader waits with one line at most
    channel_close(*channel);  // ends the reader without an error
    // The line it was offering is withdrawn: nothing arrives after the close.
    EXPECT_EQ(channel->size(), 0u);
    EXPECT_FALSE(channel->receive(line));
}

}  // namespace
}  // namespace zvb
