// The GUI's windows, regions, headers, trees, layout, text and value widgets: one
// immediate-mode ImGui call each, made in the open GUI frame. Windows and child
// regions are recorded as open scopes.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "gui/gui_state.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

// The longest text a field takes: ImGui counts a field's bytes in ints.
constexpr size_t kLongestInputText = size_t{1} << 30;
static_assert(ImGuiInputTextFlags_EnterReturnsTrue == 64, "GUI.INPUT's flags");
static_assert(ImGuiCond_FirstUseEver == 4, "GUI.BEGIN's placement condition");

// The public flags of each kind: ImGui's own bits above them (a child, a popup, a menu)
// never reach it.
constexpr int32_t kWindowFlags = (ImGuiWindowFlags_UnsavedDocument << 1) - 1;
constexpr int32_t kSelectableFlags = (ImGuiSelectableFlags_Highlight << 1) - 1;
static_assert(ImGuiWindowFlags_UnsavedDocument == 1 << 18 && ImGuiSelectableFlags_Highlight == 1 << 5,
              "the last public flag of each kind in the linked ImGui");

// GUI.INPUT's buffer, the same for every field: each call fills it with the program's
// text, whole, and ImGui (which keeps its own copy of a field being edited) writes the
// typed text back into it in the same call, asking for room through grow_input_buffer
// on every change, with the text's new length. A buffer that a long text made large is
// let go after the call, so no field's text is kept.
constexpr size_t kKeptInputBuffer = 64 * 1024;
std::string& g_input_buffer = process_lifetime<std::string>();

int grow_input_buffer(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* buffer = static_cast<std::string*>(data->UserData);
        buffer->resize(static_cast<size_t>(data->BufTextLen));
        data->Buf = buffer->data();
    }
    return 0;
}

bool is_hidden_label(const std::string& label) { return label.size() >= 2 && label[0] == '#' && label[1] == '#'; }

// A field without a visible label fills the rest of the line.
void fill_line_when_hidden(const std::string& label) {
    if (!is_hidden_label(label)) return;
    const float avail = ImGui::GetContentRegionAvail().x;
    if (avail > 1.0f) ImGui::SetNextItemWidth(avail);
}

std::vector<std::string> item_texts(const Value& items) {
    std::vector<std::string> texts;
    for (const Value& v : value_as_array(items)->items) texts.push_back(value_to_string(v));
    return texts;
}

// An optional open state taken from an argument: its copy lives for the call only.
struct OpenState {
    bool present = false;
    bool value = false;
    bool* ptr() { return present ? &value : nullptr; }
};

}  // namespace

Value gui_begin_body(VM&, Args a) {
    const std::string title = gui_text(a, 0);
    if (gui_window_is_begun(title.c_str())) gui_raise("GUI.BEGIN: this window is open already");
    gui_require_window_room(a, title.c_str());
    gui_require_scope_room(a);
    size_t at = 1;
    if (a.size() >= 5 && a[1].type != ValueType::BOOLEAN) {
        const double most = kGuiLargestWindowExtent;
        const ImVec2 pos(gui_extent(a, 1, 0, most), gui_extent(a, 2, 0, most));
        const ImVec2 size(gui_extent(a, 3, 0, most), gui_extent(a, 4, 0, most));
        ImGui::SetNextWindowPos(pos, ImGuiCond_FirstUseEver, ImVec2(0, 0));
        ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
        at = 5;
    }
    OpenState open;
    if (a.has(at) && a[at].type == ValueType::BOOLEAN) {
        open = {true, value_truthy(a[at])};
        ++at;
    }
    const bool shown = ImGui::Begin(title.c_str(), open.ptr(), gui_flags(a, at, kWindowFlags));
    gui_scope_open(GuiScope::WINDOW);
    return value_from_bool(shown);
}

Value gui_end_body(VM&, Args) {
    gui_scope_end(GuiScope::WINDOW);
    return Value();
}

Value gui_begin_child_body(VM&, Args a) {
    const std::string id = gui_text(a, 0);
    const ImVec2 size(gui_extent(a, 1), gui_extent(a, 2));
    gui_require_scope_room(a);
    const ImGuiChildFlags child_flags = a.has(3) && gui_flag(a, 3) ? ImGuiChildFlags_Borders : 0;
    const bool shown = ImGui::BeginChild(id.c_str(), size, child_flags, gui_flags(a, 4, kWindowFlags));
    gui_scope_open(GuiScope::CHILD);
    return value_from_bool(shown);
}

