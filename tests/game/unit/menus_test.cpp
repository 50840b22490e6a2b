// The keys of the options and name-entry screens, and the letters of a name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "procs.h"
#include "state.h"
#include "suite_context.h"
#include "work_folder.h"

namespace {

// The calls by name made while a test watches, as "NAME a, b, ...".
std::vector<std::string> g_calls;

void record_call(const char* name, const CallArg* args, int32_t count) {
    std::string line = name;
    for (int32_t i = 0; i < count; i++) {
        line += i == 0 ? " " : ", ";
        double number;
        switch (args[i].kind) {
            case 0: line += std::to_string(static_cast<int64_t>(args[i].slot)); break;
            case 1:
                std::memcpy(&number, &args[i].slot, sizeof number);
                line += std::to_string(number) + "n";
                break;
            case 2: line += '"' + std::string(reinterpret_cast<const char*>(args[i].slot)) + '"'; break;
            default: line += "?"; break;
        }
    }
    g_calls.push_back(line);
}

class MenuKeysTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SuiteContext::begin(); }
    static void TearDownTestSuite() { SuiteContext::end(); }
    void SetUp() override {
        ASSERT_EQ(pending_error(), 0) << pending_error_message();
        g_calls.clear();
        set_call_observer(record_call);
        set_state("enter");
        narray_free(entry_letters, false);
        entry_letters = narray_new(3);
        entry_pos = 0;
        options_pos = 0;
        music_on = 1;
        sound_on = 1;
    }
    void TearDown() override {
        set_call_observer(nullptr);
        EXPECT_EQ(pending_error(), 0) << pending_error_message();
    }

    static std::vector<double> letters() {
        return {narray_get_number(entry_letters, 0), narray_get_number(entry_letters, 1),
                narray_get_number(entry_letters, 2)};
    }
};

TEST_F(MenuKeysTest, EntryLetterIsACapitalOrTheBlank) {
    const struct {
        double index;
        const char* text;
    } cases[] = {{0, "A"}, {1, "B"}, {21, "V"}, {25, "Z"}, {26, " "}, {30, " "}};
    for (const auto& c : cases) {
        char* t = entry_letter(c.index);
        EXPECT_STREQ(t, c.text) << c.index;
        free(t);
    }
}

TEST_F(MenuKeysTest, UpAndDownCycleThroughTheAlphabetAndTheBlank) {
    name_entry_input(0, 1, 0, 0, 0);  // down from A: the blank
    EXPECT_EQ(letters(), (std::vector<double>{26, 0, 0}));
    name_entry_input(1, 0, 0, 0, 0);  // up from the blank: A
    name_entry_input(1, 0, 0, 0, 0);
    EXPECT_EQ(letters(), (std::vector<double>{1, 0, 0}));
    narray_set(entry_letters, 0, num_bits(25));
    name_entry_input(1, 0, 0, 0, 0);  // up from Z: the blank
    EXPECT_EQ(letters(), (std::vector<double>{26, 0, 0}));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(MenuKeysTest, LeftAndRightStayOnTheThreeLetters) {
    name_entry_input(0, 0, 1, 0, 0);
    EXPECT_EQ(entry_pos, 0);
    name_entry_input(0, 0, 0, 1, 0);
    name_entry_input(0, 0, 0, 1, 0);
    EXPECT_EQ(entry_pos, 2);
    name_entry_input(0, 0, 0, 1, 0);
    EXPECT_EQ(entry_pos, 2);
    name_entry_input(1, 0, 0, 0, 0);  // the letter under the cursor changes
    EXPECT_EQ(letters(), (std::vector<double>{0, 0, 1}));
    name_entry_input(0, 0, 1, 0, 0);
    EXPECT_EQ(entry_pos, 1);
}

TEST_F(MenuKeysTest, ReturnStoresTheNameWithRealBlanksAndGoesToTheTitle) {
    WorkFolder folder;
    narray_free(hs_names, true);
    narray_free(hs_scores, false);
    hs_names = narray_new(5);
    hs_scores = narray_new(5);
    for (int64_t i = 0; i < 5; i++) narray_set(hs_names, i, ptr_bits(cstr_dup("---")));
    narray_mark_strings(hs_names);
    narray_set(entry_letters, 0, num_bits(26));
    narray_set(entry_letters, 2, num_bits(1));
    entry_rank = 0;
    score = 700;
    name_entry_input(0, 0, 0, 0, 1);
    EXPECT_STREQ(bits_str(narray_get(hs_names, 0)), " AB");
    EXPECT_EQ(narray_get_number(hs_scores, 0), 700);
    EXPECT_STREQ(state, "title");
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls.back().rfind("BINWRITER \"tmp/veer_high.txt\", \" AB;700\n", 0), 0u) << g_calls.back();
}

TEST_F(MenuKeysTest, OptionsCursorSwapsAndReturnSwitchesTheChosenItem) {
    const struct {
        const char* what;
        double up, down, ret, escape;
        int64_t pos, music, sound;
        std::vector<std::string> calls;
        const char* state;
    } cases[] = {
        {"return on music", 0, 0, 1, 0, 0, 0, 1,
         {"SOUND.GAIN 0, 0.000000n", "SOUND.GAIN 1, 0.000000n"}, "options"},
        {"return again", 0, 0, 1, 0, 0, 1, 1,
         {"SOUND.GAIN 0, 0.550000n", "SOUND.GAIN 1, 0.600000n"}, "options"},
        {"down then return on sound: no call", 0, 1, 1, 0, 1, 1, 0, {}, "options"},
        {"up swaps back", 1, 0, 0, 0, 0, 1, 0, {}, "options"},
        {"escape", 0, 0, 0, 1, 0, 1, 0, {}, "title"},
    };
    set_state("options");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_calls.clear();
        options_input(c.up, c.down, c.ret, c.escape);
        EXPECT_EQ(options_pos, c.pos);
        EXPECT_EQ(music_on, c.music);
        EXPECT_EQ(sound_on, c.sound);
        EXPECT_EQ(g_calls, c.calls);
        EXPECT_STREQ(state, c.state);
    }
}

}  // namespace
