// Line files and streams across threads: a close from another thread ends a waiting
// follow-mode read, text without its line feed is held back rather than split, a
// followed stream ends (closing its file) once its channel is closed, and a finished
// stream's channel is given back.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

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

// What a follower must give, as a model: the bytes written to the file it has open since
// it last read, the text it holds back for a line without its line feed, and the file
// under the name when that is another. A file emptied in place loses what was written
// to it and not yet read (its held back text too); once another file takes the name,
// the follower reads its old file to the end, gives its unfinished last line as a line,
// and goes on with the file now under the name, from its start. It looks for the file
// under the name only when it needs more than its old file holds, so a file that comes
// and goes while it is not asked for a line is never read.
class FollowerModel {
public:
    void append(const std::string& bytes) { (replaced_ ? named_ : unread_) += bytes; }
    void empty_in_place() {
        if (replaced_) {
            named_.clear();
        } else {
            unread_.clear();
            held_.clear();
        }
    }
    void replace(const std::string& content) {
        named_ = content;
        replaced_ = true;
    }
    // The lines a follower reading everything now gives.
    std::vector<std::string> read_all() {
        std::vector<std::string> lines;
        take_lines(held_ + unread_, lines);
        unread_.clear();
        if (replaced_ && (!held_.empty() || named_.find('\n') != std::string::npos)) {
            if (!held_.empty()) lines.push_back(held_);
            take_lines(named_, lines);
            named_.clear();
            replaced_ = false;
        }
        return lines;
    }
    bool holds_nothing_back() const { return held_.empty() && !replaced_ && unread_.empty(); }

private:
    void take_lines(const std::string& text, std::vector<std::string>& lines) {
        size_t start = 0;
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(text.substr(start, nl - start));
        held_ = text.substr(start);
    }
    std::string unread_, held_, named_;
    bool replaced_ = false;
};

// A writer appends lines and pieces of lines, empties the file in place (refilling it
// or not) and puts new files in its place by rename, in a random order, while a
// follower reads at random moments: every line it gives is the model's, in order, and
// a marker line written whenever the model holds nothing back comes next, so no line is
// made up (a lost one leaves the read waiting, and the hang guard fails the test).
TEST(LineFiles, AFollowerOfAnEmptiedAndReplacedFileAgreesWithAModel) {
    const test::Deadline deadline;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        ScratchDir dir;
        const std::string log = dir / "log";
        test::write_bytes(log, "");
        const int64_t id = test::call(line_file_builtins(), "FILE.OPEN_TAIL", {V(log)}).i;
        FollowerModel model;
        uint32_t state = seed;
        auto next = [&state](uint32_t n) { return (state = state * 1103515245u + 12345u) / 65536u % n; };
        int serial = 0;
        auto line_text = [&] { return "line-" + std::to_string(seed) + "-" + std::to_string(++serial); };
        for (int step = 0; step < 300; ++step) {
            switch (next(8)) {
                case 0:
                case 1: {
                    std::string bytes;
                    for (uint32_t k = next(3) + 1; k > 0; --k) bytes += line_text() + "\n";
                    append(log, bytes);
                    model.append(bytes);
                    break;
                }
                case 2: {
                    const std::string piece = "piece-" + std::to_string(++serial) + (next(2) ? "\n" : "");
                    append(log, piece);
                    model.append(piece);
                    break;
                }
                case 3: {  // emptied in place, as copytruncate does, and maybe written again
                    FILE* f = std::fopen(log.c_str(), "r+b");
                    ASSERT_NE(f, nullptr);
                    ASSERT_EQ(::ftruncate(::fileno(f), 0), 0);
                    std::fclose(f);
                    model.empty_in_place();
                    if (next(2)) {
                        const std::string bytes = line_text() + "\n" + line_text() + "\n";
                        append(log, bytes);
                        model.append(bytes);
                    }
                    break;
                }
                case 4: {  // a new file renamed over the old one
                    std::string content;
                    for (uint32_t k = next(3); k > 0; --k) content += line_text() + "\n";
                    if (next(2)) content += "tail-" + std::to_string(++serial);
                    test::write_bytes(dir / "new", content);
                    ASSERT_EQ(std::rename((dir / "new").c_str(), log.c_str()), 0);
                    model.replace(content);
                    break;
                }
                default: {
                    for (const std::string& want : model.read_all()) ASSERT_EQ(readline(id), want) << "step " << step;
                    if (model.holds_nothing_back()) {
                        const std::string marker = "marker-" + std::to_string(++serial);
                        append(log, marker + "\n");
                        model.append(marker + "\n");
                        ASSERT_EQ(model.read_all(), std::vector<std::string>{marker});
                        ASSERT_EQ(readline(id), marker) << "step " << step;
                    }
                }
            }
        }
        file_handle_close(id);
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