Value gui_end_child_body(VM&, Args) {
    gui_scope_end(GuiScope::CHILD);
    return Value();
}

Value gui_collapsing_header_body(VM&, Args a) {
    const std::string label = gui_text(a, 0);
    if (!a.has(1)) return value_from_bool(ImGui::CollapsingHeader(label.c_str(), 0));
    bool visible = gui_flag(a, 1);
    return value_from_bool(ImGui::CollapsingHeader(label.c_str(), &visible, 0));
}

Value gui_tree_node_body(VM&, Args a) {
    if (!gui_tree_has_room()) gui_raise("GUI.TREE_NODE: tree nodes nested too deeply");
    gui_require_scope_room(a);
    const bool open = ImGui::TreeNode(gui_text(a, 0).c_str());
    if (open) gui_scope_open(GuiScope::TREE_NODE);
    return value_from_bool(open);
}

// Without an open tree node there is nothing to pop.
Value gui_tree_pop_body(VM&, Args) {
    gui_scope_end(GuiScope::TREE_NODE);
    return Value();
}

// GUI.SAME_LINE, GUI.SEPARATOR and GUI.SET_KEYBOARD_FOCUS.
Value gui_layout_body(VM&, Args a) {
    const std::string_view name = a.name();
    if (name == "GUI.SAME_LINE")
        ImGui::SameLine(0.0f, -1.0f);
    else if (name == "GUI.SEPARATOR")
        ImGui::Separator();
    else {
        ImGui::SetKeyboardFocusHere(0);
        gui_hold_text_input();
    }
    return Value();
}

Value gui_separator_text_body(VM&, Args a) {
    ImGui::SeparatorText(gui_text(a, 0).c_str());
    return Value();
}

Value gui_dummy_body(VM&, Args a) {
    ImGui::Dummy(ImVec2(gui_extent(a, 0), gui_extent(a, 1)));
    return Value();
}

Value gui_set_cursor_screen_pos_body(VM&, Args a) {
    ImGui::SetCursorScreenPos(ImVec2(gui_extent(a, 0), gui_extent(a, 1)));
    return Value();
}

Value gui_set_next_item_width_body(VM&, Args a) {
    ImGui::SetNextItemWidth(gui_extent(a, 0));
    return Value();
}

// GUI.AVAIL_WIDTH, GUI.AVAIL_HEIGHT, GUI.WINDOW_WIDTH, GUI.WINDOW_HEIGHT and
// GUI.ITEM_DEACTIVATED_AFTER_EDIT.
Value gui_query_body(VM&, Args a) {
    const std::string_view name = a.name();
    if (name == "GUI.AVAIL_WIDTH") return value_from_double(ImGui::GetContentRegionAvail().x);
    if (name == "GUI.AVAIL_HEIGHT") return value_from_double(ImGui::GetContentRegionAvail().y);
    if (name == "GUI.WINDOW_WIDTH") return value_from_double(ImGui::GetWindowWidth());
    if (name == "GUI.WINDOW_HEIGHT") return value_from_double(ImGui::GetWindowHeight());
    return value_from_bool(ImGui::IsItemDeactivatedAfterEdit());
}

Value gui_item_rect_body(VM&, Args) {
    const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
    return value_new_array({value_from_double(lo.x), value_from_double(lo.y), value_from_double(hi.x),
                            value_from_double(hi.y)});
}

Value gui_show_font_atlas_body(VM&, Args) {
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (atlas && atlas->Fonts.Size > 0 && atlas->TexIsBuilt) ImGui::ShowFontSelector("Fonts##FontSelector");
    return Value();
}

// GUI.TEXT (wrapping when its flag is true) and GUI.TEXT_WRAPPED.
Value gui_text_body(VM&, Args a) {
    const bool wrap = std::string_view(a.name()) == "GUI.TEXT_WRAPPED" || (a.has(1) && gui_flag(a, 1));
    if (wrap) ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(gui_text(a, 0).c_str());
    if (wrap) ImGui::PopTextWrapPos();
    return Value();
}

