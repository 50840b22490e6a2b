// Reading a regular file for the media loaders: the bytes of a file within the limit,
// and a refusal with its reason for anything else, without waiting on a FIFO.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/file_io.h"
#include "unit/platform/special_files.h"

namespace zvb::test {
namespace {

TEST(RegularFiles, ReadWithinTheLimitAndRefuseEverythingElse) {
    SpecialFiles files;
    const std::string ten = files.dir() + "/ten";
    std::ofstream(ten, std::ios::binary) << "0123456789";
    const std::string empty = files.dir() + "/empty";
    std::ofstream(empty, std::ios::binary).flush();
    const std::string link = files.dir() + "/link";
    std::filesystem::create_symlink(ten, link);

    const struct {
        const char* what;
        std::string path;
        size_t limit;
        bool ok;
        std::string text;  // the bytes, or the reason
    } cases[] = {
        {"within the limit", ten, 64, true, "0123456789"},
        {"exactly the limit", ten, 10, true, "0123456789"},
        {"a link to a file", link, 10, true, "0123456789"},
        {"empty", empty, 0, true, ""},
        {"past the limit", ten, 9, false, "larger than 9 bytes"},
        {"missing", files.dir() + "/none", 64, false, "No such file or directory"},
        {"no path", "", 64, false, "No such file or directory"},
        {"FIFO", files.fifo(), 64, false, "not a regular file"},
        {"endless device", "/dev/zero", 64, false, "not a regular file"},
        {"directory", files.folder(), 64, false, "not a regular file"},
    };
    Deadline deadline;
    for (const auto& c : cases) {
        std::string out = "old", error;
        EXPECT_EQ(read_regular_file(c.path, c.limit, out, error), c.ok) << c.what;
        EXPECT_EQ(c.ok ? out : error, c.text) << c.what;
        if (!c.ok) {
            EXPECT_EQ(out, "") << c.what;
        }
    }
}

}  // namespace
}  // namespace zvb::test
