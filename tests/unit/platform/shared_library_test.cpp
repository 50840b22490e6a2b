// Library files looked at before the loader maps them: a file cut anywhere short of
// what its headers describe is refused with a reason (mapped, a page past the file's
// end would end the process with SIGBUS when touched), and so is anything that is no
// regular file, without waiting on a FIFO. Every cut of a real library is walked.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/shared_library.h"
#include "unit/platform/special_files.h"

namespace zvb::test {
namespace {

TEST(SharedLibraryFiles, EveryCutOfALibraryIsRefusedBeforeItIsMapped) {
    SpecialFiles files;
    const std::string path = files.dir() + "/libcut.so";
    std::filesystem::copy_file(ZVB_FFI_TEST_LIB, path);
    const auto whole = static_cast<off_t>(std::filesystem::file_size(path));
    ASSERT_GT(whole, 4096);

    void* library = shared_library_open(path);
    ASSERT_NE(library, nullptr) << shared_library_last_error();
    shared_library_close(library);

    Deadline deadline;
    for (off_t cut = whole - 1; cut >= 0; --cut) {
        ASSERT_EQ(truncate(path.c_str(), cut), 0);
        ASSERT_EQ(shared_library_open(path), nullptr) << "cut to " << cut << " bytes";
        const std::string why = shared_library_last_error();
        // Shorter than an ELF header, the loader itself refuses it.
        if (cut >= 64)
            EXPECT_EQ(why, path + ": file too short: its headers describe " + std::to_string(whole) +
                               " bytes, it holds " + std::to_string(cut));
        else
            EXPECT_NE(why.find("file too short"), std::string::npos) << why;
    }
}

TEST(SharedLibraryFiles, OnlyRegularFilesReachTheLoader) {
    SpecialFiles files;
    Deadline deadline;
    for (const SpecialPath& special : files.all()) {
        EXPECT_EQ(shared_library_open(special.path), nullptr) << special.what;
        EXPECT_EQ(shared_library_last_error(), special.path + ": not a regular file") << special.what;
    }
    // What is no ELF file of this machine's kind, or cannot be opened, is the loader's
    // to refuse, in its own words.
    const std::string text = files.dir() + "/text.so";
    std::ofstream(text) << std::string(200, 'x');
    EXPECT_EQ(shared_library_file_problem(text), "");
    EXPECT_EQ(shared_library_open(text), nullptr);
    EXPECT_NE(shared_library_last_error().find("invalid ELF header"), std::string::npos);
    EXPECT_EQ(shared_library_file_problem(files.dir() + "/missing.so"), "");
}

}  // namespace
}  // namespace zvb::test
