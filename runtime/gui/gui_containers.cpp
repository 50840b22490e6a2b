// The GUI's begin/end containers (menu bars, menus, popups, tab bars, tabs, tables),
// menu items and the two plots. A begin that ImGui answers with true records its open
// scope; the end builtins share one body that ends the innermost open scope of their
// kind; the table builtins and tab items act only where their table or tab bar is the
// innermost container (gui_scopes.cpp).
#include <cfloat>
#include <string>
#include <string_view>
#include <vector>

#include "gui/gui_state.h"
#include "imgui.h"
#include "imgui_internal.h"

namespace zvb {

namespace {

Value opened(bool shown, GuiScope kind) {
    if (shown) gui_scope_open(kind);
    return value_from_bool(shown);
}

struct EndName {
    const char* name;
    GuiScope kind;
};

// The public flags of each kind: ImGui's own bits above them never reach it.
constexpr int32_t kTabBarFlags = (ImGuiTabBarFlags_FittingPolicyScroll << 1) - 1;
constexpr int32_t kTabItemFlags = (ImGuiTabItemFlags_NoAssumedClosure << 1) - 1;
constexpr int32_t kTableFlags = (ImGuiTableFlags_HighlightHoveredColumn << 1) - 1;
constexpr int32_t kColumnFlags = (ImGuiTableColumnFlags_AngledHeader << 1) - 1;
constexpr int32_t kRowFlags = ImGuiTableRowFlags_Headers;
static_assert(ImGuiTabBarFlags_FittingPolicyScroll == 1 << 9 && ImGuiTabItemFlags_NoAssumedClosure == 1 << 8 &&
                  ImGuiTableFlags_HighlightHoveredColumn == 1 << 28 && ImGuiTableColumnFlags_AngledHeader == 1 << 18,
              "the last public flag of each kind in the linked ImGui");

constexpr EndName kEndNames[] = {
    {"GUI.END_MAIN_MENU_BAR", GuiScope::MAIN_MENU_BAR}, {"GUI.END_MENU_BAR", GuiScope::MENU_BAR},
    {"GUI.END_MENU", GuiScope::MENU},                   {"GUI.END_POPUP", GuiScope::POPUP},
    {"GUI.END_TAB_BAR", GuiScope::TAB_BAR},             {"GUI.END_TAB_ITEM", GuiScope::TAB_ITEM},
    {"GUI.END_TABLE", GuiScope::TABLE},
};

// The text of an optional STRING argument, or none.
const char* optional_text(const Args& a, size_t i, std::string& keep) {
    if (!a.has(i) || a[i].type != ValueType::STRING) return nullptr;
    keep = gui_text(a, i);
    return keep.c_str();
}

}  // namespace

Value gui_begin_main_menu_bar_body(VM&, Args a) {
    if (gui_window_is_begun("##MainMenuBar")) gui_raise("GUI.BEGIN_MAIN_MENU_BAR: the main menu bar is open already");
    gui_require_scope_room(a);
    return opened(ImGui::BeginMainMenuBar(), GuiScope::MAIN_MENU_BAR);
}

Value gui_begin_menu_bar_body(VM&, Args a) {
    gui_require_scope_room(a);
    return opened(ImGui::BeginMenuBar(), GuiScope::MENU_BAR);
}

Value gui_begin_menu_body(VM&, Args a) {
    gui_require_scope_room(a);
    const bool enabled = a.has(1) ? gui_flag(a, 1) : true;
    return opened(ImGui::BeginMenu(gui_text(a, 0).c_str(), enabled), GuiScope::MENU);
}

// Every GUI.END_... of this file.
Value gui_end_container_body(VM&, Args a) {
    for (const EndName& e : kEndNames)
        if (std::string_view(a.name()) == e.name) gui_scope_end(e.kind);
    return Value();
}

Value gui_menu_item_body(VM&, Args a) {
    std::string shortcut;
    const char* shown_shortcut = optional_text(a, 1, shortcut);
    const bool selected = a.has(2) && gui_flag(a, 2);
    const bool enabled = a.has(3) ? gui_flag(a, 3) : true;
    return value_from_bool(ImGui::MenuItem(gui_text(a, 0).c_str(), shown_shortcut, selected, enabled));
}

Value gui_open_popup_body(VM&, Args a) {
    ImGui::OpenPopup(gui_text(a, 0).c_str(), 0);
    return Value();
}

// An open popup is a window of ImGui's, named for its id (no recycling: a popup may
// close and open in one frame); a modal one is named as the program named it.
Value gui_begin_popup_body(VM&, Args a) {
    const std::string id_text = gui_text(a, 0);
    const ImGuiID id = GImGui->CurrentWindow->GetID(id_text.c_str());
    if (ImGui::IsPopupOpen(id, 0)) {
        char name[20];
        ImFormatString(name, sizeof name, "##Popup_%08x", id);
        gui_require_window_room(a, name);
    }
    gui_require_scope_room(a);
    return opened(ImGui::BeginPopup(id_text.c_str(), 0), GuiScope::POPUP);
}

Value gui_begin_popup_modal_body(VM&, Args a) {
    const std::string name = gui_text(a, 0);
    if (ImGui::IsPopupOpen(GImGui->CurrentWindow->GetID(name.c_str()), 0)) gui_require_window_room(a, name.c_str());
    gui_require_scope_room(a);
    bool open = a.has(1) && gui_flag(a, 1);
    return opened(ImGui::BeginPopupModal(name.c_str(), a.has(1) ? &open : nullptr, 0), GuiScope::POPUP);
}

// An open menu is a popup to ImGui: closing it inside one closes the menu (and the
// menus it was opened from, up to the menu bar).
Value gui_close_current_popup_body(VM&, Args) {
    if (gui_scope_is_open(GuiScope::POPUP) || gui_scope_is_open(GuiScope::MENU)) ImGui::CloseCurrentPopup();
    return Value();
}

Value gui_begin_tab_bar_body(VM&, Args a) {
    gui_require_scope_room(a);
    return opened(ImGui::BeginTabBar(gui_text(a, 0).c_str(), gui_flags(a, 1, kTabBarFlags)), GuiScope::TAB_BAR);
}

Value gui_begin_tab_item_body(VM&, Args a) {
    if (!gui_in_tab_bar()) return value_from_bool(false);
    gui_require_scope_room(a);
    const bool has_open = a.has(1) && a[1].type == ValueType::BOOLEAN;
    bool open = has_open && value_truthy(a[1]);
    return opened(ImGui::BeginTabItem(gui_text(a, 0).c_str(), has_open ? &open : nullptr, gui_flags(a, 2, kTabItemFlags)),
                  GuiScope::TAB_ITEM);
}

// ImGui's settings and sorting keep a table's columns in 64-bit masks, which more
// columns overrun (ImGui itself takes up to IMGUI_TABLE_MAX_COLUMNS).
constexpr int64_t kMostColumns = 64;
// ImGui counts the times a table is begun in a frame in 16 bits, and reads each time's
// data by that count: past 32767 it reads before its list.
constexpr int kMostTableInstances = 1000;

// The count ImGui is given. Past 64 it is refused here; a count below 1 goes to ImGui's
// own check as 0, which it names no more closely. ImGui changes a table's state before
// it checks that a table begun twice in a frame keeps its columns: checked here first,
// with ImGui's text, as is how often it is begun.
int32_t table_columns(const Args& a, const std::string& id) {
    // Compared as a number first: one past 64 bits (or infinite) is too many as well.
    if (a.num(1) > kMostColumns) gui_raise("GUI.BEGIN_TABLE: a table has at most 64 columns");
    const int64_t asked = a.integer(1);
    const int32_t columns = asked < 1 ? 0 : static_cast<int32_t>(asked);
    ImGuiContext& g = *GImGui;
    const ImGuiTable* table = g.Tables.GetByKey(g.CurrentWindow->GetID(id.c_str()));
    if (table && table->LastFrameActive == g.FrameCount && table->ColumnsCount != columns)
        gui_raise("GUI.BEGIN_TABLE: BeginTable(): Cannot change columns count mid-frame while preserving same ID");
    if (table && table->LastFrameActive == g.FrameCount && table->InstanceCurrent + 1 >= kMostTableInstances)
        gui_raise("GUI.BEGIN_TABLE: a table is begun at most " + std::to_string(kMostTableInstances) +
                  " times in a frame");
    return columns;
}

Value gui_begin_table_body(VM&, Args a) {
    const std::string id = gui_text(a, 0);
    const ImVec2 outer(gui_extent(a, 3), gui_extent(a, 4));
    const int32_t columns = table_columns(a, id);
    gui_require_scope_room(a);
    return opened(ImGui::BeginTable(id.c_str(), columns, gui_flags(a, 2, kTableFlags), outer, 0.0f),
                  GuiScope::TABLE);
}

// ImGui keeps where each column's label begins among the labels of its table in 16 bits:
// one that would begin further on would show another column's text, or a part of one.
constexpr size_t kMostColumnLabelBytes = INT16_MAX;

Value gui_table_setup_column_body(VM&, Args a) {
    if (!gui_in_table()) return Value();
    const std::string label = gui_text(a, 0);
    const size_t begins_at = static_cast<size_t>(GImGui->CurrentTable->ColumnsNames.size());
    if (label.c_str()[0] != '\0' && begins_at > kMostColumnLabelBytes)
        gui_raise("GUI.TABLE_SETUP_COLUMN: column labels too long (a label begins at most " +
                  std::to_string(kMostColumnLabelBytes) + " bytes into the table's labels)");
    ImGui::TableSetupColumn(label.c_str(), gui_flags(a, 1, kColumnFlags), gui_extent(a, 2), 0);
    return Value();
}

Value gui_table_headers_row_body(VM&, Args) {
    if (!gui_in_table()) return Value();
    gui_table_keep_a_column_shown();
    ImGui::TableHeadersRow();
    return Value();
}

Value gui_table_next_row_body(VM&, Args a) {
    if (!gui_in_table()) return Value();
    gui_table_keep_a_column_shown();
    ImGui::TableNextRow(gui_flags(a, 0, kRowFlags), gui_extent(a, 1));
    return Value();
}

// ImGui takes a column only within a row, and only one the table has: before the first
// row it would draw into channels not yet made, and it reads the column -1 (where it
// stands right after a row begins) from before its list.
Value gui_table_set_column_index_body(VM&, Args a) {
    if (!gui_in_table()) return value_from_bool(false);
    const int64_t column = a.integer(0);
    const ImGuiTable* table = GImGui->CurrentTable;
    if (!table->IsInsideRow || column < 0 || column >= table->ColumnsCount) return value_from_bool(false);
    return value_from_bool(ImGui::TableSetColumnIndex(static_cast<int>(column)));
}

Value gui_table_next_column_body(VM&, Args) {
    if (!gui_in_table()) return value_from_bool(false);
    gui_table_keep_a_column_shown();
    return value_from_bool(ImGui::TableNextColumn());
}

void gui_table_keep_a_column_shown() {
    ImGuiTable* table = GImGui->CurrentTable;
    if (!table || table->IsLayoutLocked) return;
    for (int n = 0; n < table->ColumnsCount; ++n) {
        const ImGuiTableColumn& column = table->Columns[n];
        // Columns not declared in this frame take no flags.
        const ImGuiTableColumnFlags flags = n < table->DeclColumnsCount ? column.Flags : 0;
        const bool shown_by_user = column.IsUserEnabledNextFrame || !(table->Flags & ImGuiTableFlags_Hideable) ||
                                   (flags & ImGuiTableColumnFlags_NoHide);
        if (shown_by_user && !(flags & ImGuiTableColumnFlags_Disabled)) return;
    }
    ImGuiTableColumn& first = table->Columns[table->DisplayOrderToIndex[0]];
    first.Flags &= ~ImGuiTableColumnFlags_Disabled;
    first.IsUserEnabledNextFrame = true;
}

void gui_end_table() {
    gui_table_keep_a_column_shown();
    ImGui::EndTable();
}

// GUI.PLOT_LINES and GUI.PLOT_HISTOGRAM.
Value gui_plot_body(VM&, Args a) {
    std::vector<float> values;
    for (const Value& v : value_as_array(a[1])->items) values.push_back(static_cast<float>(value_to_double(v)));
    std::string overlay;
    const char* shown_overlay = optional_text(a, 2, overlay);
    const float lo = a.has(3) ? gui_float(a, 3) : FLT_MAX;
    const float hi = a.has(4) ? gui_float(a, 4) : FLT_MAX;
    const std::string label = gui_text(a, 0);
    const int count = static_cast<int>(values.size());
    if (std::string_view(a.name()) == "GUI.PLOT_LINES")
        ImGui::PlotLines(label.c_str(), values.data(), count, 0, shown_overlay, lo, hi, ImVec2(0, 80), sizeof(float));
    else
        ImGui::PlotHistogram(label.c_str(), values.data(), count, 0, shown_overlay, lo, hi, ImVec2(0, 80),
                             sizeof(float));
    return Value();
}

}  // namespace zvb
