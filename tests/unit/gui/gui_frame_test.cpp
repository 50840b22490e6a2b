// The GUI's frame cycle and its guard: the not-initialized and window-closed errors,
// scopes left open or ended out of order, the bounds on open scopes and pushed colours,
// ImGui's assertions raised as runtime errors that TRY catches, mistakes ImGui
// recovers from, and a normal frame after each.
#include <fstream>

#include "gui/gui_state.h"
#include "imgui_internal.h"
#include "unit/gui/gui_test_support.h"

namespace zvb::test {
namespace {

using GuiFrame = GuiScreen;

TEST_F(GuiFrame, BuiltinsNeedTheScreenButFlagAndColDoNot) {
    EXPECT_TRUE(truth("GUI.BEGIN", {S("W")}));
    c("GFX.CLOSE");
    EXPECT_EQ(err("GUI.TEXT", {S("x")}), "#99 GUI.TEXT: ImGui not initialized (call SCREEN first)");
    EXPECT_EQ(err("GUI.END"), "#99 GUI.END: ImGui not initialized (call SCREEN first)");
    EXPECT_EQ(value_to_int64(c("GUI.FLAG", {S("NoDecoration")})), 43);
    EXPECT_EQ(value_to_int64(c("GUI.COL", {S("tab")})), 35);
    EXPECT_EQ(err("GUI.BUTTON"), "#23 GUI.BUTTON: expected at least 1 argument(s), got 0");
    c("SCREEN", {I(320), I(200)});
    EXPECT_TRUE(truth("GUI.BEGIN", {S("W")}));  // a fresh context with its frame open
    flip();
}

// After the user closed the window (its quit event ends the GUI in SCREENFLIP, at once or
// after a SLEEP read it), the GUI says so; after the program's own GFX.CLOSE it is simply
// not up.
TEST_F(GuiFrame, AfterTheUserClosedTheWindowTheGuiSaysSo) {
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    for (const char* wait : {"", "SLEEP 20\n"}) {
        push(quit);
        run_source(vm, wait);
        EXPECT_TRUE(truth("GUI.BEGIN", {S("W")})) << wait;
        c("GUI.END");
        flip();
        EXPECT_EQ(err("GUI.TEXT", {S("x")}), "#99 GUI.TEXT: the window was closed (call SCREEN to open a new one)")
            << wait;
        c("SCREEN", {I(320), I(200)});
    }
    EXPECT_TRUE(truth("GUI.BEGIN", {S("W")}));
    c("GFX.CLOSE");
    EXPECT_EQ(err("GUI.TEXT", {S("x")}), "#99 GUI.TEXT: ImGui not initialized (call SCREEN first)");
}

// ImGui's recovery keeps its stacks' sizes in 16-bit numbers: every builtin that opens a
// scope is refused once 1000 are open, and colours once 1000 are pushed, with nothing
// pushed; the frame still ends, and the next one is a normal one.
TEST_F(GuiFrame, OpenScopesAndPushedColoursAreBounded) {
    struct Opener {
        const char* builtin;
        std::vector<Value> args;
    };
    const Opener openers[] = {
        {"GUI.PUSH_ID", {I(1)}},           {"GUI.BEGIN", {S("Another")}},      {"GUI.BEGIN_CHILD", {S("c")}},
        {"GUI.TREE_NODE", {S("n")}},       {"GUI.BEGIN_TABLE", {S("t"), I(2)}}, {"GUI.BEGIN_TAB_BAR", {S("b")}},
        {"GUI.BEGIN_TAB_ITEM", {S("i")}},  {"GUI.BEGIN_POPUP", {S("p")}},      {"GUI.BEGIN_POPUP_MODAL", {S("m")}},
        {"GUI.BEGIN_MENU_BAR", {}},        {"GUI.BEGIN_MENU", {S("m")}},       {"GUI.BEGIN_MAIN_MENU_BAR", {}},
    };
    // A window with a menu bar and a tab bar (where a tab item may open), filled with ids
    // up to the bound.
    run_source(vm, "X = GUI.BEGIN(\"W\", 1024)\nX = GUI.BEGIN_TAB_BAR(\"tabs\")\nGUI.OPEN_POPUP \"p\"\n"
                   "FOR I = 3 TO 1000\n  GUI.PUSH_ID I\nNEXT\n");
    for (const Opener& k : openers)
        EXPECT_EQ(err(k.builtin, k.args),
                  "#99 " + std::string(k.builtin) + ": too many open windows, containers, tree nodes and ids (at most 1000)");
    EXPECT_NO_THROW(flip());

    out.clear();
    run_source(vm, "N = 0\nTRY\n  DO WHILE N < 32768\n    GUI.PUSH_STYLE_COLOR 21, [255, 0, 0, 255]\n"
                   "    N = N + 1\n  LOOP\nCATCH\n  PRINT N; \" \"; ERRMSG$\nENDTRY\n"
                   "X = GUI.BEGIN(\"W\")\nGUI.END\n");
    EXPECT_EQ(out, "1000 GUI.PUSH_STYLE_COLOR: too many colors pushed (at most 1000)\n");
    EXPECT_EQ(ImGui::GetCurrentContext()->ColorStack.Size, 1000);
    EXPECT_NO_THROW(flip());
    EXPECT_EQ(ImGui::GetCurrentContext()->ColorStack.Size, 0);
    EXPECT_TRUE(truth("GUI.BEGIN", {S("Next")}));
    c("GUI.END");
    EXPECT_NO_THROW(flip());
}

// ImGui never frees a window and numbers its windows in 16 bits (past 32767 the next
// change of focus read outside its list): new titles and open popups stop at 20000,
// while every window made before, one kept by a "###" id among them, still opens. More
// than 1000 tooltips in a frame (each a window of its own) are refused too.
TEST_F(GuiFrame, WindowsAndTooltipsAreBounded) {
    run_source(vm,
               "X = GUI.BEGIN(\"Score 0###score\")\nGUI.END\nN = 1\nTRY\n  DO WHILE N < 32768\n"
               "    X = GUI.BEGIN(\"Window \" + STR$(N))\n    GUI.END\n    N = N + 1\n  LOOP\n"
               "CATCH\n  PRINT ERRMSG$\nENDTRY\n"
               "PRINT GUI.BEGIN(\"Window 1\")\nGUI.END\nPRINT GUI.BEGIN(\"Score \" + STR$(N) + \"###score\")\n"
               "GUI.OPEN_POPUP \"new\"\nTRY\n  PRINT GUI.BEGIN_POPUP(\"new\")\nCATCH\n  PRINT ERRMSG$\nENDTRY\n"
               "N = 0\nTRY\n  DO WHILE N < 2000\n    GUI.TOOLTIP \"tip\"\n    N = N + 1\n  LOOP\nCATCH\n"
               "  PRINT N; \" \"; ERRMSG$\nENDTRY\nGUI.END\n");
    EXPECT_EQ(out,
              "GUI.BEGIN: too many windows and popups (at most 20000)\nTRUE\nTRUE\n"
              "GUI.BEGIN_POPUP: too many windows and popups (at most 20000)\n"
              "1000 GUI.TOOLTIP: too many tooltips in one frame (at most 1000)\n");
    EXPECT_LT(ImGui::GetCurrentContext()->WindowsFocusOrder.Size, INT16_MAX);
    EXPECT_NO_THROW(flip());
    EXPECT_TRUE(truth("GUI.BEGIN", {S("Window 2")}));
    for (int i = 0; i < 1000; ++i) c("GUI.TOOLTIP", {S("again")});
    c("GUI.END");
    EXPECT_NO_THROW(flip());
}

// ImGui's report of a mistake goes to standard error and nowhere else: a mistake made
// in a loop leaves nothing behind in memory.
TEST_F(GuiFrame, RepeatedMistakesKeepNoLog) {
    const std::string logged = written_to(2, [&] {
        run_source(vm, "X = GUI.BEGIN(\"W\")\nFOR I = 1 TO 10000\n  GUI.POP_STYLE_COLOR\nNEXT\nGUI.END\n");
        EXPECT_TRUE(ImGui::GetCurrentContext()->DebugLogBuf.empty());
        flip();
    });
    size_t reports = 0;
    for (size_t at = logged.find("PopStyleColor() too many times"); at != std::string::npos;
         at = logged.find("PopStyleColor() too many times", at + 1))
        ++reports;
    EXPECT_EQ(reports, 10000u);
    EXPECT_TRUE(ImGui::GetCurrentContext()->DebugLogBuf.empty());
}

// Each program leaves scopes open, ends them in the wrong order or ends too many;
// nothing aborts, nothing is raised, and the next frame is a normal one.
TEST_F(GuiFrame, ScopesLeftOpenOrEndedOutOfOrderCostNothing) {
    const char* cases[] = {
        // a window with a tab bar, an open tab item and a table in it, none ended
        "GUI.BEGIN \"W\"\nIF GUI.BEGIN_TAB_BAR(\"tabs\") THEN\n  IF GUI.BEGIN_TAB_ITEM(\"One\") THEN\n"
        "    IF GUI.BEGIN_TABLE(\"t\", 2) THEN GUI.TABLE_NEXT_COLUMN\n  ENDIF\nENDIF\n",
        // the same, ended tab bar first: the table and the tab item end before it
        "GUI.BEGIN \"W\"\nB = GUI.BEGIN_TAB_BAR(\"tabs\")\nT = GUI.BEGIN_TAB_ITEM(\"One\")\n"
        "Q = GUI.BEGIN_TABLE(\"t\", 2)\nGUI.END_TAB_BAR\nGUI.END_TABLE\nGUI.END_TAB_ITEM\nGUI.END\n",
        // a child in a tab item, the tab item ended first
        "GUI.BEGIN \"W\"\nB = GUI.BEGIN_TAB_BAR(\"tabs\")\nT = GUI.BEGIN_TAB_ITEM(\"One\")\n"
        "C = GUI.BEGIN_CHILD(\"c\", 100, 50, TRUE)\nGUI.TEXT \"in\"\nGUI.END_TAB_ITEM\nGUI.END_CHILD\nGUI.END\n",
        // a popup in a menu bar, the bar ended first
        "GUI.BEGIN \"M\", 1024\nIF GUI.BEGIN_MENU_BAR() THEN\n  GUI.OPEN_POPUP \"p\"\n"
        "  IF GUI.BEGIN_POPUP(\"p\") THEN GUI.TEXT \"pop\"\n  GUI.END_MENU_BAR\n  GUI.END_POPUP\nENDIF\nGUI.END\n",
        // a window ended before the child in it
        "GUI.BEGIN \"W\"\nC = GUI.BEGIN_CHILD(\"c\")\nGUI.END\nGUI.END_CHILD\nGUI.END\n",
        // extra ends and pops
        "GUI.END\nGUI.END_MENU\nGUI.END_POPUP\nGUI.END_TABLE\nGUI.END_TAB_ITEM\nGUI.END_MAIN_MENU_BAR\n"
        "GUI.BEGIN \"W\"\nGUI.PUSH_STYLE_COLOR 21, [1, 2, 3, 4]\nGUI.POP_STYLE_COLOR 3\nGUI.PUSH_ID 7\n"
        "GUI.POP_ID\nGUI.POP_ID\nGUI.END\nGUI.END\n",
        // pushes never popped, and pops without a tree node
        "GUI.BEGIN \"W\"\nGUI.PUSH_ID \"x\"\nGUI.PUSH_STYLE_COLOR 2, [0, 0, 0, 255]\nGUI.TREE_POP\n"
        "IF GUI.TREE_NODE(\"n\") THEN GUI.TREE_POP\nGUI.TREE_POP\nGUI.END\nGUI.TREE_POP\n",
        // table builtins outside a table, a tab item outside a tab bar, a column out of range
        "GUI.BEGIN \"W\"\nPRINT GUI.TABLE_NEXT_COLUMN(), GUI.BEGIN_TAB_ITEM(\"x\"), GUI.TABLE_SET_COLUMN_INDEX(0)\n"
        "IF GUI.BEGIN_TABLE(\"t\", 3) THEN\n  GUI.TABLE_NEXT_ROW\n  PRINT GUI.TABLE_SET_COLUMN_INDEX(5)\n"
        "  GUI.END_TABLE\nENDIF\nGUI.CLOSE_CURRENT_POPUP\n",
    };
    for (const char* program : cases) {
        SCOPED_TRACE(program);
        for (int frame = 0; frame < 2; ++frame) {
            EXPECT_NO_THROW(run_source(vm, program));
            flip();
        }
        EXPECT_TRUE(truth("GUI.BEGIN", {S("After"), I(0), I(0), I(200), I(100)}));
        EXPECT_TRUE(truth("GUI.BEGIN_TABLE", {S("t"), I(2)}));
        c("GUI.END_TABLE");
        c("GUI.END");
        EXPECT_NO_THROW(flip());
    }
    EXPECT_NE(out.find("FALSE FALSE FALSE"), std::string::npos) << out;
}

// ImGui's assertions come back as runtime errors of the builtin; ImGui's stacks are
// back where they stood, so the window still ends and the frame still draws.
TEST_F(GuiFrame, ImGuiAssertionsAreTheBuiltinsErrors) {
    struct Case {
        const char* setup;  // run first, inside window "W"
        const char* builtin;
        std::vector<Value> args;
        const char* error;
    };
    const Case cases[] = {
        {"", "GUI.BEGIN_TABLE", {S("t"), I(0)}, "#99 GUI.BEGIN_TABLE: columns_count > 0 && columns_count < IMGUI_TABLE_MAX_COLUMNS"},
        {"", "GUI.BEGIN_TABLE", {S("t"), I(65)}, "#99 GUI.BEGIN_TABLE: a table has at most 64 columns"},
        {"Q = GUI.BEGIN_TABLE(\"t\", 2)\nGUI.TABLE_NEXT_ROW\n", "GUI.TABLE_SETUP_COLUMN", {S("late")},
         "#99 GUI.TABLE_SETUP_COLUMN: Need to call TableSetupColumn() before first row!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.builtin);
        c("GUI.BEGIN", {S("W")});
        run_source(vm, k.setup);
        EXPECT_EQ(err(k.builtin, k.args), k.error);
        c("GUI.END_TABLE");
        c("GUI.END");
        EXPECT_NO_THROW(flip());
        EXPECT_TRUE(truth("GUI.BEGIN", {S("Next")}));
        c("GUI.END");
        EXPECT_NO_THROW(flip());
    }
    run_source(vm,
               "GUI.BEGIN \"W\"\nTRY\n  X = GUI.BEGIN_TABLE(\"t\", 0)\nCATCH\n  PRINT \"caught: \"; ERRMSG$\nENDTRY\n"
               "GUI.END\nSCREENFLIP\n");
    EXPECT_NE(out.find("caught: GUI.BEGIN_TABLE: columns_count"), std::string::npos) << out;
}

// An assertion in SCREENFLIP's own GUI steps (here: a menu bar recorded open in a
// window without one) loses that frame only: the GUI starts again on a fresh context.
TEST_F(GuiFrame, AnAssertionInScreenflipRestartsTheGui) {
    c("GUI.BEGIN", {S("W")});
    flip();
    c("GUI.BEGIN", {S("W")});
    gui_scope_open(GuiScope::MENU_BAR);
    ASSERT_EQ(ImGui::GetFrameCount(), 2);
    EXPECT_NO_THROW(flip());
    EXPECT_EQ(ImGui::GetFrameCount(), 1);  // a fresh context's first frame
    EXPECT_TRUE(truth("GUI.BEGIN", {S("Again")}));
    EXPECT_TRUE(truth("GUI.BEGIN_TABLE", {S("t"), I(2)}));
    c("GUI.END");  // ends the table first
    EXPECT_FALSE(truth("GUI.TABLE_NEXT_COLUMN"));
    EXPECT_NO_THROW(flip());
    EXPECT_NO_THROW(flip());
}

// Colour indexes as programs number them: 56-59 move down two slots, 54 and 55 push an
// unchanged colour (pops still balance), anything else outside 0-59 is refused.
TEST_F(GuiFrame, PushStyleColorMapsTheColourSlots) {
    struct Case {
        int64_t index;
        int slot;  // the ImGui slot that turns red; -1: none
    };
    const Case cases[] = {{21, ImGuiCol_Button}, {53, ImGuiCol_DragDropTarget}, {54, -1}, {55, -1},
                          {56, ImGuiCol_NavCursor}, {59, ImGuiCol_ModalWindowDimBg}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        const ImGuiStyle before = ImGui::GetStyle();
        c("GUI.PUSH_STYLE_COLOR", {I(k.index), A({I(255), I(0), I(0), I(255), I(9)})});
        const ImGuiStyle& now = ImGui::GetStyle();
        for (int slot = 0; slot < ImGuiCol_COUNT; ++slot) {
            const bool red = now.Colors[slot].x == 1.0f && now.Colors[slot].y == 0.0f && now.Colors[slot].w == 1.0f;
            const bool same = now.Colors[slot].x == before.Colors[slot].x && now.Colors[slot].y == before.Colors[slot].y;
            EXPECT_TRUE(slot == k.slot ? red : same) << "slot " << slot;
        }
        c("GUI.POP_STYLE_COLOR");
    }
    for (int64_t bad : {-1, 60, 1000})
        EXPECT_EQ(err("GUI.PUSH_STYLE_COLOR", {I(bad), A({I(1), I(2), I(3), I(4)})}),
                  "#99 GUI.PUSH_STYLE_COLOR: invalid color index " + std::to_string(bad));
    EXPECT_EQ(err("GUI.PUSH_STYLE_COLOR", {I(21), A({I(1), I(2), I(3)})}),
              "#99 GUI.PUSH_STYLE_COLOR: color must be [r,g,b,a] array");
    EXPECT_EQ(err("GUI.PUSH_STYLE_COLOR", {I(21), I(5)}), "#99 GUI.PUSH_STYLE_COLOR: color must be [r,g,b,a] array");
    flip();
}

// ImGui's recovery log never reaches the program's standard output.
TEST_F(GuiFrame, RecoveryMessagesStayOffStandardOutput) {
    const std::string printed = written_to(1, [&] {
        c("GUI.BEGIN", {S("W")});
        c("GUI.POP_ID");
        c("GUI.POP_STYLE_COLOR", {I(2)});
        c("GUI.PUSH_ID", {S("left open")});
        c("GUI.END");
        flip();
        flip();
    });
    EXPECT_EQ(printed, "");
}

TEST_F(GuiFrame, NameTablesTakeAnyLetterCase) {
    struct Case {
        const char* builtin;
        const char* name;
        int64_t value;
    };
    const Case cases[] = {
        {"GUI.FLAG", "nomove", 4},           {"GUI.FLAG", "NoDecoration", 43}, {"GUI.FLAG", "noinputs", 197120},
        {"GUI.FLAG", "MenuBar", 1024},       {"GUI.FLAG", "nothing", 0},       {"GUI.COL", "text", 0},
        {"GUI.COL", "Tab", 35},              {"GUI.COL", "navcursor", 56},     {"GUI.COL", "NAVWINDOWINGHIGHLIGHT", 57},
        {"GUI.COL", "dragdroptarget", 53},   {"GUI.COL", "TitleBgActive", 11},
    };
    for (const Case& k : cases) EXPECT_EQ(value_to_int64(c(k.builtin, {S(k.name)})), k.value) << k.name;
    EXPECT_EQ(err("GUI.COL", {S("InputTextCursor")}), "#99 GUI.COL: unknown color 'InputTextCursor'");
    EXPECT_EQ(err("GUI.THEME", {S("Neon")}), "#99 GUI.THEME: unknown theme 'Neon' (use DARK, LIGHT, or CLASSIC)");
}

TEST_F(GuiFrame, SettingsFileIsWrittenInTheWorkingDirectory) {
    c("GUI.BEGIN", {S("Saved"), I(10), I(20), I(300), I(200)});
    c("GUI.END");
    flip();
    c("GFX.CLOSE");
    std::ifstream ini(dir / "imgui.ini");
    ASSERT_TRUE(ini.good());
    const std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[Window][Saved]"), std::string::npos) << text;
    c("SCREEN", {I(320), I(200)});
}

}  // namespace
}  // namespace zvb::test
