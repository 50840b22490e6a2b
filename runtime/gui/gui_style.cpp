// The GUI's style and id builtins and its two name tables: GUI.THEME, GUI.FLAG,
// GUI.COL, GUI.PUSH_STYLE_COLOR, GUI.POP_STYLE_COLOR, GUI.PUSH_ID and GUI.POP_ID.
//
// Colour indexes are those of the 60-slot colour list programs know; the linked ImGui
// has 58 slots, without the drag-and-drop target background (54) and the unsaved marker
// (55). GUI.PUSH_STYLE_COLOR moves 56-59 down by two and pushes an unchanged colour for
// 54 and 55, so that pops still balance.
#include <cctype>
#include <string>
#include <unordered_map>

#include "gui/gui_state.h"
#include "imgui.h"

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

constexpr NamedValue kColours[] = {
    {"TEXT", 0}, {"TEXTDISABLED", 1}, {"WINDOWBG", 2}, {"CHILDBG", 3}, {"POPUPBG", 4}, {"BORDER", 5},
    {"BORDERSHADOW", 6}, {"FRAMEBG", 7}, {"FRAMEBGHOVERED", 8}, {"FRAMEBGACTIVE", 9}, {"TITLEBG", 10},
    {"TITLEBGACTIVE", 11}, {"TITLEBGCOLLAPSED", 12}, {"MENUBARBG", 13}, {"SCROLLBARBG", 14},
    {"SCROLLBARGRAB", 15}, {"SCROLLBARGRABHOVERED", 16}, {"SCROLLBARGRABACTIVE", 17}, {"CHECKMARK", 18},
    {"SLIDERGRAB", 19}, {"SLIDERGRABACTIVE", 20}, {"BUTTON", 21}, {"BUTTONHOVERED", 22}, {"BUTTONACTIVE", 23},
    {"HEADER", 24}, {"HEADERHOVERED", 25}, {"HEADERACTIVE", 26}, {"SEPARATOR", 27}, {"SEPARATORHOVERED", 28},
    {"SEPARATORACTIVE", 29}, {"RESIZEGRIP", 30}, {"RESIZEGRIPHOVERED", 31}, {"RESIZEGRIPACTIVE", 32},
    {"TABHOVERED", 34}, {"TAB", 35}, {"TABSELECTED", 36}, {"TABDIMMED", 38}, {"TABDIMMEDSELECTED", 39},
    {"PLOTLINES", 41}, {"PLOTLINESHOVERED", 42}, {"PLOTHISTOGRAM", 43}, {"PLOTHISTOGRAMHOVERED", 44},
    {"TABLEHEADERBG", 45}, {"TABLEBORDERSTRONG", 46}, {"TABLEBORDERLIGHT", 47}, {"TABLEROWBG", 48},
    {"TABLEROWBGALT", 49}, {"TEXTSELECTEDBG", 51}, {"DRAGDROPTARGET", 53}, {"NAVCURSOR", 56},
    {"NAVWINDOWINGHIGHLIGHT", 57},
};

// The slots below 54 are ImGui's own; from 56 on they sit two lower in ImGui.
static_assert(ImGuiCol_Text == 0 && ImGuiCol_WindowBg == 2 && ImGuiCol_TitleBg == 10 &&
              ImGuiCol_TitleBgActive == 11 && ImGuiCol_CheckMark == 18 && ImGuiCol_Button == 21 &&
              ImGuiCol_ResizeGripActive == 32 && ImGuiCol_TabHovered == 34 && ImGuiCol_Tab == 35 &&
              ImGuiCol_TabSelected == 36 && ImGuiCol_TabDimmed == 38 && ImGuiCol_TabDimmedSelected == 39 &&
              ImGuiCol_PlotLines == 41 && ImGuiCol_PlotHistogramHovered == 44 && ImGuiCol_TableHeaderBg == 45 &&
              ImGuiCol_TableRowBgAlt == 49 && ImGuiCol_TextSelectedBg == 51 && ImGuiCol_DragDropTarget == 53 &&
              ImGuiCol_NavCursor == 56 - 2 && ImGuiCol_NavWindowingHighlight == 57 - 2 && ImGuiCol_COUNT == 58,
              "colour slots as programs know them");

constexpr int kProgramColourSlots = 60;
constexpr int kFirstMissingSlot = 54;  // 54 and 55 have no slot in the linked ImGui

using NameTable = std::unordered_map<std::string, int64_t>;

template <size_t N>
NameTable table_of(const NamedValue (&rows)[N]) {
    NameTable t;
    for (const NamedValue& row : rows) t.emplace(row.name, row.value);
    return t;
}

// Built once, on first use (thread-safe), never changed.
const NameTable& window_flag_names() {
    static const NameTable t = table_of(kWindowFlags);
    return t;
}
const NameTable& colour_names() {
    static const NameTable t = table_of(kColours);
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
    const int32_t index = gui_int(a, 0);
    const ArrayObj* colour = a[1].type == ValueType::ARRAY ? value_as_array(a[1]) : nullptr;
    if (!colour || colour->items.size() < 4) gui_raise("GUI.PUSH_STYLE_COLOR: color must be [r,g,b,a] array");
    // Beyond the table ImGui would write past its colours.
    if (index < 0 || index >= kProgramColourSlots)
        gui_raise("GUI.PUSH_STYLE_COLOR: invalid color index " + std::to_string(index));
    float c[4];
    for (int i = 0; i < 4; ++i) c[i] = static_cast<float>(value_to_double(colour->items[i])) * 0.003921569f;
    if (index == kFirstMissingSlot || index == kFirstMissingSlot + 1) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_Text]);
        return Value();
    }
    const int slot = index > kFirstMissingSlot ? index - 2 : index;
    ImGui::PushStyleColor(slot, ImVec4(c[0], c[1], c[2], c[3]));
    return Value();
}

Value gui_pop_style_color_body(VM&, Args a) {
    ImGui::PopStyleColor(static_cast<int>(a.integer_or(0, 1)));
    return Value();
}

Value gui_push_id_body(VM&, Args a) {
    if (a[0].type == ValueType::STRING)
        ImGui::PushID(gui_text(a, 0).c_str());
    else
        ImGui::PushID(gui_int(a, 0));
    return Value();
}

Value gui_pop_id_body(VM&, Args) {
    ImGui::PopID();
    return Value();
}

}  // namespace zvb
