// What the GUI files share: the open scopes of the frame, the guard every GUI builtin
// runs in, and the argument readers of the family.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>

#include "engine/builtin_api.h"

namespace zvb {

// The kinds of ImGui scope whose end call a frame may miss (gui_scopes.cpp).
enum class GuiScope : uint8_t {
    WINDOW, CHILD, MAIN_MENU_BAR, TABLE, TAB_BAR, TAB_ITEM, MENU_BAR, MENU, POPUP, TREE_NODE, ID
};

// Raises "NAME: too many open windows, containers, tree nodes and ids (at most N)"
// when a scope opened now would pass the bound; called before ImGui begins one.
void gui_require_scope_room(const Args& a);
// Raises "NAME: too many windows and popups (at most N)" when the window of that name
// (ImGui's name: a title, or a popup's) does not exist yet and no more may be made.
// ImGui never frees a window, so each title and popup counts for the GUI's life.
void gui_require_window_room(const Args& a, const char* window_name);
// Tooltips after the first in a frame are windows of their own; this many at most.
constexpr int kMostTooltipsInAFrame = 1000;
// Records a scope the program opened, with where ImGui stands in it.
void gui_scope_open(GuiScope kind);
// Whether a scope of the kind is open in this frame.
bool gui_scope_is_open(GuiScope kind);
// Ends the innermost open scope of the kind, first ending the scopes opened inside it;
// nothing when none is open.
void gui_scope_end(GuiScope kind);
// How many scopes are open; ends them, or forgets them unended (ImGui has already
// unwound them), from the innermost down to that many.
size_t gui_scope_depth();
void gui_scopes_end_down_to(size_t depth);
void gui_scopes_forget_down_to(size_t depth);
// Ends every open scope and pops the style colours the frame left pushed, so that
// ImGui's own end of frame finds nothing to recover. A colour left pushed in a window
// is popped when the window ends, as ImGui would pop it.
void gui_scopes_end_frame();
// Where a call may be made: a table call while a table is the innermost container and
// ImGui stands in it; a tab item likewise in a tab bar; a tree node below ImGui's
// deepest tree. A window begun again while it is open would append to itself, and its
// end would take the containers the first begin opened in it.
bool gui_in_table();
bool gui_in_tab_bar();
bool gui_tree_has_room();
bool gui_window_is_begun(const char* name);
// ImGui lays the current table out at its first row or its end, and cannot when no
// column is left shown (every one disabled by its flags, or hidden by the hideable
// table's defaults or its saved settings): the first column in display order is then
// shown. Called before every call that may lay the table out.
void gui_table_keep_a_column_shown();
// Ends the current table, a column kept shown first.
void gui_end_table();

// Raises "NAME: ImGui not initialized (call SCREEN first)" while the GUI is down.
void gui_require_init(const char* name);

// Runs a GUI builtin's body: the not-initialized check first; an ImGui assertion puts
// ImGui's stacks and the open scopes back where they stood (where ImGui cannot be
// brought back, the GUI starts again on a fresh context) and raises code 99 "NAME: "
// and ImGui's text.
Value gui_run_guarded(VM& vm, Args a, BuiltinBody body);
template <BuiltinBody Body>
Value gui_guarded(VM& vm, Args a) {
    return gui_run_guarded(vm, a, Body);
}

// Argument readers: a text (empty for a non-STRING), a 32-bit float, a flag.
inline std::string gui_text(const Args& a, size_t i) { return std::string(a.str(i)); }
inline float gui_float(const Args& a, size_t i) { return static_cast<float>(a.num(i)); }
inline bool gui_flag(const Args& a, size_t i) { return value_truthy(a[i]); }
// An integer argument from `lo` to `hi` (ImGui's ints by default), a fractional number
// cut toward zero first. Anything outside, never wrapped into the range, raises
// "NAME: WHAT out of range (LO to HI)".
int64_t gui_integer(const Args& a, size_t i, const char* what, int64_t lo = INT32_MIN, int64_t hi = INT32_MAX);
// Code 99, line 0.
[[noreturn]] void gui_raise(const std::string& text);
// A size, position or width in pixels, or `absent` when the argument is not given:
// refused with "NAME: size or position out of range" unless finite and at most
// `largest` from 0, since ImGui's layout turns an infinite or undefined extent into
// clipping rectangles it cannot draw. A window's place and size are kept by ImGui's
// settings as 16-bit numbers.
constexpr double kGuiLargestExtent = 1e6;
constexpr double kGuiLargestWindowExtent = 32767;
float gui_extent(const Args& a, size_t i, float absent = 0.0f, double largest = kGuiLargestExtent);
[[noreturn]] void gui_raise_extent(const Args& a);
// A colour component already on ImGui's 0-1 scale, kept within it (NaN as 0): ImGui
// turns components into bytes with casts that take no NaN or infinity.
inline float gui_colour_unit(float c) { return c >= 0.0f ? (c <= 1.0f ? c : 1.0f) : 0.0f; }
// Flag bits of one of ImGui's flag kinds, given as the mask of its public flags: the
// bits outside it (ImGui's internal ones among them) are dropped, since ImGui takes
// them as its own state (a window flagged as a popup reads a popup that was never
// opened).
inline int32_t gui_flags(const Args& a, size_t i, int32_t public_flags) {
    return a.has(i) ? static_cast<int32_t>(a.integer(i) & public_flags) : 0;
}

// ImGui tells widgets apart by their ids (a label within its window and id scope): a
// widget whose id one before it in the frame took is that widget to ImGui, and never
// answers the mouse. Each widget with a value claims its label's id before ImGui sees
// it; a second claim in a frame is told once for each id on standard error, where ImGui
// reports the program's other mistakes.
void gui_claim_id(const Args& a, const std::string& label);

// Text input on for the window until ImGui has carried out a request to give a field the
// keyboard (GUI.SET_KEYBOARD_FOCUS), so that keys typed meanwhile keep their text.
void gui_hold_text_input();

// GUI.IMAGE's texture, and noting it as drawn by the open frame.
SDL_Texture* gui_sprite_texture(int64_t id);
void gui_note_drawn_texture(SDL_Texture* texture);

// Bodies, by file.
// gui_widgets.cpp
Value gui_begin_body(VM&, Args);
Value gui_end_body(VM&, Args);
Value gui_begin_child_body(VM&, Args);
Value gui_end_child_body(VM&, Args);
Value gui_collapsing_header_body(VM&, Args);
Value gui_tree_node_body(VM&, Args);
Value gui_tree_pop_body(VM&, Args);
Value gui_layout_body(VM&, Args);
Value gui_separator_text_body(VM&, Args);
Value gui_dummy_body(VM&, Args);
Value gui_set_cursor_screen_pos_body(VM&, Args);
Value gui_set_next_item_width_body(VM&, Args);
Value gui_query_body(VM&, Args);
Value gui_item_rect_body(VM&, Args);
Value gui_show_font_atlas_body(VM&, Args);
Value gui_text_body(VM&, Args);
Value gui_helpmarker_body(VM&, Args);
Value gui_tooltip_body(VM&, Args);
Value gui_button_body(VM&, Args);
Value gui_checkbox_body(VM&, Args);
Value gui_radio_body(VM&, Args);
Value gui_slider_body(VM&, Args);
Value gui_progress_body(VM&, Args);
Value gui_input_body(VM&, Args);
Value gui_input_int_body(VM&, Args);
Value gui_input_double_body(VM&, Args);
Value gui_combo_body(VM&, Args);
Value gui_listbox_body(VM&, Args);
Value gui_selectable_body(VM&, Args);
Value gui_color_body(VM&, Args);
Value gui_image_body(VM&, Args);
// gui_containers.cpp
Value gui_begin_main_menu_bar_body(VM&, Args);
Value gui_begin_menu_bar_body(VM&, Args);
Value gui_begin_menu_body(VM&, Args);
Value gui_end_container_body(VM&, Args);
Value gui_menu_item_body(VM&, Args);
Value gui_open_popup_body(VM&, Args);
Value gui_begin_popup_body(VM&, Args);
Value gui_begin_popup_modal_body(VM&, Args);
Value gui_close_current_popup_body(VM&, Args);
Value gui_begin_tab_bar_body(VM&, Args);
Value gui_begin_tab_item_body(VM&, Args);
Value gui_begin_table_body(VM&, Args);
Value gui_table_setup_column_body(VM&, Args);
Value gui_table_headers_row_body(VM&, Args);
Value gui_table_next_row_body(VM&, Args);
Value gui_table_set_column_index_body(VM&, Args);
Value gui_table_next_column_body(VM&, Args);
Value gui_plot_body(VM&, Args);
// gui_style.cpp
Value gui_theme_body(VM&, Args);
Value gui_flag_body(VM&, Args);
Value gui_col_body(VM&, Args);
Value gui_push_style_color_body(VM&, Args);
Value gui_pop_style_color_body(VM&, Args);
Value gui_push_id_body(VM&, Args);
Value gui_pop_id_body(VM&, Args);

}  // namespace zvb
