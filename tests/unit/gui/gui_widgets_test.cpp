// The widgets' results without input: values through 32-bit floats, flags read by
// truth, out-of-range indexes kept, GUI.INPUT's 4096-byte buffers shared by label,
// containers that are not open, GUI.COLOR's array rule, and SCREEN's scale.
#include "unit/gui/gui_test_support.h"

namespace zvb::test {
namespace {

using GuiWidgets = GuiScreen;

TEST_F(GuiWidgets, ResultsOfWidgetsLeftAlone) {
    struct Case {
        const char* builtin;
        std::vector<Value> args;
        const char* shown;  // the result as PRINT shows it
    };
    const std::string long_text(5000, 'x');
    const Case cases[] = {
        {"GUI.CHECKBOX", {S("c"), I(5)}, "TRUE"},
        {"GUI.CHECKBOX", {S("d"), S("")}, "FALSE"},
        {"GUI.RADIO", {S("r"), I(2), I(3)}, "2"},
        {"GUI.COMBO", {S("k"), I(5), A({S("a"), S("b"), S("c")})}, "5"},
        {"GUI.LISTBOX", {S("l"), I(1), A({I(1), F(2.5)})}, "1"},
        {"GUI.INPUT_INT", {S("##n"), F(7.9)}, "7"},
        {"GUI.INPUT_DOUBLE", {S("d"), F(2.25)}, "2.25"},
        {"GUI.COLLAPSING_HEADER", {S("h"), B(false)}, "FALSE"},
        {"GUI.BEGIN_MENU_BAR", {}, "FALSE"},
        {"GUI.BEGIN_MENU", {S("m"), B(false)}, "FALSE"},
        {"GUI.BEGIN_POPUP", {S("never opened")}, "FALSE"},
        {"GUI.BEGIN_TAB_ITEM", {S("t")}, "FALSE"},
        {"GUI.TABLE_NEXT_COLUMN", {}, "FALSE"},
        {"GUI.MENU_ITEM", {S("i"), I(3)}, "FALSE"},
        {"GUI.SELECTABLE", {S("s"), B(true)}, "FALSE"},
    };
    c("GUI.BEGIN", {S("W"), I(0), I(0), I(300), I(400)});
    for (const Case& k : cases) EXPECT_EQ(value_to_string(c(k.builtin, k.args)), k.shown) << k.builtin;
    EXPECT_EQ(value_to_double(c("GUI.SLIDER", {S("s"), F(0.1), I(0), I(1)})), 0.10000000149011612);

    const Value cut = c("GUI.INPUT", {S("field"), value_from_string(long_text)});
    EXPECT_EQ(value_text(cut).size(), 4096u);
    c("GUI.PUSH_ID", {S("elsewhere")});
    c("GUI.INPUT", {S("shared"), S("one")});
    EXPECT_EQ(value_text(c("GUI.INPUT", {S("shared"), S("two")})), "two");
    c("GUI.POP_ID");

    EXPECT_LT(value_to_double(c("GUI.AVAIL_WIDTH")), 300.0);
    EXPECT_EQ(err("GUI.COLOR", {S("c"), A({I(1), I(2), I(3)})}), "#99 GUI.COLOR: color array must have 4 elements [r,g,b,a]");
    EXPECT_EQ(value_to_string(c("GUI.COLOR", {S("c"), A({I(1), I(2), I(3), I(4)})})), "FALSE");
    c("GUI.END");
    flip();
}

TEST_F(GuiWidgets, ScaleAboveOneGrowsSizesAndText) {
    struct Case {
        double scale;
        float font_scale;
    };
    for (const Case& k : {Case{2.0, 2.0f}, Case{1.0, 1.0f}, Case{0.5, 1.0f}}) {
        c("SCREEN", {I(320), I(200), S("scaled"), F(k.scale)});
        EXPECT_EQ(ImGui::GetStyle().FontScaleMain, k.font_scale) << k.scale;
        EXPECT_EQ(ImGui::GetStyle().WindowPadding.x, 8.0f * k.font_scale) << k.scale;
    }
}

}  // namespace
}  // namespace zvb::test
