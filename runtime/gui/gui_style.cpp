// The GUI's style and id builtins and its two name tables: GUI.THEME, GUI.FLAG,
// GUI.COL, GUI.PUSH_STYLE_COLOR, GUI.POP_STYLE_COLOR, GUI.PUSH_ID and GUI.POP_ID.
//
// Colour indexes are those of the 60-slot colour list programs know; the linked ImGui
// has 58 slots, without the drag-and-drop target background (54) and the unsaved marker
// (55). GUI.PUSH_STYLE_COLOR moves 56-59 down by two and pushes an unchanged colour for
// 54 and 55, so that pops still balance.
#include <cctype>
#include <cmath>
#include <string>
#include <unordered_map>

#include "gui/gui_state.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

struct NamedValue {
    const char* name;
    int64_t value;
};

constexpr NamedValue kWindowFlags[] = {
    {"NONE", 0}, {"NOTITLEBAR", 1}, {"NORESIZE", 2}, {"NOMOVE", 4}, {"NOSCROLLBAR", 8},
    {"NOSCROLLWITHMOUSE", 16}, {"NOCOLLAPSE", 32}, {"ALWAYSAUTORESIZE", 64}, {"NOBACKGROUND", 128},
    {"NOSAVEDSETTINGS", 256}, {"NOMOUSEINPUTS", 512}, {"MENUBAR", 1024}, {"HORIZONTALSCROLLBAR", 2048},
    {"NOFOCUSONAPPEARING", 4096}, {"NOBRINGTOFRONTONFOCUS", 8192}, {"ALWAYSVERTICALSCROLLBAR", 16384},
    {"ALWAYSHORIZONTALSCROLLBAR", 32768}, {"NONAVINPUTS", 65536}, {"NONAVFOCUS", 131072},
    {"UNSAVEDDOCUMENT", 262144}, {"NONAV", 196608}, {"NODECORATION", 43}, {"NOINPUTS", 197120},
};

static_assert(ImGuiWindowFlags_NoTitleBar == 1 && ImGuiWindowFlags_NoResize == 2 && ImGuiWindowFlags_NoMove == 4 &&
              ImGuiWindowFlags_NoScrollbar == 8 && ImGuiWindowFlags_NoScrollWithMouse == 16 &&
              ImGuiWindowFlags_NoCollapse == 32 && ImGuiWindowFlags_AlwaysAutoResize == 64 &&
              ImGuiWindowFlags_NoBackground == 128 && ImGuiWindowFlags_NoSavedSettings == 256 &&
              ImGuiWindowFlags_NoMouseInputs == 512 && ImGuiWindowFlags_MenuBar == 1024 &&
              ImGuiWindowFlags_HorizontalScrollbar == 2048 && ImGuiWindowFlags_NoFocusOnAppearing == 4096 &&
              ImGuiWindowFlags_NoBringToFrontOnFocus == 8192 &&
              ImGuiWindowFlags_AlwaysVerticalScrollbar == 16384 &&
              ImGuiWindowFlags_AlwaysHorizontalScrollbar == 32768 && ImGuiWindowFlags_NoNavInputs == 65536 &&
              ImGuiWindowFlags_NoNavFocus == 131072 && ImGuiWindowFlags_UnsavedDocument == 262144 &&
              ImGuiWindowFlags_NoNav == 196608 && ImGuiWindowFlags_NoDecoration == 43 &&
              ImGuiWindowFlags_NoInputs == 197120,
              "window flags as programs know them");

// Each name with its index as programs know it and the linked ImGui's own slot.
struct NamedColour {
    const char* name;
    int64_t value;
    int imgui_slot;
};