Value gui_helpmarker_body(VM&, Args a) {
    ImGui::TextDisabled("(?)");
    if (ImGui::BeginItemTooltip()) {
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35.0f);
        ImGui::TextUnformatted(gui_text(a, 0).c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    return Value();
}

// Each tooltip after the first in a frame is a window of its own, and ImGui keeps every
// window it made until the GUI ends.
Value gui_tooltip_body(VM&, Args a) {
    if (GImGui->TooltipOverrideCount + 1 >= kMostTooltipsInAFrame)
        gui_raise("GUI.TOOLTIP: too many tooltips in one frame (at most " + std::to_string(kMostTooltipsInAFrame) +
                  ")");
    ImGui::SetTooltip("%s", gui_text(a, 0).c_str());
    return Value();
}

Value gui_button_body(VM&, Args a) {
    const std::string label = gui_text(a, 0);
    const ImVec2 size(gui_extent(a, 1), gui_extent(a, 2));
    gui_claim_id(a, label);
    return value_from_bool(ImGui::Button(label.c_str(), size));
}

Value gui_checkbox_body(VM&, Args a) {
    const std::string label = gui_text(a, 0);
    bool state = gui_flag(a, 1);
    gui_claim_id(a, label);
    ImGui::Checkbox(label.c_str(), &state);
    return value_from_bool(state);
}

Value gui_radio_body(VM&, Args a) {
    const int64_t current = gui_integer(a, 1, "current", INT64_MIN, INT64_MAX);
    const int64_t value = gui_integer(a, 2, "value", INT64_MIN, INT64_MAX);
    const std::string label = gui_text(a, 0);
    gui_claim_id(a, label);
    const bool clicked = ImGui::RadioButton(label.c_str(), current == value);
    return value_from_int64(clicked ? value : current);
}

namespace {

// The ends a slider takes: within ±1.7e38 (half of single precision's range, which the
// slider once worked in; ImGui's double slider takes ends within half of double's).
constexpr double kLargestSliderEnd = FLT_MAX / 2;

double slider_end(const Args& a, size_t i) {
    const double end = a.num(i);
    if (!(std::fabs(end) <= kLargestSliderEnd)) gui_raise("GUI.SLIDER: MIN and MAX out of range (-1.7e38 to 1.7e38)");
    return end;
}

// The text ImGui edits after Ctrl+click holds 31 characters.
constexpr int kLongestSliderText = 31;

// How a slider shows its value: with the decimals that tell apart values a thousandth of
// the range apart (about a pixel of a wide slider), in exponent form where that would not
// fit the text ImGui edits after Ctrl+click. Only what is shown: the value is never
// rounded to it.
std::string slider_format(double low, double high) {
    const double step = std::fabs(high - low) / 1000.0;
    const double largest = std::max(std::fabs(low), std::fabs(high));
    if (!(step > 0.0)) return "%.3f";
    const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step))));
    const int whole_digits = largest >= 1.0 ? static_cast<int>(std::floor(std::log10(largest))) + 1 : 1;
    // sign, digits, point, decimals
    if (whole_digits + decimals + 2 <= kLongestSliderText && decimals <= std::numeric_limits<double>::max_digits10)
        return "%." + std::to_string(decimals) + "f";
    const int digits = std::clamp(static_cast<int>(std::ceil(std::log10(largest / step))) + 1, 1,
                                  std::numeric_limits<double>::max_digits10);
    return "%." + std::to_string(digits - 1) + "e";
}

double within(double v, double low, double high) {
    if (low > high) std::swap(low, high);
    return v >= low ? (v <= high ? v : high) : low;  // NaN reads as the low end
}

}  // namespace

// The value stays between the ends on every road: as the program gives it, dragged, moved
// with the keys, and typed after Ctrl+click (a number past an end stops there, a text that
// is no number, NaN among them, changes nothing). It moves in double precision, so the
// slider covers any range smoothly, never rounded to what it shows.
Value gui_slider_body(VM&, Args a) {
    const double low = slider_end(a, 2), high = slider_end(a, 3);
    const double given = within(a.num(1), low, high);
    double value = given;
    const std::string label = gui_text(a, 0);
    gui_claim_id(a, label);
    ImGui::SliderScalar(label.c_str(), ImGuiDataType_Double, &value, &low, &high,
                        slider_format(low, high).c_str(), ImGuiSliderFlags_NoRoundToFormat | ImGuiSliderFlags_AlwaysClamp);
    return value_from_double(std::isnan(value) ? given : within(value, low, high));
}

