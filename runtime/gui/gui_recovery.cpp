// Putting Dear ImGui back where it stood before a GUI builtin whose ImGui check failed.
//
// ImGui's own recovery (ErrorRecoveryTryToRecoverState) is made for the end of a window
// or frame: it ends every table, tab bar and menu bar open in the current window, since
// its record of stack sizes holds none of them. Run after a failed builtin it would end
// the program's containers too. Here each kind of scope is unwound only down to its
// depth before the builtin, with ImGui's own end and pop calls, in the order ImGui ends
// them: the windows the builtin began (each with whatever it opened inside), then in
// the program's window the tables, tab bars, menu bar, tree nodes, groups, ids and the
// style stacks.
#include "gui/gui_recovery.h"

#include <cstdint>
#include <cstring>

#include "gui/gui_state.h"

namespace zvb {

namespace {

// Silences ImGui's error log while it lives (its error tooltip is always off).
class QuietErrorLog {
public:
    QuietErrorLog() : io_(ImGui::GetIO()), log_(io_.ConfigErrorRecoveryEnableDebugLog) {
        io_.ConfigErrorRecoveryEnableDebugLog = false;
    }
    ~QuietErrorLog() { io_.ConfigErrorRecoveryEnableDebugLog = log_; }
    QuietErrorLog(const QuietErrorLog&) = delete;
    QuietErrorLog& operator=(const QuietErrorLog&) = delete;

private:
    ImGuiIO& io_;
    bool log_;
};

// Calls `end` while `depth()` is above `mark`; gives up on a call that does not lower it.
template <typename Depth, typename End>
void unwind(Depth depth, int mark, End end) {
    for (int now = depth(); now > mark;) {
        end();
        const int after = depth();
        if (after >= now) return;
        now = after;
    }
}

// Ends the window on top of the stack, which the failed builtin began. A table's
// scrolling region ends with its table. Any other window ends as a plain End(), also a
// child: the builtin never finished it, so it takes no room in its parent's layout.
void end_window_begun(const GuiMarks& m) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    const ImGuiTable* table = g.CurrentTable;
    if (g.TablesTempDataStacked > m.tables && table && table->InnerWindow == window && table->OuterWindow != window) {
        gui_end_table();
        return;
    }
    const ImGuiID within_end_child = g.WithinEndChildID;
    if (window->Flags & ImGuiWindowFlags_ChildWindow) g.WithinEndChildID = window->ID;  // End() asks for it on a child
    ImGui::End();
    g.WithinEndChildID = within_end_child;
}

// FNV-1a over the values that say how a window or table draws.
class Digest {
public:
    void add(uint64_t v) {
        for (int i = 0; i < 8; ++i, v >>= 8) hash_ = (hash_ ^ (v & 0xff)) * 0x100000001b3ull;
    }
    void add(const void* p) { add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))); }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 0xcbf29ce484222325ull;
};

uint64_t drawing_state() {
    ImGuiContext& g = *GImGui;
    Digest d;
    for (const ImGuiWindowStackData& entry : g.CurrentWindowStack) {
        const ImGuiWindow* w = entry.Window;
        const ImDrawList* list = w->DrawList;
        d.add(w);
        d.add(static_cast<uint64_t>(list->_ClipRectStack.Size));
        d.add(static_cast<uint64_t>(list->_TextureStack.Size));
        d.add(static_cast<uint64_t>(list->_Splitter._Current));
        d.add(static_cast<uint64_t>(list->_Splitter._Count));
        d.add(static_cast<uint64_t>(list->CmdBuffer.Size > 0));
        d.add(static_cast<uint64_t>(w->DC.LayoutType));
        d.add(static_cast<uint64_t>(w->DC.NavLayerCurrent));
    }
    for (int i = 0; i < g.TablesTempDataStacked; ++i) {
        // A table's own pointer to its splitter is renewed only while the table is the
        // current one: a table begun inside it may have moved the list it points into.
        const ImGuiTableTempData& temp = g.TablesTempData[i];
        const ImGuiTable* t = g.Tables.GetByIndex(temp.TableIndex);
        d.add(static_cast<uint64_t>(temp.TableIndex));
        d.add(t->InnerWindow);
        d.add(t->OuterWindow);
        d.add(static_cast<uint64_t>(temp.DrawSplitter._Current));
        d.add(static_cast<uint64_t>(temp.DrawSplitter._Count));
        d.add(static_cast<uint64_t>(t->CurrentRow));
        d.add(static_cast<uint64_t>(t->CurrentColumn));
        d.add(static_cast<uint64_t>(t->IsInsideRow));
        d.add(static_cast<uint64_t>(t->IsLayoutLocked));
        d.add(static_cast<uint64_t>(t->InstanceCurrent));
    }
    return d.value();
}

