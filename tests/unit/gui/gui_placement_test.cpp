// GUI calls made where ImGui cannot take them: table calls while another container is
// the innermost, sizes that are no finite number of pixels, ImGui's own flag bits, ends
// and pops that would take what a container pushed, tables begun again, and an ImGui
// check that fails with a table half drawn. Each ends in the builtin's error or does
// nothing, and the frames after it draw.
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "engine/builtin_registry.h"
#include "gui/gui_state.h"
#include "imgui_internal.h"
#include "unit/gui/gui_test_support.h"

namespace zvb::test {
namespace {

struct GuiPlacement : GuiScreen {
    // A normal frame: a window with a table whose first column is visible.
    void expect_a_working_frame() {
        EXPECT_TRUE(truth("GUI.BEGIN", {S("After"), I(0), I(0), I(300), I(200)}));
        EXPECT_TRUE(truth("GUI.BEGIN_TABLE", {S("after"), I(2)}));
        EXPECT_TRUE(truth("GUI.TABLE_NEXT_COLUMN"));
        c("GUI.END_TABLE");
        c("GUI.END");
        EXPECT_NO_THROW(flip());
    }
    void define(const char* name, BuiltinBody body) {
        table_define_row(vm.builtins, BuiltinRow{name, 0, 0, body});
    }
};

// Each container is opened in a table's cell and ended by `close`; while it is open the
// table calls do nothing, and once it is ended they act again. Tree nodes and ids open
// inside the cell leave the table calls acting.
TEST_F(GuiPlacement, TableCallsActOnlyWhileTheirTableIsTheInnermostContainer) {
    struct Container {
        const char* kind;
        std::function<void()> open, close;
        bool table_acts;
    };
    const Container containers[] = {
        {"child", [&] { c("GUI.BEGIN_CHILD", {S("c"), I(80), I(40)}); }, [&] { c("GUI.END_CHILD"); }, false},
        {"main menu bar", [&] { ASSERT_TRUE(truth("GUI.BEGIN_MAIN_MENU_BAR")); },
         [&] { c("GUI.END_MAIN_MENU_BAR"); }, false},
        {"menu bar", [&] { ASSERT_TRUE(truth("GUI.BEGIN_MENU_BAR")); }, [&] { c("GUI.END_MENU_BAR"); }, false},
        {"popup",
         [&] {
             c("GUI.OPEN_POPUP", {S("p")});
             ASSERT_TRUE(truth("GUI.BEGIN_POPUP", {S("p")}));
         },
         [&] { c("GUI.END_POPUP"); }, false},
        {"tab bar", [&] { ASSERT_TRUE(truth("GUI.BEGIN_TAB_BAR", {S("tabs")})); }, [&] { c("GUI.END_TAB_BAR"); },
         false},
        {"window", [&] { c("GUI.BEGIN", {S("Other")}); }, [&] { c("GUI.END"); }, false},
        {"id and tree node",
         [&] {
             c("GUI.PUSH_ID", {I(3)});
             ImGui::SetNextItemOpen(true);
             ASSERT_TRUE(truth("GUI.TREE_NODE", {S("n")}));
         },
         [&] {
             c("GUI.TREE_POP");
             c("GUI.POP_ID");
         },
         true},
    };
    for (const Container& box : containers) {
        SCOPED_TRACE(box.kind);
        const std::string logged = written_to(2, [&] {
            c("GUI.BEGIN", {S("W"), I(0), I(0), I(400), I(300), I(ImGuiWindowFlags_MenuBar)});
            ASSERT_TRUE(truth("GUI.BEGIN_TABLE", {S("t"), I(3)}));
            c("GUI.TABLE_SETUP_COLUMN", {S("a")});
            c("GUI.TABLE_HEADERS_ROW");
            EXPECT_TRUE(truth("GUI.TABLE_NEXT_COLUMN"));
            box.open();
            c("GUI.TABLE_NEXT_ROW", {I(0), I(30)});
            // Set up after the first row: ImGui's error where the table acts.
            EXPECT_EQ(err("GUI.TABLE_SETUP_COLUMN", {S("late")}) == "no error", !box.table_acts);
            c("GUI.TABLE_HEADERS_ROW");
            EXPECT_EQ(truth("GUI.TABLE_NEXT_COLUMN"), box.table_acts);
            EXPECT_EQ(truth("GUI.TABLE_SET_COLUMN_INDEX", {I(0)}), box.table_acts);
            box.close();
            EXPECT_TRUE(truth("GUI.TABLE_NEXT_COLUMN"));
            c("GUI.END_TABLE");
            c("GUI.END");
            flip();
            expect_a_working_frame();
        });
        EXPECT_EQ(logged, "");
    }
}

// The case: a table whose outer size ImGui took as infinite fails its clipping
// check in its first column. The table cannot be brought back to where it stood, so
// the GUI starts again on a fresh context; the table's end and SCREENFLIP do nothing
// harmful, and the next frame is a normal one.
Value begin_unbounded_table(VM&, Args) {
    const float huge = std::numeric_limits<float>::infinity();
    if (ImGui::BeginTable("t", 2, 0, ImVec2(huge, huge))) gui_scope_open(GuiScope::TABLE);
    return Value();
}

TEST_F(GuiPlacement, AFailedCheckThatLeavesATableHalfDrawnStartsTheGuiAfresh) {
    define("TEST.BEGIN_UNBOUNDED_TABLE", gui_guarded<begin_unbounded_table>);
    flip();
    c("GUI.BEGIN", {S("W")});
    c("TEST.BEGIN_UNBOUNDED_TABLE");
    ASSERT_EQ(ImGui::GetFrameCount(), 2);
    EXPECT_EQ(err("GUI.TABLE_NEXT_COLUMN").rfind("#99 GUI.TABLE_NEXT_COLUMN: ", 0), 0u);
    EXPECT_EQ(ImGui::GetFrameCount(), 1);  // a fresh context's first frame
    EXPECT_FALSE(truth("GUI.TABLE_NEXT_COLUMN"));
    EXPECT_NO_THROW(c("GUI.END_TABLE"));
    EXPECT_NO_THROW(c("GUI.END"));
    EXPECT_NO_THROW(flip());
    expect_a_working_frame();
}

TEST_F(GuiPlacement, SizesAndPositionsAreFinitePixels) {
    struct Case {
        const char* builtin;
        std::vector<Value> args;  // the extent under test is the value 0.125
        double largest;
    };
    const double window = 32767, widget = 1e6;  // ImGui keeps a window's place and size in 16 bits
    const Case cases[] = {
        {"GUI.BEGIN", {S("n1"), F(0.125), I(0), I(100), I(100)}, window},
        {"GUI.BEGIN", {S("n2"), I(0), I(0), I(100), F(0.125)}, window},
        {"GUI.BEGIN_CHILD", {S("c"), F(0.125)}, widget},
        {"GUI.BUTTON", {S("b"), I(10), F(0.125)}, widget},
        {"GUI.DUMMY", {F(0.125), I(1)}, widget},
        {"GUI.SET_CURSOR_SCREEN_POS", {I(1), F(0.125)}, widget},
        {"GUI.SET_NEXT_ITEM_WIDTH", {F(0.125)}, widget},
        {"GUI.SELECTABLE", {S("s"), B(false), I(0), F(0.125)}, widget},
        {"GUI.BEGIN_TABLE", {S("t"), I(2), I(0), I(0), F(0.125)}, widget},
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {1e30, -1e30, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 1e6 + 1, 32768.0}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.builtin) + " " + std::to_string(bad));
            c("GUI.BEGIN", {S("W")});
            std::vector<Value> args = k.args;
            for (Value& v : args)
                if (v.type == ValueType::FLOAT64 && value_to_double(v) == 0.125) v = F(bad);
            const std::string refused = "#99 " + std::string(k.builtin) + ": size or position out of range";
            if (std::fabs(bad) <= k.largest)
                EXPECT_NE(err(k.builtin, args), refused);
            else
                EXPECT_EQ(err(k.builtin, args), refused);
            c("GUI.END");
            flip();
        }
    }
    c("GUI.BEGIN", {S("W")});
    ASSERT_TRUE(truth("GUI.BEGIN_TABLE", {S("t"), I(2)}));
    for (const double bad : {1e30, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(err("GUI.TABLE_NEXT_ROW", {I(0), F(bad)}), "#99 GUI.TABLE_NEXT_ROW: size or position out of range");
        EXPECT_EQ(err("GUI.TABLE_SETUP_COLUMN", {S("a"), I(0), F(bad)}),
                  "#99 GUI.TABLE_SETUP_COLUMN: size or position out of range");
    }
    for (const Case& k : cases) {  // the largest extents are taken
        std::vector<Value> args = k.args;
        for (Value& v : args)
            if (v.type == ValueType::FLOAT64 && value_to_double(v) == 0.125) v = F(-k.largest);
        EXPECT_EQ(err(k.builtin, args), "no error") << k.builtin;
    }
    // A list box's height counts items: one taller than the largest extent is refused;
    // an index outside the items comes back as it was.
    const Value items = A({S("a"), S("b")});
    EXPECT_EQ(err("GUI.LISTBOX", {S("l"), I(0), items, I(2147483647)}),
              "#99 GUI.LISTBOX: size or position out of range");
    EXPECT_EQ(value_to_int64(c("GUI.LISTBOX", {S("l"), I(2147483647), items, I(3)})), 2147483647);
    c("GUI.END");
    flip();
    expect_a_working_frame();
}

