// The window belongs to the thread that opened it. A machine on another thread sees no
// window: CLS, INKEY$ and the event pump use the console, every builtin of the window's
// families (window, drawing, input, images, turtle, game kit, GUI) fails with the
// window's error, its END closes nothing, and nothing of the window changes. Once the
// window is closed, another thread may open one of its own.
#include <thread>

#include "engine/builtin_registry.h"
#include "engine/events.h"
#include "engine/media_services.h"
#include "unit/graphics/graphics_test_support.h"

namespace zvb::test {
namespace {

// The rows of the window's families that use nothing of the window: they run anywhere.
bool runs_anywhere(std::string_view name) {
    return name.substr(0, 6) == "AUDIO." || name == "GFX.DELAY" || name == "GFX.TICKS" || name == "GFX.HSV_RGB";
}

// Every builtin the graphics and GUI groups add to a machine, but those that run anywhere.
std::vector<std::string> window_family_builtins() {
    VM core;
    VM media;
    register_media_builtins(media, MediaGroup::GRAPHICS);
    register_media_builtins(media, MediaGroup::GUI);
    std::vector<std::string> names;
    for (std::string_view name : table_names(media.builtins))
        if (!table_find(core.builtins, name) && !runs_anywhere(name)) names.emplace_back(name);
    return names;
}

struct WindowThread : Screen {
    void SetUp() override {
        Screen::SetUp();
        register_media_builtins(vm, MediaGroup::GUI);
        call(vm, "CLS", {I(0), I(0), I(255)});
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
        std::string key;
        graphics_take_key(false, key);
    }
    // Runs `work` with a machine of its own on a thread of its own, and waits for it.
    template <typename Work>
    static void on_other_thread(Work work) {
        std::thread t([&] {
            VM other;
            register_media_builtins(other, MediaGroup::GRAPHICS);
            register_media_builtins(other, MediaGroup::GUI);
            work(other);
        });
        t.join();
    }
};

TEST_F(WindowThread, EveryWindowBuiltinIsRefusedOnAnotherThreadUntilTheWindowIsClosed) {
    const std::vector<std::string> names = window_family_builtins();
    ASSERT_GT(names.size(), 150u);
    for (const char* must : {"SCREEN", "RECT", "SCREENFLIP", "GFX.CLOSE", "SPRITE.CREATE", "GUI.BUTTON",
                             "GFX.POLLEVENT", "TILED.LOAD", "JOY.COUNT", "TURTLE.FORWARD"})
        EXPECT_NE(std::find(names.begin(), names.end(), must), names.end()) << must;
    const Frame before = read_frame();
    std::vector<std::string> wrong;
    on_other_thread([&](VM& other) {
        for (const std::string& name : names) {
            const BuiltinFn* fn = table_find(other.builtins, name);
            std::vector<Value> args(static_cast<size_t>(std::max(fn->min_args, 0)), I(1));
            const std::string got = error_of(other, name, args);
            if (got != "#99 " + name + ": the window belongs to another thread") wrong.push_back(name + " -> " + got);
        }
        // What uses nothing of the window still works.
        EXPECT_EQ(value_text(call(other, "GFX.HSV_RGB", {I(0), I(1), I(1)})), value_text(call(vm, "GFX.HSV_RGB", {I(0), I(1), I(1)})));
        call(other, "GFX.DELAY", {I(1)});
    });
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
    ASSERT_TRUE(screen_is_open());
    const Frame after = read_frame();
    EXPECT_EQ(after.rgb, before.rgb);
    EXPECT_EQ(after.at(0, 0), kBlue);
    // The window's own thread goes on drawing.
    c("RECT", {I(0), I(0), I(10), I(10), I(255), I(0), I(0), B(true)});
    EXPECT_EQ(read_frame().at(5, 5), kRed);

    // Once it is closed, the other thread opens a window of its own, and then this one.
    c("GFX.CLOSE");
    on_other_thread([&](VM& other) {
        call(other, "SCREEN", {I(40), I(30)});
        EXPECT_EQ(value_to_int64(call(other, "SCREENWIDTH")), 40);
        EXPECT_TRUE(graphics_screen_open());
        call(other, "GFX.CLOSE");
    });
    open(320, 200);
    EXPECT_EQ(value_to_int64(c("SCREENWIDTH")), 320);
}

TEST_F(WindowThread, ConsoleBuiltinsAndTheEventPumpOfAnotherThreadUseTheConsole) {
    SDL_Event press{};
    press.type = SDL_EVENT_KEY_DOWN;
    press.key.key = SDLK_B;
    press.key.down = true;
    ASSERT_TRUE(SDL_PushEvent(&press));
    SDL_Event click{};
    click.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    click.button.button = 1;
    click.button.down = true;
    ASSERT_TRUE(SDL_PushEvent(&click));
    const std::string handlers = "SUB SEEN(E)\n  PRINT \"seen\"\nEND SUB\n"
                                 "ON \"KEYDOWN\" CALL SEEN\nON \"MOUSEDOWN\" CALL SEEN\n";
    std::string other_out;
    on_other_thread([&](VM& other) {
        other.output_sink = [&](std::string_view t) { other_out.append(t); };
        EXPECT_FALSE(graphics_screen_open());
        call(other, "CLS", {I(255), I(0), I(0)});
        EXPECT_EQ(value_text(call(other, "INKEY$")), "");
        run_source(other, handlers);
        vm_pump_events(other);
        // An END on that thread leaves the window to its own thread.
        run_source(other, "END\n");
    });
    EXPECT_EQ(other_out, "\x1b[48;2;255;0;0m\x1b[2J\x1b[H") << "only CLS, on the console";
    ASSERT_TRUE(screen_is_open());
    EXPECT_EQ(read_frame().at(10, 10), kBlue);
    // The window's events waited for the window's thread.
    EXPECT_EQ(value_text(c("INKEY$")), "B");
    run(handlers);
    vm_pump_events(vm);
    EXPECT_EQ(out, "seen\n");  // the click: the key was INKEY$'s
}

}  // namespace
}  // namespace zvb::test
