// The open scopes of a GUI frame, and where a call may be made.
//
// Scopes are kept as a stack in the order they were opened, so whatever ends them (an
// end builtin, GUI.TREE_POP, GUI.POP_ID, SCREENFLIP) ends the innermost first, as
// ImGui's own stacks need; an open tree node and a pushed id are scopes too, so an end
// never takes an id that a table, tab bar or menu bar pushed for itself. Each record
// notes where ImGui stood once the scope was open: the window its content goes into,
// and the table or tab bar it is. The calls that act inside a scope are checked against
// it before ImGui is called, since ImGui checks few of them itself (a table call in a
// window that holds no table reads through a null table): the table calls act only
// while a table is the innermost container (tree nodes and ids may be open inside it)
// and ImGui stands in its window, and a tab item opens only while a tab bar is the
// innermost container. Where ImGui does not stand where a record says (nothing known
// leads there), the end fails as an ImGui assertion does, and the guard puts the GUI
// right. Style colours are no scopes (a colour pushed outside a window may be popped
// inside it), but one left pushed is popped where ImGui would pop it, as a mistake it
// reports: when the window it was pushed in ends, or when the frame ends.
#include <algorithm>
#include <string>
#include <vector>

#include "gui/gui_state.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

struct OpenScope {
    GuiScope kind;
    ImGuiWindow* window;  // the window the scope's content goes into
    int owner;            // the table's or tab bar's index in ImGui's pools; -1 for other kinds
};

std::vector<OpenScope>& g_scopes = process_lifetime<std::vector<OpenScope>>();  // innermost last

// ImGui keeps a window's open tree nodes in 32-bit masks indexed by depth.
constexpr int kDeepestTree = 31;
// The most scopes open at once. Each adds a few entries to ImGui's stacks (a window,
// ids, clipping rectangles, a focus scope), and ImGui's recovery keeps the stacks'
// sizes in 16-bit numbers: past 32767 entries they wrap, and the end of the next
// window or frame then never finishes. This many stay far below.
constexpr size_t kMostOpenScopes = 1000;

// The most windows (those that are no child regions) the GUI makes in its life. ImGui
// numbers them in its focus order in 16 bits: past 32767 the numbers wrap and the next
// change of focus reads outside its list. Titles and popups stop here; the windows of
// menus, combos and tooltips, bounded by nesting and by the tooltips in a frame, fit in
// the room left.
constexpr int kMostWindows = 20000;
static_assert(kMostWindows + 3 * kMostOpenScopes + kMostTooltipsInAFrame < INT16_MAX, "room for bounded windows");

int current_table_index() {
    ImGuiContext& g = *GImGui;
    return g.CurrentTable ? g.Tables.GetIndex(g.CurrentTable) : -1;
}

int current_tab_bar_index() {
    ImGuiContext& g = *GImGui;
    return g.CurrentTabBar ? g.TabBars.GetIndex(g.CurrentTabBar) : -1;
}

// Whether ImGui stands where the record says the scope's content goes.
bool stands_in(const OpenScope& s) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    if (window != s.window) return false;
    switch (s.kind) {
        case GuiScope::TABLE: return current_table_index() == s.owner && g.CurrentTable->InnerWindow == window;
        case GuiScope::TAB_BAR: return current_tab_bar_index() == s.owner && g.CurrentTabBar->Window == window;
        case GuiScope::MENU_BAR:
        case GuiScope::MAIN_MENU_BAR: return window->DC.MenuBarAppending;
        case GuiScope::TREE_NODE: return window->DC.TreeDepth > 0 && window->IDStack.Size > 1;
        case GuiScope::ID: return window->IDStack.Size > 1;
        default: return true;
    }
}

// Whether the scope's end ends the window ImGui stands in: its own window, or a
// table's scrolling region.
bool ends_a_window(const OpenScope& s) {
    switch (s.kind) {
        case GuiScope::WINDOW:
        case GuiScope::CHILD:
        case GuiScope::MAIN_MENU_BAR:
        case GuiScope::MENU:
        case GuiScope::POPUP: return true;
        case GuiScope::TABLE: return GImGui->CurrentTable->InnerWindow != GImGui->CurrentTable->OuterWindow;
        default: return false;
    }
}

// Pops the style colours pushed since `sizes` were taken and not popped. ImGui would pop
// them itself at the window's or frame's end, but as a mistake it reports.
void pop_colours_down_to(const ImGuiErrorRecoveryState& sizes) {
    const int extra = GImGui->ColorStack.Size - sizes.SizeOfColorStack;
    if (extra > 0) ImGui::PopStyleColor(extra);
}