Value gui_progress_body(VM&, Args a) {
    const bool overlay = a.has(1) && a[1].type == ValueType::STRING;
    const std::string text = overlay ? gui_text(a, 1) : std::string();
    ImGui::ProgressBar(gui_float(a, 0), ImVec2(-FLT_MIN, 0.0f), overlay ? text.c_str() : nullptr);
    return Value();
}

// The text comes back as the program gave it unless the user changed it in this frame:
// nothing of it is cut, and a NUL in it (which ends what the field shows) loses nothing.
Value gui_input_body(VM&, Args a) {
    const std::string label = gui_text(a, 0);
    const std::string_view text = a.str(1);
    if (text.size() >= kLongestInputText)
        gui_raise("GUI.INPUT: text longer than " + std::to_string(kLongestInputText - 1) + " bytes");
    std::string& buffer = g_input_buffer;
    buffer.assign(text);
    struct LetGo {
        ~LetGo() {
            if (g_input_buffer.capacity() > kKeptInputBuffer) std::string().swap(g_input_buffer);
        }
    } let_go;
    fill_line_when_hidden(label);
    gui_claim_id(a, label);
    ImGui::InputText(label.c_str(), buffer.data(), buffer.capacity() + 1,
                     ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackResize, grow_input_buffer,
                     &buffer);
    if (!ImGui::IsItemEdited()) return a[1].type == ValueType::STRING ? a[1] : value_from_string(std::string());
    return value_from_string(std::string(buffer.c_str()));
}

// The field holds every whole number the language has; a number typed past them stops
// at the nearest end.
Value gui_input_int_body(VM&, Args a) {
    const std::string label = gui_text(a, 0);
    int64_t value = gui_integer(a, 1, "value", INT64_MIN, INT64_MAX);
    fill_line_when_hidden(label);
    const bool hidden = is_hidden_label(label);
    const int64_t step = 1, fast_step = 100;
    gui_claim_id(a, label);
    ImGui::InputScalar(label.c_str(), ImGuiDataType_S64, &value, hidden ? nullptr : &step,
                       hidden ? nullptr : &fast_step, "%lld", 0);
    return value_from_int64(value);
}

// ImGui writes a number field's text into 64 bytes: a number written out with six
// decimals that would not fit (from 10^50 on) is shown in exponent form, with every
// digit that tells its value, instead of cut to another number.
constexpr double kLargestFixedInput = 1e50;

namespace {

// The printf form that writes the number with the fewest significant digits that read
// back as the same number (at most 17).
std::string round_trip_format(double v) {
    const int most = std::numeric_limits<double>::max_digits10;
    for (int digits = 1; digits < most; ++digits) {
        char text[40];
        std::snprintf(text, sizeof text, "%.*g", digits, v);
        if (std::strtod(text, nullptr) == v) return "%." + std::to_string(digits) + "g";
    }
    return "%." + std::to_string(most) + "g";
}

}  // namespace

// The field shows six decimals, but what the user edits is the number whole: ImGui takes
// the text a field shows when it becomes active, so from the frame after (before any key
// of the user's reaches it) the text is made the number's whole form, all selected as
// ImGui selected it. What the user types is read to a double's precision.
Value gui_input_double_body(VM&, Args a) {
    const std::string label = gui_text(a, 0);
    double value = a.num(1);
    fill_line_when_hidden(label);
    const bool editing = ImGui::GetActiveID() == ImGui::GetID(label.c_str());
    gui_claim_id(a, label);
    const std::string format = editing || !(std::fabs(value) < kLargestFixedInput) ? round_trip_format(value) : "%.6f";
    ImGui::InputDouble(label.c_str(), &value, 0.0, 0.0, format.c_str(), 0);
    if (ImGui::IsItemActivated() && !ImGui::IsItemEdited())
        if (ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetItemID())) state->ReloadUserBufAndSelectAll();
    return value_from_double(value);
}

