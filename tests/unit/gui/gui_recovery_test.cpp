// A GUI builtin that fails an ImGui check (its runtime error caught) leaves every open
// container as it was: the container's own next calls answer as before, its end
// closes it, and ImGui writes nothing to standard error. One failing builtin begins
// nothing before it fails, the other fails in a window it has half begun.
#include <functional>
#include <string>

#include "engine/builtin_registry.h"
#include "gui/gui_state.h"
#include "unit/gui/gui_test_support.h"

namespace zvb::test {
namespace {

struct GuiRecovery : GuiScreen {
    SDL_FPoint opener{};  // where a click opens the container (a tree node, a menu)

    // The room left and the size of the window the calls draw in, as text.
    std::string room() {
        std::string text;
        for (const char* query : {"GUI.AVAIL_WIDTH", "GUI.AVAIL_HEIGHT", "GUI.WINDOW_WIDTH", "GUI.WINDOW_HEIGHT"})
            text += value_to_string(c(query)) + " ";
        return text;
    }
    // Passes on whether a container that opens on a click is open; while it is not,
    // its opener was the last item.
    bool clicked_open(bool open) {
        if (!open) opener = centre_of_last_item();
        return open;
    }
    void begin_window(int64_t flags = 0) {
        c("GUI.BEGIN", {S("W"), I(10), I(30), I(320), I(240), I(flags)});
    }
};

// `open` begins the container and what holds it and answers whether it is open;
// `probe` is the container's own next calls, as text; `close` ends what `open` began.
struct Container {
    const char* kind;
    std::function<bool()> open;
    std::function<std::string()> probe;
    std::function<void()> close;
};

struct Failure {
    const char* builtin;
    std::vector<Value> args;
    const char* error;
};

// A builtin that fails in a window it has half begun: ImGui's check of a child
// window's flags comes after the window is on its stack. (No GUI builtin hands ImGui
// its internal window flags.)
Value begin_half_a_window(VM&, Args) {
    ImGui::Begin("half", nullptr, ImGuiWindowFlags_ChildWindow);
    return Value();
}

TEST_F(GuiRecovery, AFailedCheckLeavesEveryOpenContainerAsItWas) {
    const Container containers[] = {
        {"window", [&] { begin_window(); return true; }, [&] { return room(); }, [&] { c("GUI.END"); }},
        {"child",
         [&] {
             begin_window();
             return truth("GUI.BEGIN_CHILD", {S("c"), I(200), I(120), B(true)});
         },
         [&] { return room(); },
         [&] {
             c("GUI.END_CHILD");
             c("GUI.END");
         }},
        {"table",
         [&] {
             begin_window();
             return truth("GUI.BEGIN_TABLE", {S("grid"), I(3)}) && truth("GUI.TABLE_NEXT_COLUMN");
         },
         [&] { return value_to_string(c("GUI.TABLE_NEXT_COLUMN")); },
         [&] {
             c("GUI.END_TABLE");
             c("GUI.END");
         }},
        {"tab bar",
         [&] {
             begin_window();
             return truth("GUI.BEGIN_TAB_BAR", {S("tabs")}) && truth("GUI.BEGIN_TAB_ITEM", {S("One")});
         },
         [&] { return room(); },
         [&] {
             c("GUI.END_TAB_ITEM");
             if (truth("GUI.BEGIN_TAB_ITEM", {S("Two")})) c("GUI.END_TAB_ITEM");
             c("GUI.END_TAB_BAR");
             c("GUI.END");
         }},
        {"menu bar",
         [&] {
             begin_window(ImGuiWindowFlags_MenuBar);
             return truth("GUI.BEGIN_MENU_BAR");
         },
         [&] { return room(); },
         [&] {
             c("GUI.END_MENU_BAR");
             c("GUI.END");
         }},
        {"main menu bar", [&] { return truth("GUI.BEGIN_MAIN_MENU_BAR"); }, [&] { return room(); },
         [&] { c("GUI.END_MAIN_MENU_BAR"); }},
        {"menu",
         [&] {
             c("GUI.BEGIN_MAIN_MENU_BAR");
             return clicked_open(truth("GUI.BEGIN_MENU", {S("File")}));
         },
         [&] { return room(); },
         [&] {
             c("GUI.END_MENU");
             c("GUI.END_MAIN_MENU_BAR");
         }},
        {"popup",
         [&] {
             begin_window();
             c("GUI.OPEN_POPUP", {S("p")});
             return truth("GUI.BEGIN_POPUP", {S("p")});
         },
         [&] { return room(); },
         [&] {
             c("GUI.END_POPUP");
             c("GUI.END");
         }},
        {"tree",
         [&] {
             begin_window();
             return clicked_open(truth("GUI.TREE_NODE", {S("node")}));
         },
         [&] { return room(); },
         [&] {
             c("GUI.TREE_POP");
             c("GUI.END");
         }},
    };
    const Failure failures[] = {
        {"GUI.BEGIN_TABLE", {S("none"), I(0)},
         "#99 GUI.BEGIN_TABLE: columns_count > 0 && columns_count < IMGUI_TABLE_MAX_COLUMNS"},
        {"TEST.HALF_BEGIN", {}, "#99 TEST.HALF_BEGIN: (flags & ImGuiWindowFlags_NoTitleBar) != 0"},
    };
    table_define_row(vm.builtins, BuiltinRow{"TEST.HALF_BEGIN", 0, 0, gui_guarded<begin_half_a_window>});
    for (const Container& box : containers) {
        SCOPED_TRACE(box.kind);
        c("SCREEN", {I(640), I(480)});  // a fresh GUI for each container
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
        bool open = false;
        for (int f = 0; f < 12 && !open; ++f) {
            click_script(f, opener);
            open = box.open();
            box.close();
            flip();
        }
        ASSERT_TRUE(open);
        for (const Failure& failure : failures) {
            SCOPED_TRACE(failure.builtin);
            const std::string logged = written_to(2, [&] {
                ASSERT_TRUE(box.open());
                const std::string before = box.probe();
                EXPECT_EQ(err(failure.builtin, failure.args), failure.error);
                EXPECT_EQ(box.probe(), before);
                EXPECT_NO_THROW(box.close());
                EXPECT_NO_THROW(flip());
                EXPECT_TRUE(box.open());  // and the next frame is a normal one
                EXPECT_NO_THROW(box.close());
                EXPECT_NO_THROW(flip());
            });
            EXPECT_EQ(logged, "");
        }
    }
}

// Where a failed GUI.BEGIN would have placed its window goes nowhere: the next new
// window takes the size any new window takes.
TEST_F(GuiRecovery, AFailedBeginLeavesNoPlacementForTheNextWindow) {
    begin_window();
    EXPECT_EQ(err("GUI.BEGIN", {S(""), I(20), I(30), I(123), I(77)}), "#99 GUI.BEGIN: name != NULL && name[0] != '\\0'");
    c("GUI.BEGIN", {S("Next")});
    const std::string next = room();
    c("GUI.END");
    c("GUI.BEGIN", {S("Plain")});
    EXPECT_EQ(room(), next);
    c("GUI.END");
    c("GUI.END");
    flip();
}

}  // namespace
}  // namespace zvb::test
