// Table calls a table cannot take: a column before the first row, a column the table
// does not have, columns declared after the rows, every column disabled or hidden, a
// table begun too often in a frame, column labels past where ImGui finds them.
// Each gives FALSE or the builtin's error; the GUI keeps its ImGui context (no fresh
// start, which would lose open popups, tabs and trees), and the table works on.
#include "engine/run_source.h"
#include "unit/gui/gui_test_support.h"

namespace zvb::test {
namespace {

using GuiTableCalls = GuiScreen;

TEST_F(GuiTableCalls, CallsTheTableCannotTakeGiveFalseOrAnError) {
    struct Case {
        const char* program;  // run inside the table "t" of 3 columns
        const char* printed;
    };
    const Case cases[] = {
        {"PRINT GUI.TABLE_SET_COLUMN_INDEX(0)\nGUI.TABLE_NEXT_ROW\nPRINT GUI.TABLE_SET_COLUMN_INDEX(0)",
         "FALSE\nTRUE\n"},
        {"GUI.TABLE_NEXT_ROW\nPRINT GUI.TABLE_SET_COLUMN_INDEX(-1); GUI.TABLE_SET_COLUMN_INDEX(-5); "
         "GUI.TABLE_SET_COLUMN_INDEX(3); GUI.TABLE_SET_COLUMN_INDEX(2)",
         "FALSEFALSEFALSETRUE\n"},
        {"PRINT GUI.TABLE_NEXT_COLUMN(); GUI.TABLE_SET_COLUMN_INDEX(-1); GUI.TABLE_SET_COLUMN_INDEX(1)",
         "TRUEFALSETRUE\n"},
        // the table begun a second time in the frame, without a row yet
        {"GUI.END_TABLE\nX = GUI.BEGIN_TABLE(\"t\", 3)\nPRINT GUI.TABLE_SET_COLUMN_INDEX(1)", "FALSE\n"},
        {"GUI.TABLE_NEXT_ROW\nGUI.TABLE_SETUP_COLUMN \"late\"",
         "GUI.TABLE_SETUP_COLUMN: Need to call TableSetupColumn() before first row!\n"},
        {"GUI.TABLE_SETUP_COLUMN \"both\", 8 + 16", "GUI.TABLE_SETUP_COLUMN: ImIsPowerOfTwo(flags & "
                                                     "ImGuiTableColumnFlags_WidthMask_)\n"},
        // every column disabled: the first is shown, at the first row or at the end
        {"FOR I = 1 TO 3\n  GUI.TABLE_SETUP_COLUMN \"off\", 1\nNEXT\nGUI.TABLE_HEADERS_ROW\n"
         "PRINT GUI.TABLE_SET_COLUMN_INDEX(0); GUI.TABLE_SET_COLUMN_INDEX(1)",
         "TRUEFALSE\n"},
        {"FOR I = 1 TO 3\n  GUI.TABLE_SETUP_COLUMN \"off\", 1\nNEXT\nGUI.END_TABLE", ""},
    };
    // A plain table, and one that scrolls in a region of its own.
    for (int64_t flags : {int64_t{ImGuiTableFlags_Borders}, int64_t{ImGuiTableFlags_ScrollY}}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(k.program);
            static int marker;
            ImGui::GetIO().UserData = &marker;  // a fresh context would not hold it
            out.clear();
            const std::string logged = written_to(2, [&] {
                c("GUI.BEGIN", {S("W"), I(0), I(0), I(400), I(300)});
                ASSERT_TRUE(truth("GUI.BEGIN_TABLE", {S("t"), I(3), I(flags)}));
                run_source(vm, std::string("TRY\n") + k.program + "\nCATCH\n  PRINT ERRMSG$\nENDTRY\n");
                c("GUI.END_TABLE");
                c("GUI.END");
                flip();
            });
            EXPECT_EQ(out, k.printed);
            EXPECT_EQ(logged, "");
            EXPECT_EQ(ImGui::GetIO().UserData, &marker);
            c("GUI.BEGIN", {S("W")});
            ASSERT_TRUE(truth("GUI.BEGIN_TABLE", {S("t"), I(3), I(flags)}));
            EXPECT_TRUE(truth("GUI.TABLE_NEXT_COLUMN"));
            c("GUI.END_TABLE");
            c("GUI.END");
            flip();
        }
    }
}

// A hideable table whose columns are all hidden by default shows its first one.
TEST_F(GuiTableCalls, EveryColumnHiddenShowsTheFirst) {
    for (int frame = 0; frame < 3; ++frame) {
        c("GUI.BEGIN", {S("W"), I(0), I(0), I(400), I(300)});
        ASSERT_TRUE(truth("GUI.BEGIN_TABLE", {S("h"), I(2), I(ImGuiTableFlags_Hideable)}));
        for (const char* label : {"a", "b"})
            c("GUI.TABLE_SETUP_COLUMN", {S(label), I(ImGuiTableColumnFlags_DefaultHide)});
        c("GUI.TABLE_NEXT_ROW");
        EXPECT_TRUE(truth("GUI.TABLE_SET_COLUMN_INDEX", {I(0)}));
        EXPECT_FALSE(truth("GUI.TABLE_SET_COLUMN_INDEX", {I(1)}));
        c("GUI.END_TABLE");
        c("GUI.END");
        EXPECT_NO_THROW(flip());
    }
}

// ImGui counts the times a table is begun in a frame in 16 bits (past 32767 it read
// before its list): the 1001st begin in a frame is refused, and the next frame's works.
TEST_F(GuiTableCalls, ATableBegunTooOftenInAFrameIsRefused) {
    run_source(vm, "X = GUI.BEGIN(\"W\")\nN = 0\nTRY\n  DO WHILE N < 32769\n"
                   "    IF GUI.BEGIN_TABLE(\"t\", 2) THEN GUI.END_TABLE\n    N = N + 1\n  LOOP\n"
                   "CATCH\n  PRINT N; \" \"; ERRMSG$\nENDTRY\nGUI.END\nSCREENFLIP\n");
    EXPECT_EQ(out, "1000 GUI.BEGIN_TABLE: a table is begun at most 1000 times in a frame\n");
    c("GUI.BEGIN", {S("W")});
    EXPECT_TRUE(truth("GUI.BEGIN_TABLE", {S("t"), I(2)}));
    EXPECT_TRUE(truth("GUI.TABLE_NEXT_COLUMN"));
    c("GUI.END_TABLE");
    c("GUI.END");
    EXPECT_NO_THROW(flip());
}

// ImGui finds a column's label by where it begins among the table's labels, kept in 16
// bits: a label that would begin past 32767 bytes is refused (it would show a part of
// another column's label), and the columns before it keep their own.
TEST_F(GuiTableCalls, ColumnLabelsPastSixteenBitOffsetsAreRefused) {
    struct Case {
        size_t first;        // bytes of the first column's label
        const char* second;  // the second column's label as shown, or the error
    };
    const std::string error =
        "#99 GUI.TABLE_SETUP_COLUMN: column labels too long (a label begins at most 32767 bytes into the table's labels)";
    const Case cases[] = {{32766, "second"}, {32767, error.c_str()}, {65535, error.c_str()}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.first);
        c("GUI.BEGIN", {S("W"), I(0), I(0), I(400), I(300)});
        ASSERT_TRUE(truth("GUI.BEGIN_TABLE", {S("t"), I(2)}));
        c("GUI.TABLE_SETUP_COLUMN", {value_from_string(std::string(k.first, 'x'))});
        if (k.second[0] == '#') {
            EXPECT_EQ(err("GUI.TABLE_SETUP_COLUMN", {S("second")}), k.second);
        } else {
            c("GUI.TABLE_SETUP_COLUMN", {S("second")});
            c("GUI.TABLE_HEADERS_ROW");
            EXPECT_STREQ(ImGui::TableGetColumnName(1), k.second);
        }
        EXPECT_EQ(ImGui::TableGetColumnName(0), std::string(k.first, 'x'));
        c("GUI.END_TABLE");
        c("GUI.END");
        EXPECT_NO_THROW(flip());
    }
}

}  // namespace
}  // namespace zvb::test
