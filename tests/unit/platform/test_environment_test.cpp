// The environment CTest hands every unit test (tests/CMakeLists.txt): each of its
// entries must arrive, not only the first. Run outside CTest, where none is set, the
// test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(TestEnvironment, EveryEntryArrives) {
    std::vector<std::string> missing;
    size_t present = 0, total = 0;
    std::istringstream entries(ZVB_UNIT_TEST_ENV);
    for (std::string entry; entries >> entry;) {
        ++total;
        const size_t eq = entry.find('=');
        ASSERT_NE(eq, std::string::npos) << entry;
        const char* value = std::getenv(entry.substr(0, eq).c_str());
        if (value && entry.compare(eq + 1, std::string::npos, value) == 0)
            ++present;
        else
            missing.push_back(entry + " (found " + (value ? value : "nothing") + ")");
    }
    ASSERT_GT(total, 1u);
    if (present == 0) GTEST_SKIP() << "not run by CTest: none of the test environment is set";
    for (const std::string& m : missing) ADD_FAILURE() << "not handed to the test: " << m;
}

}  // namespace
