// The widgets' results without input: values as given (a slider's held between its
// ends), flags read by truth, out-of-range indexes kept, GUI.INPUT's texts given back
// whole, containers that are not open, GUI.COLOR's array rule, whole numbers
// range-checked and never cut to 32 bits, GUI.INPUT keeping none of its texts, and
// SCREEN's scale.
#include <cmath>

#include "unit/engine/heap_in_use.h"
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
    // 5000 bytes of two- and three-byte characters: byte 4096 falls inside one.
    std::string long_text;
    while (long_text.size() < 5000) long_text += "é日";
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
    // A slider gives back the number it was given, in double precision, kept between its
    // ends (either way round); NaN reads as the first end.
    struct Slid {
        double value, low, high, result;
    };
    for (const Slid& k : {Slid{0.1, 0, 1, 0.1}, Slid{1000.0005, 1000, 1000.001, 1000.0005}, Slid{5, 0, 1, 1},
                          Slid{-5, 0, 1, 0}, Slid{HUGE_VAL, 0, 1, 1}, Slid{std::nan(""), 0, 1, 0}, Slid{5, 1, 0, 1},
                          Slid{0.5, 2, 2, 2}})
        EXPECT_EQ(value_to_double(c("GUI.SLIDER", {S("s"), F(k.value), F(k.low), F(k.high)})), k.result)
            << k.value << " in " << k.low << " to " << k.high;

    for (const std::string& text : {long_text, std::string("ab\0cd", 5)})
        for (int frame = 0; frame < 2; ++frame)
            EXPECT_EQ(value_text(c("GUI.INPUT", {S("field"), value_from_string(text)})), text);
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

// GUI.INPUT keeps nothing of the texts it was shown: fields under 64 new labels, each
// shown a text of a megabyte, leave the heap as they found it (once ImGui has drawn such
// a text before, and holds the room for it).
TEST_F(GuiWidgets, InputFieldsKeepNoText) {
    const Value text = value_from_string(std::string(size_t{1} << 20, 'x'));
    const auto frame = [&](int fields, const char* label) {
        c("GUI.BEGIN", {S("W")});
        for (int i = 0; i < fields; ++i) c("GUI.INPUT", {S((label + std::to_string(i)).c_str()), text});
        c("GUI.END");
        flip();
    };
    frame(1, "warm");
    EXPECT_LT(heap_growth([&] { frame(64, "field "); }), size_t{8} << 20);
}

