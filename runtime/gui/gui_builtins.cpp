// The GUI. builtins in their one registration order. Every body but GUI.FLAG and
// GUI.COL runs in the GUI's guard: the not-initialized check first, and an ImGui
// assertion raised as the builtin's runtime error.
#include "engine/builtin_registration.h"
#include "gui/gui.h"
#include "gui/gui_state.h"
#include "media/media_setup.h"

namespace zvb {

namespace {

// Each body is passed as a template argument, so every wrapped body becomes its own function. The
// wrapped and bare bodies share one table, so both must fit the row's body type; that is why
// GUI.FLAG and GUI.COL can sit here unwrapped.
#define GUARDED(body) gui_guarded<body>

// Each row gives the builtin's name, the fewest and most arguments it takes, and its body. For
// example, GUI.BEGIN_TABLE takes 2 to 5 arguments because its body reads from a[0] up to a[4].
// Several rows share one body (layout, query, text, plot, end container), and that body tells the
// builtins apart by a.name(). Renaming such a row therefore means changing the name that the body
// compares against too, such as kEndNames or the "GUI.PLOT_LINES" test.
const BuiltinRow kGuiRows[] = {
    {"GUI.BEGIN", 1, 8, GUARDED(gui_begin_body)},
    {"GUI.END", 0, 0, GUARDED(gui_end_body)},
    {"GUI.BEGIN_CHILD", 1, 5, GUARDED(gui_begin_child_body)},
    {"GUI.END_CHILD", 0, 0, GUARDED(gui_end_child_body)},
    {"GUI.COLLAPSING_HEADER", 1, 2, GUARDED(gui_collapsing_header_body)},
    {"GUI.TREE_NODE", 1, 1, GUARDED(gui_tree_node_body)},
    {"GUI.TREE_POP", 0, 0, GUARDED(gui_tree_pop_body)},
    {"GUI.SAME_LINE", 0, 0, GUARDED(gui_layout_body)},
    {"GUI.SEPARATOR", 0, 0, GUARDED(gui_layout_body)},
    {"GUI.SEPARATOR_TEXT", 1, 1, GUARDED(gui_separator_text_body)},
    {"GUI.DUMMY", 2, 2, GUARDED(gui_dummy_body)},
    {"GUI.AVAIL_WIDTH", 0, 0, GUARDED(gui_query_body)},
    {"GUI.AVAIL_HEIGHT", 0, 0, GUARDED(gui_query_body)},
    {"GUI.WINDOW_WIDTH", 0, 0, GUARDED(gui_query_body)},
    {"GUI.WINDOW_HEIGHT", 0, 0, GUARDED(gui_query_body)},
    {"GUI.TEXT", 1, 2, GUARDED(gui_text_body)},
    {"GUI.TEXT_WRAPPED", 1, 1, GUARDED(gui_text_body)},
    {"GUI.BUTTON", 1, 3, GUARDED(gui_button_body)},
    {"GUI.CHECKBOX", 2, 2, GUARDED(gui_checkbox_body)},
    {"GUI.RADIO", 3, 3, GUARDED(gui_radio_body)},
    {"GUI.SLIDER", 4, 4, GUARDED(gui_slider_body)},
    {"GUI.PROGRESS", 1, 2, GUARDED(gui_progress_body)},
    {"GUI.IMAGE", 1, 3, GUARDED(gui_image_body)},
    {"GUI.COLOR", 2, 2, GUARDED(gui_color_body)},
    {"GUI.HELPMARKER", 1, 1, GUARDED(gui_helpmarker_body)},
    {"GUI.TOOLTIP", 1, 1, GUARDED(gui_tooltip_body)},
    {"GUI.INPUT", 2, 2, GUARDED(gui_input_body)},
    {"GUI.INPUT_INT", 2, 2, GUARDED(gui_input_int_body)},
    {"GUI.INPUT_DOUBLE", 2, 2, GUARDED(gui_input_double_body)},
    {"GUI.COMBO", 3, 3, GUARDED(gui_combo_body)},
    {"GUI.LISTBOX", 3, 4, GUARDED(gui_listbox_body)},
    {"GUI.SELECTABLE", 1, 5, GUARDED(gui_selectable_body)},
    {"GUI.BEGIN_MAIN_MENU_BAR", 0, 0, GUARDED(gui_begin_main_menu_bar_body)},
    {"GUI.END_MAIN_MENU_BAR", 0, 0, GUARDED(gui_end_container_body)},
    {"GUI.BEGIN_MENU_BAR", 0, 0, GUARDED(gui_begin_menu_bar_body)},
    {"GUI.END_MENU_BAR", 0, 0, GUARDED(gui_end_container_body)},
    {"GUI.BEGIN_MENU", 1, 2, GUARDED(gui_begin_menu_body)},
    {"GUI.END_MENU", 0, 0, GUARDED(gui_end_container_body)},
    {"GUI.MENU_ITEM", 1, 4, GUARDED(gui_menu_item_body)},
    {"GUI.OPEN_POPUP", 1, 1, GUARDED(gui_open_popup_body)},
    {"GUI.BEGIN_POPUP", 1, 1, GUARDED(gui_begin_popup_body)},
    {"GUI.BEGIN_POPUP_MODAL", 1, 2, GUARDED(gui_begin_popup_modal_body)},
    {"GUI.END_POPUP", 0, 0, GUARDED(gui_end_container_body)},
    {"GUI.CLOSE_CURRENT_POPUP", 0, 0, GUARDED(gui_close_current_popup_body)},
    {"GUI.BEGIN_TAB_BAR", 1, 2, GUARDED(gui_begin_tab_bar_body)},
    {"GUI.END_TAB_BAR", 0, 0, GUARDED(gui_end_container_body)},
    {"GUI.BEGIN_TAB_ITEM", 1, 3, GUARDED(gui_begin_tab_item_body)},
    {"GUI.END_TAB_ITEM", 0, 0, GUARDED(gui_end_container_body)},
    {"GUI.PLOT_LINES", 2, 5, GUARDED(gui_plot_body)},
    {"GUI.PLOT_HISTOGRAM", 2, 5, GUARDED(gui_plot_body)},
    {"GUI.BEGIN_TABLE", 2, 5, GUARDED(gui_begin_table_body)},
    {"GUI.END_TABLE", 0, 0, GUARDED(gui_end_container_body)},
    {"GUI.TABLE_SETUP_COLUMN", 1, 3, GUARDED(gui_table_setup_column_body)},
    {"GUI.TABLE_HEADERS_ROW", 0, 0, GUARDED(gui_table_headers_row_body)},
    {"GUI.TABLE_NEXT_ROW", 0, 2, GUARDED(gui_table_next_row_body)},
    {"GUI.TABLE_SET_COLUMN_INDEX", 1, 1, GUARDED(gui_table_set_column_index_body)},
    {"GUI.TABLE_NEXT_COLUMN", 0, 0, GUARDED(gui_table_next_column_body)},
    {"GUI.THEME", 1, 1, GUARDED(gui_theme_body)},
    {"GUI.FLAG", 1, 1, gui_flag_body},
    {"GUI.COL", 1, 1, gui_col_body},
    {"GUI.PUSH_STYLE_COLOR", 2, 2, GUARDED(gui_push_style_color_body)},
    {"GUI.POP_STYLE_COLOR", 0, 1, GUARDED(gui_pop_style_color_body)},
    {"GUI.PUSH_ID", 1, 1, GUARDED(gui_push_id_body)},
    {"GUI.POP_ID", 0, 0, GUARDED(gui_pop_id_body)},
    {"GUI.SHOW_FONT_ATLAS", 0, 0, GUARDED(gui_show_font_atlas_body)},
    {"GUI.ITEM_RECT", 0, 0, GUARDED(gui_item_rect_body)},
    {"GUI.SET_CURSOR_SCREEN_POS", 2, 2, GUARDED(gui_set_cursor_screen_pos_body)},
    {"GUI.SET_NEXT_ITEM_WIDTH", 1, 1, GUARDED(gui_set_next_item_width_body)},
    {"GUI.SET_KEYBOARD_FOCUS", 0, 0, GUARDED(gui_layout_body)},
    {"GUI.ITEM_DEACTIVATED_AFTER_EDIT", 0, 0, GUARDED(gui_query_body)},
};

#undef GUARDED

}  // namespace

// Registers every GUI. builtin with the VM, but only after the media set-up has run.
void register_gui_builtins(VM& vm) {
    // Runs before any row is registered, so the set-up is done before a GUI. builtin exists on
    // this VM.
    media_setup();
    // Rows are registered one at a time in table order, so the table's order is the registration
    // order.
    for (const BuiltinRow& row : kGuiRows) register_row(vm, row);
}

}  // namespace zvb
