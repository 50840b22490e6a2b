// The highscore table: ranking a score, inserting an entry, the file written after an
// entry (byte for byte) and reading files back, each test in a fresh working folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "procs.h"
#include "state.h"
#include "suite_context.h"
#include "work_folder.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string name;
    double points;
};

class HighscoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SuiteContext::begin(); }
    static void TearDownTestSuite() { SuiteContext::end(); }
    void SetUp() override {
        ASSERT_EQ(pending_error(), 0) << pending_error_message();
        set_table({{"---", 0}, {"---", 0}, {"---", 0}, {"---", 0}, {"---", 0}});
    }

    void TearDown() override {
        EXPECT_EQ(pending_error(), 0) << pending_error_message();
    }

    // Replaces the table in memory (the file is not touched).
    static void set_table(const std::vector<Entry>& entries) {
        narray_free(hs_names, true);
        narray_free(hs_scores, false);
        hs_names = narray_new(5);
        hs_scores = narray_new(5);
        for (int64_t i = 0; i < 5; i++) {
            narray_set(hs_names, i, ptr_bits(cstr_dup(entries[i].name.c_str())));
            narray_set(hs_scores, i, num_bits(entries[i].points));
        }
        narray_mark_strings(hs_names);
    }

    static std::vector<Entry> table() {
        std::vector<Entry> out;
        for (int64_t i = 0; i < 5; i++) {
            out.push_back({bits_str(narray_get(hs_names, i)), narray_get_number(hs_scores, i)});
        }
        return out;
    }

    static void expect_table(const std::vector<Entry>& expected) {
        std::vector<Entry> got = table();
        for (size_t i = 0; i < 5; i++) {
            EXPECT_EQ(got[i].name, expected[i].name) << "place " << i;
            EXPECT_EQ(got[i].points, expected[i].points) << "place " << i;
        }
    }

    static std::string file_bytes() {
        std::ifstream in("tmp/veer_high.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void write_file(const std::string& bytes) {
        std::ofstream out("tmp/veer_high.txt", std::ios::binary);
        out << bytes;
    }

    const std::vector<Entry> sample_ = {{"JON", 12000}, {"ABE", 8400}, {"ZED", 5000}, {"QUI", 1200}, {"---", 0}};
    WorkFolder folder_;
};

TEST_F(HighscoreTest, RankIsTheFirstPlaceTheScoreBeatsStrictly) {
    set_table(sample_);
    const struct {
        double points;
        double rank;
    } cases[] = {{12001, 0}, {12000, 1}, {5001, 2}, {5000, 3}, {1201, 3}, {1200, 4}, {1, 4}, {0, -1}, {-5, -1}};
    for (const auto& c : cases) EXPECT_EQ(highscore_rank(c.points), c.rank) << c.points;

    set_table({{"---", 0}, {"---", 0}, {"---", 0}, {"---", 0}, {"---", 0}});
    EXPECT_EQ(highscore_rank(0), -1);
    EXPECT_EQ(highscore_rank(1), 0);
}

TEST_F(HighscoreTest, DefaultTableIsWrittenAsFiveLinesWithoutFinalLineFeed) {
    save_highscores();
    EXPECT_EQ(file_bytes(), "---;0\n---;0\n---;0\n---;0\n---;0");
}

TEST_F(HighscoreTest, InsertMovesLowerEntriesDownAndRewritesTheFile) {
    const struct {
        double place;
        const char* name;
        double points;
        const char* file;
    } cases[] = {
        {0, "NEW", 13000, "NEW;13000\nJON;12000\nABE;8400\nZED;5000\nQUI;1200"},
        {2, "A B", 5001, "JON;12000\nABE;8400\nA B;5001\nZED;5000\nQUI;1200"},
        {4, "LOW", 1, "JON;12000\nABE;8400\nZED;5000\nQUI;1200\nLOW;1"},
        {3, "  A", 2500.5, "JON;12000\nABE;8400\nZED;5000\n  A;2500.5\nQUI;1200"},
    };
    for (const auto& c : cases) {
        set_table(sample_);
        insert_highscore(c.place, c.name, c.points);
        EXPECT_EQ(file_bytes(), c.file) << c.name;
    }
    set_table(sample_);
    insert_highscore(0, "NEW", 13000);
    expect_table({{"NEW", 13000}, {"JON", 12000}, {"ABE", 8400}, {"ZED", 5000}, {"QUI", 1200}});
}