// Whole numbers past what a widget holds are refused with the range in the error, never
// cut to their low 32 bits; GUI.INPUT_INT holds every 64-bit number.
TEST_F(GuiWidgets, WholeNumbersAreRangeCheckedNeverWrapped) {
    const int64_t big = int64_t{1} << 32;
    struct Case {
        const char* builtin;
        std::vector<Value> args;
        std::string result;  // as PRINT shows it, or the error
    };
    const std::string int32_range = " out of range (-2147483648 to 2147483647)";
    const Case cases[] = {
        {"GUI.INPUT_INT", {S("n"), I(5000000000)}, "5000000000"},
        {"GUI.INPUT_INT", {S("n"), I(-5000000000)}, "-5000000000"},
        {"GUI.INPUT_INT", {S("n"), I(INT64_MIN)}, "-9223372036854775808"},
        {"GUI.INPUT_INT", {S("n"), F(1e30)},
         "#99 GUI.INPUT_INT: value out of range (-9223372036854775808 to 9223372036854775807)"},
        {"GUI.COMBO", {S("k"), I(big + 1), A({S("a"), S("b")})}, "#99 GUI.COMBO: index" + int32_range},
        {"GUI.COMBO", {S("k"), F(-3e9), A({S("a")})}, "#99 GUI.COMBO: index" + int32_range},
        {"GUI.COMBO", {S("k"), I(-1), A({S("a")})}, "-1"},
        {"GUI.LISTBOX", {S("l"), I(big + 1), A({S("a"), S("b")})}, "#99 GUI.LISTBOX: index" + int32_range},
        {"GUI.LISTBOX", {S("l"), I(0), A({S("a")}), I(big + 3)}, "#99 GUI.LISTBOX: height" + int32_range},
        {"GUI.BEGIN_TABLE", {S("t"), I(big + 2)}, "#99 GUI.BEGIN_TABLE: a table has at most 64 columns"},
        {"GUI.PUSH_ID", {I(big + 7)}, "#99 GUI.PUSH_ID: id" + int32_range},
        {"GUI.PUSH_STYLE_COLOR", {I(big + 21), A({I(1), I(2), I(3), I(4)})},
         "#99 GUI.PUSH_STYLE_COLOR: invalid color index " + std::to_string(big + 21)},
        {"GUI.POP_STYLE_COLOR", {I(-1)}, "#99 GUI.POP_STYLE_COLOR: count out of range (0 to 2147483647)"},
        // Numbers without a whole value are refused too, never taken as the smallest one.
        {"GUI.RADIO", {S("r"), F(1e300), I(1)},
         "#99 GUI.RADIO: current out of range (-9223372036854775808 to 9223372036854775807)"},
        {"GUI.RADIO", {S("r"), I(1), F(std::nan(""))},
         "#99 GUI.RADIO: value out of range (-9223372036854775808 to 9223372036854775807)"},
        {"GUI.RADIO", {S("r"), I(big + 1), I(1)}, std::to_string(big + 1)},
        {"GUI.BEGIN_TABLE", {S("t"), F(1e300)}, "#99 GUI.BEGIN_TABLE: a table has at most 64 columns"},
        {"GUI.PUSH_STYLE_COLOR", {F(HUGE_VAL), A({I(1), I(2), I(3), I(4)})},
         "#99 GUI.PUSH_STYLE_COLOR: invalid color index inf"},
        // A slider's ends stay within 1.7e38 either side.
        {"GUI.SLIDER", {S("s"), F(0.5), I(0), F(1e300)}, "#99 GUI.SLIDER: MIN and MAX out of range (-1.7e38 to 1.7e38)"},
        {"GUI.SLIDER", {S("s"), F(0.5), F(-HUGE_VAL), I(1)},
         "#99 GUI.SLIDER: MIN and MAX out of range (-1.7e38 to 1.7e38)"},
        {"GUI.SLIDER", {S("s"), F(0.5), F(std::nan("")), I(1)},
         "#99 GUI.SLIDER: MIN and MAX out of range (-1.7e38 to 1.7e38)"},
        {"GUI.SLIDER", {S("s"), F(0.5), F(-1e38), F(1e38)}, "0.5"},
    };
    c("GUI.BEGIN", {S("W")});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.builtin);
        const std::string shown = k.result[0] == '#' ? err(k.builtin, k.args) : value_to_string(c(k.builtin, k.args));
        EXPECT_EQ(shown, k.result);
    }
    // A column the table does not have, however large.
    ASSERT_TRUE(truth("GUI.BEGIN_TABLE", {S("t"), I(2)}));
    c("GUI.TABLE_NEXT_ROW");
    EXPECT_FALSE(truth("GUI.TABLE_SET_COLUMN_INDEX", {I(big + 1)}));
    EXPECT_TRUE(truth("GUI.TABLE_SET_COLUMN_INDEX", {I(1)}));
    c("GUI.END_TABLE");
    c("GUI.END");
    flip();
}

// Two widgets with one id in a frame are one widget to ImGui, and the second never
// answers the mouse: the GUI says so on standard error, once for each such id. The same
// label in another window or id scope is another widget.
TEST_F(GuiWidgets, ALabelTakenTwiceInAWindowIsToldOnce) {
    const std::string told = written_to(2, [&] {
        for (int frame = 0; frame < 3; ++frame) {
            c("GUI.BEGIN", {S("W")});
            c("GUI.BUTTON", {S("Delete")});
            c("GUI.BUTTON", {S("Delete")});
            c("GUI.PUSH_ID", {I(1)});
            c("GUI.CHECKBOX", {S("Keep"), B(true)});
            c("GUI.POP_ID");
            c("GUI.CHECKBOX", {S("Keep"), B(true)});
            c("GUI.END");
            c("GUI.BEGIN", {S("V")});
            c("GUI.BUTTON", {S("Delete")});
            c("GUI.END");
            flip();
        }
    });
    EXPECT_EQ(told,
              "GUI.BUTTON: a widget before it in this frame has the id of \"Delete\" (the same label in the same "
              "window and id scope), so ImGui takes both for one, and this one never answers the mouse; give each a "
              "label of its own (text after ## is not shown) or put it between GUI.PUSH_ID and GUI.POP_ID\n");
}

TEST_F(GuiWidgets, ScaleAboveOneGrowsSizesAndText) {
    struct Case {
        double scale;
        float font_scale;
    };
    // A scale past what ImGui's sizes hold grows the GUI 64 times, and the GUI still
    // starts (ImGui refused its own style from about 10^7 on, and every later SCREEN).
    for (const Case& k : {Case{2.0, 2.0f}, Case{1.0, 1.0f}, Case{0.5, 1.0f}, Case{1e9, 64.0f}, Case{HUGE_VAL, 64.0f},
                          Case{3.0, 3.0f}}) {
        c("SCREEN", {I(320), I(200), S("scaled"), F(k.scale)});
        EXPECT_EQ(ImGui::GetStyle().FontScaleMain, k.font_scale) << k.scale;
        EXPECT_EQ(ImGui::GetStyle().WindowPadding.x, 8.0f * k.font_scale) << k.scale;
    }
}

}  // namespace
}  // namespace zvb::test
