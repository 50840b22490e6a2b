// The clipboard while a window is open goes through SDL's clipboard, both ways; other
// threads, and the program after the window closes, read what the program last wrote.
#include <thread>

#include "platform/clipboard.h"
#include "unit/graphics/graphics_test_support.h"

namespace zvb::test {
namespace {

using ClipboardWithWindow = Screen;

std::string sdl_clipboard() {
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

TEST_F(ClipboardWithWindow, GoesThroughSdlBothWays) {
    clipboard_set_text(std::string("from zvb\0tail", 13));
    EXPECT_EQ(sdl_clipboard(), "from zvb");
    EXPECT_EQ(clipboard_get_text(), "from zvb");

    ASSERT_TRUE(SDL_SetClipboardText("from the desktop"));
    EXPECT_EQ(clipboard_get_text(), "from the desktop");

    clipboard_set_text("");
    EXPECT_FALSE(SDL_HasClipboardText());
    EXPECT_EQ(clipboard_get_text(), "");
}

TEST_F(ClipboardWithWindow, OtherThreadsAndAClosedWindowReadTheLastTextWritten) {
    clipboard_set_text("last written");
    ASSERT_TRUE(SDL_SetClipboardText("another program's"));
    std::string seen;
    std::thread([&] { seen = clipboard_get_text(); }).join();
    EXPECT_EQ(seen, "last written");
    std::thread([] { clipboard_set_text("from a task"); }).join();
    EXPECT_EQ(sdl_clipboard(), "another program's");  // never reached off the video thread

    c("GFX.CLOSE");
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(clipboard_get_text(), "from a task");
    clipboard_set_text("no window");
    EXPECT_EQ(clipboard_get_text(), "no window");
}

}  // namespace
}  // namespace zvb::test