TEST_F(HighscoreTest, WrittenFileReadsBackToTheSameTable) {
    set_table(sample_);
    insert_highscore(1, "BOB", 9000);
    std::vector<Entry> written = table();
    set_table({{"---", 0}, {"---", 0}, {"---", 0}, {"---", 0}, {"---", 0}});
    load_highscores();
    expect_table(written);
}

TEST_F(HighscoreTest, ReadingForgivesLineEndsAndMalformedLines) {
    const struct {
        const char* what;
        std::string bytes;
        std::vector<Entry> table;
    } cases[] = {
        {"Windows line ends", "AAA;300\r\nBBB;200\r\nCCC;100\r\nDDD;50\r\nEEE;7\r\n",
         {{"AAA", 300}, {"BBB", 200}, {"CCC", 100}, {"DDD", 50}, {"EEE", 7}}},
        // A line without ";" and an empty line keep their places; a score that is not
        // a number reads as 0; pieces after the second are ignored.
        {"malformed lines", "JON;100\nnothing here\nZED;abc;extra\n\nQUI;12abc",
         {{"JON", 100}, {"S2", 2}, {"ZED", 0}, {"S4", 4}, {"QUI", 12}}},
        {"fewer lines", "ONE;10", {{"ONE", 10}, {"S2", 2}, {"S3", 3}, {"S4", 4}, {"S5", 5}}},
        {"more lines", "A;5\nB;4\nC;3\nD;2\nE;1\nF;99\nG;98",
         {{"A", 5}, {"B", 4}, {"C", 3}, {"D", 2}, {"E", 1}}},
        {"empty file", "", {{"S1", 1}, {"S2", 2}, {"S3", 3}, {"S4", 4}, {"S5", 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_table({{"S1", 1}, {"S2", 2}, {"S3", 3}, {"S4", 4}, {"S5", 5}});
        write_file(c.bytes);
        load_highscores();
        expect_table(c.table);
    }
}

TEST_F(HighscoreTest, MissingFileOrFolderKeepsTheTable) {
    set_table(sample_);
    load_highscores();
    expect_table(sample_);
    fs::remove("tmp");
    load_highscores();
    expect_table(sample_);
}

// A highscore file that is no regular file is one that cannot be opened: the table
// stays. Nothing waits on a FIFO nobody writes to (the alarm ends a test that does).
TEST_F(HighscoreTest, FileThatIsNoRegularFileKeepsTheTable) {
    const struct {
        const char* what;
        void (*make)();
    } cases[] = {
        {"empty folder", [] { fs::create_directory("tmp/veer_high.txt"); }},
        {"folder with a file",
         [] {
             fs::create_directory("tmp/veer_high.txt");
             std::ofstream("tmp/veer_high.txt/AAA;300") << "BBB;200";
         }},
        {"FIFO", [] { ASSERT_EQ(mkfifo("tmp/veer_high.txt", 0600), 0); }},
        {"link to an endless device", [] { fs::create_symlink("/dev/zero", "tmp/veer_high.txt"); }},
    };
    alarm(20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("tmp/veer_high.txt");
        c.make();
        set_table(sample_);
        load_highscores();
        expect_table(sample_);
        EXPECT_EQ(pending_error(), 0) << pending_error_message();
    }
    alarm(0);
}

TEST_F(HighscoreTest, UnwritableFileEndsTheProgramWithTheRuntimeMessage) {
    fs::remove("tmp");
    EXPECT_EXIT(
        {
            insert_highscore(0, "NEW", 10);
            if (pending_error() != 0) die_unhandled();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Unhandled exception: Cannot write file: tmp/veer_high.txt");
}

}  // namespace