void end_scope(const OpenScope& s) {
    if (!stands_in(s)) gui_assertion_failed("ImGui does not stand in the scope the program ends");
    if (ends_a_window(s)) pop_colours_down_to(GImGui->CurrentWindowStack.back().StackSizesInBegin);
    switch (s.kind) {
        case GuiScope::WINDOW: ImGui::End(); break;
        case GuiScope::CHILD: ImGui::EndChild(); break;
        case GuiScope::MAIN_MENU_BAR: ImGui::EndMainMenuBar(); break;
        case GuiScope::TABLE: gui_end_table(); break;
        case GuiScope::TAB_BAR: ImGui::EndTabBar(); break;
        case GuiScope::TAB_ITEM: ImGui::EndTabItem(); break;
        case GuiScope::MENU_BAR: ImGui::EndMenuBar(); break;
        case GuiScope::MENU: ImGui::EndMenu(); break;
        case GuiScope::POPUP: ImGui::EndPopup(); break;
        case GuiScope::TREE_NODE: ImGui::TreePop(); break;
        case GuiScope::ID: ImGui::PopID(); break;
    }
}

// Whether the innermost container (tree nodes and ids inside it aside, which stay in
// its window) is of the kind and ImGui stands in it.
bool innermost_container_is(GuiScope kind) {
    for (auto it = g_scopes.rbegin(); it != g_scopes.rend(); ++it) {
        if (it->kind == GuiScope::TREE_NODE || it->kind == GuiScope::ID) continue;
        return it->kind == kind && stands_in(*it);
    }
    return false;
}

}  // namespace

void gui_require_scope_room(const Args& a) {
    if (g_scopes.size() >= kMostOpenScopes)
        gui_raise(std::string(a.name()) + ": too many open windows, containers, tree nodes and ids (at most " +
                  std::to_string(kMostOpenScopes) + ")");
}

void gui_require_window_room(const Args& a, const char* window_name) {
    if (GImGui->WindowsFocusOrder.Size < kMostWindows || ImGui::FindWindowByName(window_name)) return;
    gui_raise(std::string(a.name()) + ": too many windows and popups (at most " + std::to_string(kMostWindows) + ")");
}

void gui_scope_open(GuiScope kind) {
    ImGuiContext& g = *GImGui;
    int owner = -1;
    if (kind == GuiScope::TABLE) owner = current_table_index();
    if (kind == GuiScope::TAB_BAR) owner = current_tab_bar_index();
    g_scopes.push_back(OpenScope{kind, g.CurrentWindow, owner});
}

bool gui_scope_is_open(GuiScope kind) {
    return std::any_of(g_scopes.begin(), g_scopes.end(), [kind](const OpenScope& s) { return s.kind == kind; });
}

size_t gui_scope_depth() { return g_scopes.size(); }

// A record goes once its end has run: one whose end failed stays, with the state the
// guard compares.
void gui_scopes_end_down_to(size_t depth) {
    while (g_scopes.size() > depth) {
        end_scope(g_scopes.back());
        g_scopes.pop_back();
    }
}

void gui_scopes_end_frame() {
    gui_scopes_end_down_to(0);
    pop_colours_down_to(GImGui->StackSizesInNewFrame);
}

void gui_scopes_forget_down_to(size_t depth) {
    if (g_scopes.size() > depth) g_scopes.resize(depth);
}

void gui_scope_end(GuiScope kind) {
    const auto it =
        std::find_if(g_scopes.rbegin(), g_scopes.rend(), [kind](const OpenScope& s) { return s.kind == kind; });
    if (it == g_scopes.rend()) return;
    gui_scopes_end_down_to(static_cast<size_t>(g_scopes.rend() - it) - 1);
}

bool gui_in_table() { return innermost_container_is(GuiScope::TABLE); }

bool gui_in_tab_bar() { return innermost_container_is(GuiScope::TAB_BAR); }

bool gui_window_is_begun(const char* name) {
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (!window) return false;
    for (const ImGuiWindowStackData& entry : GImGui->CurrentWindowStack)
        if (entry.Window == window) return true;
    return false;
}

bool gui_tree_has_room() { return GImGui->CurrentWindow->DC.TreeDepth < kDeepestTree; }

}  // namespace zvb