// A colour component is taken within 0 to 255, and one that is no number as 0: ImGui
// turns colours into bytes with casts that take neither.
TEST_F(GuiPlacement, ColourComponentsStayWithinTheirRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    c("GUI.PUSH_STYLE_COLOR", {I(21), A({F(nan), F(std::numeric_limits<double>::infinity()), I(-5), I(300)})});
    const ImVec4 pushed = ImGui::GetStyle().Colors[ImGuiCol_Button];
    EXPECT_EQ(pushed.x, 0.0f);
    EXPECT_EQ(pushed.y, 1.0f);
    EXPECT_EQ(pushed.z, 0.0f);
    EXPECT_EQ(pushed.w, 1.0f);
    c("GUI.BEGIN", {S("W")});
    EXPECT_FALSE(truth("GUI.COLOR", {S("c"), A({F(nan), F(1e30), I(0), I(255)})}));
    c("GUI.END");
    c("GUI.POP_STYLE_COLOR");
    flip();
    expect_a_working_frame();
}

// Bits outside a kind's public flags are ImGui's own state (a child, a popup, a menu,
// a tooltip): they are dropped, and the call does what its public flags say.
TEST_F(GuiPlacement, ImGuisOwnFlagBitsNeverReachIt) {
    ASSERT_TRUE(truth("GUI.BEGIN", {S("W"), I(ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu)}));
    EXPECT_EQ(ImGui::GetCurrentWindow()->Flags & ~((ImGuiWindowFlags_UnsavedDocument << 1) - 1), 0);
    EXPECT_TRUE(truth("GUI.BEGIN_CHILD", {S("c"), I(100), I(50), B(false),
                                          I(ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoMove)}));
    EXPECT_EQ(ImGui::GetCurrentWindow()->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip), 0);
    c("GUI.END_CHILD");
    c("GUI.SELECTABLE", {S("s"), B(false), I(-1)});
    if (truth("GUI.BEGIN_TAB_BAR", {S("tabs"), I(1 << 20)})) {  // a dock node's tab bar pushes no id
        if (truth("GUI.BEGIN_TAB_ITEM", {S("one"), I(0), I(ImGuiTabItemFlags_Button)})) c("GUI.END_TAB_ITEM");
        c("GUI.END_TAB_BAR");
    }
    c("GUI.END");
    flip();
    expect_a_working_frame();
}

