// What the demo draws, read back from the renderer: the dark theme's window and title
// bar colours, a button in a pushed colour, and the light theme after GUI.THEME.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "unit/graphics/graphics_test_support.h"
#include "unit/gui/gui_test_support.h"

namespace zvb::test {
namespace {

struct GuiPixels : GuiScreen {
    float button_x = 0, button_y = 0;

    // Runs the demo's frames and draws the last one without presenting it.
    Frame demo(int frames, const char* theme) {
        std::ifstream file(ZVB_GUI_DEMO);
        std::stringstream text;
        text << "FRAMES = " << frames << "\nTHEME$ = \"" << theme << "\"\n" << file.rdbuf()
             << "PRINT BUTTON_RECT[0]\nPRINT BUTTON_RECT[1]\n";
        out.clear();
        run_source(vm, text.str());
        std::sscanf(out.c_str(), "%f %f", &button_x, &button_y);
        gui_render(graphics_state().renderer);
        Frame f = read_frame();
        gui_new_frame();
        return f;
    }
};

void expect_near(const Frame& f, int x, int y, uint32_t rgb, const char* what) {
    const uint32_t got = f.at(x, y);
    for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>(got >> shift & 0xFF), b = static_cast<int>(rgb >> shift & 0xFF);
        EXPECT_LE(std::abs(a - b), 2) << what << " at (" << x << ", " << y << "): " << std::hex << got;
    }
}

TEST_F(GuiPixels, DemoDrawsTheDarkThemeAPushedButtonAndThenTheLightTheme) {
    const Frame dark = demo(3, "dark");
    ASSERT_GT(button_x, 20.0f) << out;
    expect_near(dark, 320, 28, 0x294A7A, "focused title bar (TitleBgActive)");
    expect_near(dark, 600, 28, 0x0A0A0A, "unfocused title bar (TitleBg)");
    expect_near(dark, 540, 100, 0x0E0E0E, "window background (WindowBg at 94%)");
    expect_near(dark, static_cast<int>(button_x) + 4, static_cast<int>(button_y) + 4, 0xFF0000, "pushed button colour");
    expect_near(dark, 630, 300, 0x000000, "the program's own frame");

    const Frame light = demo(2, "LIGHT");
    expect_near(light, 320, 28, 0xD1D1D1, "focused title bar (light)");
    expect_near(light, 540, 100, 0xF0F0F0, "window background (light)");
    expect_near(light, static_cast<int>(button_x) + 4, static_cast<int>(button_y) + 4, 0xFF0000, "pushed button colour");
}

}  // namespace
}  // namespace zvb::test