constexpr NamedColour kColours[] = {
    {"TEXT", 0, ImGuiCol_Text},
    {"TEXTDISABLED", 1, ImGuiCol_TextDisabled},
    {"WINDOWBG", 2, ImGuiCol_WindowBg},
    {"CHILDBG", 3, ImGuiCol_ChildBg},
    {"POPUPBG", 4, ImGuiCol_PopupBg},
    {"BORDER", 5, ImGuiCol_Border},
    {"BORDERSHADOW", 6, ImGuiCol_BorderShadow},
    {"FRAMEBG", 7, ImGuiCol_FrameBg},
    {"FRAMEBGHOVERED", 8, ImGuiCol_FrameBgHovered},
    {"FRAMEBGACTIVE", 9, ImGuiCol_FrameBgActive},
    {"TITLEBG", 10, ImGuiCol_TitleBg},
    {"TITLEBGACTIVE", 11, ImGuiCol_TitleBgActive},
    {"TITLEBGCOLLAPSED", 12, ImGuiCol_TitleBgCollapsed},
    {"MENUBARBG", 13, ImGuiCol_MenuBarBg},
    {"SCROLLBARBG", 14, ImGuiCol_ScrollbarBg},
    {"SCROLLBARGRAB", 15, ImGuiCol_ScrollbarGrab},
    {"SCROLLBARGRABHOVERED", 16, ImGuiCol_ScrollbarGrabHovered},
    {"SCROLLBARGRABACTIVE", 17, ImGuiCol_ScrollbarGrabActive},
    {"CHECKMARK", 18, ImGuiCol_CheckMark},
    {"SLIDERGRAB", 19, ImGuiCol_SliderGrab},
    {"SLIDERGRABACTIVE", 20, ImGuiCol_SliderGrabActive},
    {"BUTTON", 21, ImGuiCol_Button},
    {"BUTTONHOVERED", 22, ImGuiCol_ButtonHovered},
    {"BUTTONACTIVE", 23, ImGuiCol_ButtonActive},
    {"HEADER", 24, ImGuiCol_Header},
    {"HEADERHOVERED", 25, ImGuiCol_HeaderHovered},
    {"HEADERACTIVE", 26, ImGuiCol_HeaderActive},
    {"SEPARATOR", 27, ImGuiCol_Separator},
    {"SEPARATORHOVERED", 28, ImGuiCol_SeparatorHovered},
    {"SEPARATORACTIVE", 29, ImGuiCol_SeparatorActive},
    {"RESIZEGRIP", 30, ImGuiCol_ResizeGrip},
    {"RESIZEGRIPHOVERED", 31, ImGuiCol_ResizeGripHovered},
    {"RESIZEGRIPACTIVE", 32, ImGuiCol_ResizeGripActive},
    {"TABHOVERED", 34, ImGuiCol_TabHovered},
    {"TAB", 35, ImGuiCol_Tab},
    {"TABSELECTED", 36, ImGuiCol_TabSelected},
    {"TABDIMMED", 38, ImGuiCol_TabDimmed},
    {"TABDIMMEDSELECTED", 39, ImGuiCol_TabDimmedSelected},
    {"PLOTLINES", 41, ImGuiCol_PlotLines},
    {"PLOTLINESHOVERED", 42, ImGuiCol_PlotLinesHovered},
    {"PLOTHISTOGRAM", 43, ImGuiCol_PlotHistogram},
    {"PLOTHISTOGRAMHOVERED", 44, ImGuiCol_PlotHistogramHovered},
    {"TABLEHEADERBG", 45, ImGuiCol_TableHeaderBg},
    {"TABLEBORDERSTRONG", 46, ImGuiCol_TableBorderStrong},
    {"TABLEBORDERLIGHT", 47, ImGuiCol_TableBorderLight},
    {"TABLEROWBG", 48, ImGuiCol_TableRowBg},
    {"TABLEROWBGALT", 49, ImGuiCol_TableRowBgAlt},
    {"TEXTSELECTEDBG", 51, ImGuiCol_TextSelectedBg},
    {"DRAGDROPTARGET", 53, ImGuiCol_DragDropTarget},
    {"NAVCURSOR", 56, ImGuiCol_NavCursor},
    {"NAVWINDOWINGHIGHLIGHT", 57, ImGuiCol_NavWindowingHighlight},
};

constexpr int kProgramColourSlots = 60;
// The most colours pushed at once: ImGui's recovery keeps the colour stack's size in a
// 16-bit number, and past 32767 the end of the next window or frame never finishes.
constexpr int kMostPushedColours = 1000;
constexpr int kFirstMissingSlot = 54;  // 54 and 55 have no slot in the linked ImGui

// ImGui's slot for a program's index from 0 to 59 but 54 and 55.
constexpr int imgui_slot_of(int64_t index) {
    return static_cast<int>(index >= kFirstMissingSlot + 2 ? index - 2 : index);
}

