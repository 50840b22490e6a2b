// What ASYNC tasks print: each line reaches standard output whole, whatever the other
// tasks and the program print at the same moment.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/run_source.h"
#include "engine/vm.h"

namespace zvb::test {
namespace {

// Standard output goes to a file of its own while the object lives.
class OutputToFile {
public:
    OutputToFile() {
        char name[] = "/tmp/zvb_task_output_XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    ~OutputToFile() {
        restore();
        std::remove(path_.c_str());
    }
    // Standard output as it was; what went to the file.
    std::string take() {
        restore();
        std::ifstream in(path_);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

// Eight tasks print 10,000 lines each, every line of four items (a ";", a "," and the
// line's end written apart), while the program prints lines of its own. Every line
// comes out whole, and each writer's lines in the order it printed them.
TEST(Async, LinesOfTasksPrintingAtOnceComeOutWhole) {
    constexpr int kTasks = 8, kLines = 10000, kMainLines = 2000;
    OutputToFile out;
    {
        VM vm;
        run_source(vm,
                   "ASYNC FUNCTION LINES(C, N)\n"
                   "  W = C * 30\n"
                   "  FOR I = 1 TO N\n"
                   "    PRINT W; I, C\n"
                   "  NEXT\n"
                   "  RETURN N\n"
                   "END FUNCTION\n"
                   "T = []\n"
                   "FOR K = 0 TO " + std::to_string(kTasks - 1) + "\n"
                   "  PUSH T, LINES(CHR$(65 + K), " + std::to_string(kLines) + ")\n"
                   "NEXT\n"
                   "FOR I = 1 TO " + std::to_string(kMainLines) + "\n"
                   "  PRINT \"main\"; I\n"
                   "NEXT\n"
                   "FOR EACH ID IN T\n"
                   "  X = AWAIT(ID)\n"
                   "NEXT\n");
    }
    std::istringstream lines(out.take());
    std::map<std::string, int> last;  // writer -> its last line's number
    std::string line;
    int bad = 0;
    while (std::getline(lines, line)) {
        // "main" N, or 30 times a letter, N, " " and the letter again.
        std::string writer;
        size_t digits = 0;
        if (line.compare(0, 4, "main") == 0) {
            writer = "main";
            digits = 4;
        } else if (line.size() > 32 && line[0] >= 'A' && line[0] < 'A' + kTasks &&
                   line.find_first_not_of(line[0]) == 30 && line.compare(line.size() - 2, 2, std::string(" ") + line[0]) == 0) {
            writer = line.substr(0, 1);
            digits = 30;
        }
        const size_t end = writer == "main" ? line.size() : line.size() - 2;
        const std::string number = digits ? line.substr(digits, end - digits) : "";
        if (writer.empty() || number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(number) != last[writer] + 1) {
            if (++bad <= 5) ADD_FAILURE() << "line " << testing::PrintToString(line);
            continue;
        }
        last[writer] = std::stoi(number);
    }
    EXPECT_EQ(bad, 0) << "lines not whole or out of order";
    EXPECT_EQ(last["main"], kMainLines);
    for (int k = 0; k < kTasks; ++k) EXPECT_EQ(last[std::string(1, static_cast<char>('A' + k))], kLines);
}

}  // namespace
}  // namespace zvb::test