// An end or pop never takes what a container pushed for itself, and ending a container
// ends the tree nodes and ids opened inside it: ImGui has nothing to complain of.
TEST_F(GuiPlacement, TreeNodesAndIdsEndWithTheirContainer) {
    const std::string logged = written_to(2, [&] {
        c("GUI.BEGIN", {S("W"), I(0), I(0), I(400), I(300)});
        ASSERT_TRUE(truth("GUI.BEGIN_TABLE", {S("t"), I(2)}));
        c("GUI.TABLE_NEXT_COLUMN");
        c("GUI.PUSH_ID", {S("row")});
        c("GUI.POP_ID");
        c("GUI.POP_ID");  // the table's own id stays
        c("GUI.TREE_POP");
        EXPECT_TRUE(truth("GUI.TABLE_NEXT_COLUMN"));
        c("GUI.PUSH_ID", {I(1)});
        ImGui::SetNextItemOpen(true);
        ASSERT_TRUE(truth("GUI.TREE_NODE", {S("open")}));
        c("GUI.END_TABLE");  // ends the tree node and the id first
        ImGui::SetNextItemOpen(true);
        ASSERT_TRUE(truth("GUI.TREE_NODE", {S("outer")}));
        c("GUI.PUSH_ID", {I(2)});
        c("GUI.TREE_POP");  // the id inside it first
        c("GUI.END");
        flip();
        expect_a_working_frame();
    });
    EXPECT_EQ(logged, "");
}

