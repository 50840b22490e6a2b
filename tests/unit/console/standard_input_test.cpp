// Standard input shared by all who read it: which paths name it, whole-file reads that
// start where the line reads stopped, and a terminal's lines and keys taken in turn by
// INPUT's reader, a line file on /dev/stdin and WAITKEY$.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "console_test_support.h"
#include "platform/file_io.h"
#include "platform/standard_input.h"
#include "unit/platform/special_files.h"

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
    alarm(10);  // a read that never returns ends the process instead of the test run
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

}  // namespace
}  // namespace zvb::test