bool at_marks(const GuiMarks& m) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    if (window != m.window) return false;
    ImGuiErrorRecoveryState sizes;
    ImGui::ErrorRecoveryStoreState(&sizes);
    // A record of shorts only, so without padding.
    return std::memcmp(&sizes, &m.sizes, sizeof sizes) == 0 && g.CurrentTable == m.table &&
           g.TablesTempDataStacked == m.tables && g.CurrentTabBar == m.tab_bar &&
           g.CurrentTabBarStack.Size == m.tab_bars && g.BeginMenuDepth == m.menus &&
           window->DC.MenuBarAppending == m.menu_bar && window->DC.ItemWidthStack.Size == m.item_widths &&
           window->DC.TextWrapPosStack.Size == m.wrap_positions && drawing_state() == m.drawing;
}

}  // namespace

GuiMarks gui_marks_take() {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    GuiMarks m;
    ImGui::ErrorRecoveryStoreState(&m.sizes);
    m.window = window;
    m.table = g.CurrentTable;
    m.tables = g.TablesTempDataStacked;
    m.tab_bar = g.CurrentTabBar;
    m.tab_bars = g.CurrentTabBarStack.Size;
    m.menus = g.BeginMenuDepth;
    m.menu_bar = window->DC.MenuBarAppending;
    m.item_widths = window->DC.ItemWidthStack.Size;
    m.wrap_positions = window->DC.TextWrapPosStack.Size;
    m.drawing = drawing_state();
    m.next_window = g.NextWindowData;
    m.next_item = g.NextItemData;
    m.last_item = g.LastItemData;
    return m;
}

bool gui_marks_restore(const GuiMarks& m) {
    ImGuiContext& g = *GImGui;
    QuietErrorLog quiet;
    unwind([&] { return g.CurrentWindowStack.Size; }, m.sizes.SizeOfWindowStack, [&] { end_window_begun(m); });
    ImGuiWindow* window = g.CurrentWindow;
    if (window == m.window) {
        unwind([&] { return g.CurrentTable && g.CurrentTable->OuterWindow == window ? g.TablesTempDataStacked : 0; },
               m.tables, gui_end_table);
        unwind([&] { return g.CurrentTabBar && g.CurrentTabBar->Window == window ? g.CurrentTabBarStack.Size : 0; },
               m.tab_bars, ImGui::EndTabBar);
        if (window->DC.MenuBarAppending && !m.menu_bar) ImGui::EndMenuBar();
        unwind([&] { return window->DC.TreeDepth; }, m.sizes.SizeOfTreeStack, ImGui::TreePop);
        unwind([&] { return g.GroupStack.Size; }, m.sizes.SizeOfGroupStack, ImGui::EndGroup);
        unwind([&] { return window->IDStack.Size; }, m.sizes.SizeOfIDStack, ImGui::PopID);
        unwind([&] { return g.DisabledStackSize; }, m.sizes.SizeOfDisabledStack, ImGui::EndDisabled);
        unwind([&] { return g.ColorStack.Size; }, m.sizes.SizeOfColorStack, [] { ImGui::PopStyleColor(); });
        unwind([&] { return g.ItemFlagsStack.Size; }, m.sizes.SizeOfItemFlagsStack, ImGui::PopItemFlag);
        unwind([&] { return g.StyleVarStack.Size; }, m.sizes.SizeOfStyleVarStack, [] { ImGui::PopStyleVar(); });
        unwind([&] { return g.FontStack.Size; }, m.sizes.SizeOfFontStack, ImGui::PopFont);
        unwind([&] { return g.FocusScopeStack.Size; }, m.sizes.SizeOfFocusScopeStack, ImGui::PopFocusScope);
        unwind([&] { return window->DC.ItemWidthStack.Size; }, m.item_widths, ImGui::PopItemWidth);
        unwind([&] { return window->DC.TextWrapPosStack.Size; }, m.wrap_positions, ImGui::PopTextWrapPos);
    }
    g.NextWindowData = m.next_window;
    g.NextItemData = m.next_item;
    g.LastItemData = m.last_item;
    return at_marks(m);
}

}  // namespace zvb