Value gui_combo_body(VM&, Args a) {
    const std::string label = gui_text(a, 0);
    const int32_t incoming = static_cast<int32_t>(gui_integer(a, 1, "index"));
    const std::vector<std::string> texts = item_texts(a[2]);
    const bool in_range = incoming >= 0 && static_cast<size_t>(incoming) < texts.size();
    int32_t current = incoming;
    gui_claim_id(a, label);
    if (ImGui::BeginCombo(label.c_str(), in_range ? texts[static_cast<size_t>(incoming)].c_str() : "", 0)) {
        for (size_t i = 0; i < texts.size(); ++i) {
            const int32_t before = current;
            const bool selected = static_cast<int32_t>(i) == current;
            if (ImGui::Selectable(texts[i].c_str(), selected, 0, ImVec2(0, 0))) current = static_cast<int32_t>(i);
            if (static_cast<int32_t>(i) == before) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    return value_from_int64(current);
}

Value gui_listbox_body(VM&, Args a) {
    const std::vector<std::string> texts = item_texts(a[2]);
    std::vector<const char*> items;
    for (const std::string& t : texts) items.push_back(t.c_str());
    const int32_t incoming = static_cast<int32_t>(gui_integer(a, 1, "index"));
    const int count = static_cast<int>(items.size());
    const int height = a.has(3) ? static_cast<int>(gui_integer(a, 3, "height")) : -1;
    // A list taller than the largest extent is a size out of range.
    if (height > 0 && height * static_cast<double>(ImGui::GetTextLineHeightWithSpacing()) > kGuiLargestExtent)
        gui_raise_extent(a);
    // ImGui is shown an index within the items only (it counts past the one it gets).
    int current = incoming >= 0 && incoming < count ? incoming : -1;
    const std::string label = gui_text(a, 0);
    gui_claim_id(a, label);
    const bool changed = ImGui::ListBox(label.c_str(), &current, items.data(), count, height);
    return value_from_int64(changed ? current : incoming);
}

Value gui_selectable_body(VM&, Args a) {
    const std::string label = gui_text(a, 0);
    const bool selected = a.has(1) && gui_flag(a, 1);
    const ImVec2 size(gui_extent(a, 3), gui_extent(a, 4));
    gui_claim_id(a, label);
    return value_from_bool(ImGui::Selectable(label.c_str(), selected, gui_flags(a, 2, kSelectableFlags), size));
}

// A component counts as changed when the user could see it change: its 0-255 step in
// the editor's whole-number display (which turns every component to a step and back
// when any one changes), its value in the fractional display. A changed component comes
// back as the whole number of its step (ImGui holds a component as a fraction in single
// precision, so 128 typed in would come back as 128.000008); the others keep the
// program's values as they were.
Value gui_color_body(VM&, Args a) {
    if (a[1].type != ValueType::ARRAY || value_as_array(a[1])->items.size() < 4)
        gui_raise("GUI.COLOR: color array must have 4 elements [r,g,b,a]");
    ArrayObj* colour = a[1].arr();
    float c[4], before[4];
    for (size_t i = 0; i < 4; ++i)
        before[i] = c[i] = gui_colour_unit(static_cast<float>(value_to_double(colour->items[i]) * (1.0 / 255.0)));
    const std::string label = gui_text(a, 0);
    gui_claim_id(a, label);
    const bool changed = ImGui::ColorEdit4(label.c_str(), c, 0);
    if (!changed) return value_from_bool(false);
    const bool fractional = (GImGui->ColorEditOptions & ImGuiColorEditFlags_Float) != 0;
    const auto step = [](float unit) { return IM_F32_TO_INT8_UNBOUND(unit); };
    for (size_t i = 0; i < 4; ++i) {
        const bool seen = fractional ? c[i] != before[i] : step(c[i]) != step(before[i]);
        if (seen) colour->items[i] = value_from_double(step(c[i]));
    }
    return value_from_bool(true);
}

Value gui_image_body(VM&, Args a) {
    SDL_Texture* texture = gui_sprite_texture(a.integer(0));
    if (!texture) return value_from_bool(false);
    float w = 0, h = 0;
    SDL_GetTextureSize(texture, &w, &h);
    const ImVec2 size(gui_extent(a, 1, static_cast<float>(static_cast<int>(w))),
                      gui_extent(a, 2, static_cast<float>(static_cast<int>(h))));
    ImGui::Image(ImTextureRef(static_cast<ImTextureID>(reinterpret_cast<intptr_t>(texture))), size, ImVec2(0, 0),
                 ImVec2(1, 1));
    gui_note_drawn_texture(texture);
    return value_from_bool(true);
}

}  // namespace zvb