constexpr bool colour_names_agree() {
    for (const NamedColour& c : kColours)
        if (imgui_slot_of(c.value) != c.imgui_slot) return false;
    return ImGuiCol_COUNT == kProgramColourSlots - 2;
}
static_assert(colour_names_agree(), "colour names as programs know them, against the linked ImGui's slots");

using NameTable = std::unordered_map<std::string, int64_t>;

template <typename Row, size_t N>
NameTable table_of(const Row (&rows)[N]) {
    NameTable t;
    for (const Row& row : rows) t.emplace(row.name, row.value);
    return t;
}

// Built once, on first use (thread-safe), never changed.
const NameTable& window_flag_names() {
    static const NameTable& t = process_lifetime<const NameTable>(table_of(kWindowFlags));
    return t;
}
const NameTable& colour_names() {
    static const NameTable& t = process_lifetime<const NameTable>(table_of(kColours));
    return t;
}

std::string upper(std::string_view text) {
    std::string s(text);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

int64_t look_up(const NameTable& t, std::string_view name, int64_t unknown) {
    const auto it = t.find(upper(name));
    return it == t.end() ? unknown : it->second;
}

}  // namespace

Value gui_theme_body(VM&, Args a) {
    const std::string name = upper(a.str(0));
    if (name == "DARK")
        ImGui::StyleColorsDark();
    else if (name == "LIGHT")
        ImGui::StyleColorsLight();
    else if (name == "CLASSIC")
        ImGui::StyleColorsClassic();
    else
        gui_raise("GUI.THEME: unknown theme '" + std::string(a.str(0)) + "' (use DARK, LIGHT, or CLASSIC)");
    return Value();
}

Value gui_flag_body(VM&, Args a) { return value_from_int64(look_up(window_flag_names(), a.str(0), 0)); }

Value gui_col_body(VM&, Args a) {
    const int64_t index = look_up(colour_names(), a.str(0), -1);
    if (index < 0) gui_raise("GUI.COL: unknown color '" + std::string(a.str(0)) + "'");
    return value_from_int64(index);
}

Value gui_push_style_color_body(VM&, Args a) {
    const ArrayObj* colour = a[1].type == ValueType::ARRAY ? value_as_array(a[1]) : nullptr;
    if (!colour || colour->items.size() < 4) gui_raise("GUI.PUSH_STYLE_COLOR: color must be [r,g,b,a] array");
    // Beyond the table ImGui would write past its colours. Compared as a number, so that
    // one without a whole value (NaN, 1e300) is named as it was given.
    const double asked = std::trunc(a.num(0));
    if (!(asked >= 0 && asked < kProgramColourSlots))
        gui_raise("GUI.PUSH_STYLE_COLOR: invalid color index " + value_to_string(a[0]));
    const int64_t index = a.integer(0);
    if (ImGui::GetCurrentContext()->ColorStack.Size >= kMostPushedColours)
        gui_raise("GUI.PUSH_STYLE_COLOR: too many colors pushed (at most " + std::to_string(kMostPushedColours) + ")");
    float c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = gui_colour_unit(static_cast<float>(value_to_double(colour->items[i])) * 0.003921569f);
    if (index == kFirstMissingSlot || index == kFirstMissingSlot + 1) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_Text]);
        return Value();
    }
    ImGui::PushStyleColor(imgui_slot_of(index), ImVec4(c[0], c[1], c[2], c[3]));
    return Value();
}

Value gui_pop_style_color_body(VM&, Args a) {
    ImGui::PopStyleColor(a.has(0) ? static_cast<int>(gui_integer(a, 0, "count", 0, INT32_MAX)) : 1);
    return Value();
}

Value gui_push_id_body(VM&, Args a) {
    gui_require_scope_room(a);
    if (a[0].type == ValueType::STRING)
        ImGui::PushID(gui_text(a, 0).c_str());
    else
        ImGui::PushID(static_cast<int>(gui_integer(a, 0, "id")));
    gui_scope_open(GuiScope::ID);
    return Value();
}

// Takes back the innermost id pushed, never one a container pushed for itself.
Value gui_pop_id_body(VM&, Args) {
    gui_scope_end(GuiScope::ID);
    return Value();
}

}  // namespace zvb