TEST_F(GuiPlacement, TreeNodesNestAtMostThirtyOneDeep) {
    c("GUI.BEGIN", {S("W")});
    for (int depth = 0; depth < 31; ++depth) {
        ImGui::SetNextItemOpen(true);
        ASSERT_TRUE(truth("GUI.TREE_NODE", {S("n")})) << depth;
    }
    EXPECT_EQ(err("GUI.TREE_NODE", {S("n")}), "#99 GUI.TREE_NODE: tree nodes nested too deeply");
    c("GUI.END");
    flip();
    expect_a_working_frame();
}

// A window begun again inside itself would append to itself, and its end would take
// the containers of the outer begin: refused, as a table begun again in the same frame
// with another column count (ImGui changes the table before it checks).
TEST_F(GuiPlacement, WhatImGuiWouldTakeOverIsRefused) {
    c("GUI.BEGIN", {S("W")});
    ASSERT_TRUE(truth("GUI.BEGIN_TABLE", {S("t"), I(2)}));
    EXPECT_EQ(err("GUI.BEGIN", {S("W")}), "#99 GUI.BEGIN: this window is open already");
    EXPECT_EQ(err("GUI.BEGIN", {S("Debug##Default")}), "#99 GUI.BEGIN: this window is open already");
    EXPECT_TRUE(truth("GUI.TABLE_NEXT_COLUMN"));
    c("GUI.END_TABLE");
    EXPECT_EQ(err("GUI.BEGIN_TABLE", {S("t"), I(3)}),
              "#99 GUI.BEGIN_TABLE: BeginTable(): Cannot change columns count mid-frame while preserving same ID");
    c("GUI.END");
    ASSERT_TRUE(truth("GUI.BEGIN_MAIN_MENU_BAR"));
    EXPECT_EQ(err("GUI.BEGIN_MAIN_MENU_BAR"), "#99 GUI.BEGIN_MAIN_MENU_BAR: the main menu bar is open already");
    c("GUI.END_MAIN_MENU_BAR");
    EXPECT_EQ(ImGui::GetFrameCount(), 1);  // no restart on the way
    flip();
    expect_a_working_frame();
}

}  // namespace
}  // namespace zvb::test
