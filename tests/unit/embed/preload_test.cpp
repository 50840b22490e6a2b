// The companion-library preload: libraries are loaded by absolute path from the
// runtime's directory only when present, and the runtime's directory is found from
// its own code. Also shows that the embedding header compiles as C++.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "api/runtime_preload.h"
#include "api/zvb_embed.h"
#include "platform/shared_library.h"

namespace zvb::test {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/zvb_preload_XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

TEST(Preload, LoadsOnlyTheCompanionLibrariesPresentInTheDirectory) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    EXPECT_EQ(preload_libraries_in(dir.path), 0);

    // Any loadable library under a companion's name is loaded, by its full path.
    const std::string llama = dir.path + "/libllama.so";
    fs::copy_file(ZVB_FFI_TEST_LIB, llama);
    fs::copy_file(ZVB_FFI_TEST_LIB, dir.path + "/libunrelated.so");
    EXPECT_EQ(preload_libraries_in(dir.path), 1);
    EXPECT_NE(dlopen(llama.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(dlopen((dir.path + "/libunrelated.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);

    // A file under a companion's name that does not load is skipped silently.
    std::FILE* junk = std::fopen((dir.path + "/libggml.so").c_str(), "w");
    ASSERT_NE(junk, nullptr);
    std::fputs("not a library", junk);
    std::fclose(junk);
    EXPECT_EQ(preload_libraries_in(dir.path), 1);

    // Never a relative directory: nothing would say what it is relative to.
    EXPECT_EQ(preload_libraries_in("relative/dir"), 0);
    EXPECT_EQ(preload_libraries_in(""), 0);
}

TEST(Preload, FindsTheDirectoryOfTheFileHoldingTheCode) {
    // The runtime's code is linked into this test program itself; its folder stays
    // what it was when the program was loaded, wherever the program goes.
    const std::string dir = fs::canonical("/proc/self/exe").parent_path().string();
    EXPECT_EQ(runtime_library_dir(), dir);
    const fs::path before = fs::current_path();
    fs::current_path("/");
    EXPECT_EQ(runtime_library_dir(), dir);
    fs::current_path(before);
}

TEST(Preload, StartUpsPreloadAndGoOnWithoutTheLibraries) {
    const char* saved_path = std::getenv("PATH");
    const std::string before = saved_path ? saved_path : "";
    EmbedHandle* first = zvb_embed_init();
    EmbedHandle* second = zvb_embed_init();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const char* after = std::getenv("PATH");
    EXPECT_EQ(after ? after : "", before);  // PATH plays no part in finding libraries here
    char* error = zvb_embed_check_standalone("PRINT (");
    EXPECT_NE(error, nullptr);
    std::free(error);
    zvb_embed_shutdown(second);
    zvb_embed_shutdown(first);
}

}  // namespace
}  // namespace zvb::test
