// A machine with the graphics and GUI builtins and an open 640 x 480 screen on SDL's
// offscreen driver, run in a fresh temporary directory (ImGui writes "imgui.ini" into
// the working directory); frames of GUI calls, SDL events aimed at the window (clicks
// on the last item among them), and what calls write to a standard stream.
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/media_module.h"
#include "engine/run_source.h"
#include "engine/vm.h"
#include "graphics/graphics_state.h"
#include "gui/gui.h"
#include "imgui.h"
#include "unit/console/console_test_support.h"

namespace zvb::test {

struct GuiScreen : ::testing::Test {
    VM vm;
    std::string out;
    std::filesystem::path previous_dir, dir;

    // The offscreen driver unless the environment names one (the suite runs these on a
    // virtual X display too).
    static void SetUpTestSuite() { setenv("SDL_VIDEO_DRIVER", "offscreen", 0); }
    void SetUp() override {
        previous_dir = std::filesystem::current_path();
        char pattern[] = "/tmp/zvb-gui-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::filesystem::current_path(dir);
        vm.output_sink = [this](std::string_view t) { out.append(t); };
        register_media_builtins(vm, MediaGroup::GRAPHICS);
        register_media_builtins(vm, MediaGroup::GUI);
        c("SCREEN", {I(640), I(480)});
    }
    void TearDown() override {
        c("GFX.CLOSE");
        std::filesystem::current_path(previous_dir);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    Value c(const std::string& name, std::vector<Value> args = {}) { return call(vm, name, std::move(args)); }
    std::string err(const std::string& name, std::vector<Value> args = {}) {
        return error_of(vm, name, std::move(args));
    }
    bool truth(const std::string& name, std::vector<Value> args = {}) { return value_truthy(c(name, std::move(args))); }
    void flip() { c("SCREENFLIP"); }

    // Events as the window would send them.
    static SDL_WindowID window_id() { return SDL_GetWindowID(graphics_state().window); }
    static void push(SDL_Event e) { ASSERT_TRUE(SDL_PushEvent(&e)); }
    // On X11, while the window has the focus, ImGui's SDL backend takes the real
    // pointer's position every frame, over the events' positions: there the real
    // pointer goes to each position of a synthesized event too. The server reports the
    // warp as motion, which SDL reads at its next pump (and until then gives the pointer's
    // old place as the global state): taken in here, before the synthesized event is
    // queued, so that on a slow machine it never comes after it and moves ImGui's pointer
    // back where a click that follows would land (SDL syncs with the server as it warps).
    static void move_real_pointer(float x, float y) {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || std::strcmp(driver, "x11") != 0) return;
        SDL_WarpMouseInWindow(graphics_state().window, x, y);
        SDL_PumpEvents();
    }
    static void mouse_move(float x, float y) {
        move_real_pointer(x, y);
        SDL_Event e{};
        e.type = SDL_EVENT_MOUSE_MOTION;
        e.motion.windowID = window_id();
        e.motion.x = x;
        e.motion.y = y;
        push(e);
    }
    static void mouse_button(bool down, float x, float y) {
        move_real_pointer(x, y);
        SDL_Event e{};
        e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
        e.button.windowID = window_id();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.down = down;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }
    static void key(SDL_Keycode k, SDL_Scancode sc, bool down, SDL_Keymod mod = SDL_KMOD_NONE) {
        SDL_Event e{};
        e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
        e.key.windowID = window_id();
        e.key.key = k;
        e.key.scancode = sc;
        e.key.mod = mod;
        e.key.down = down;
        push(e);
    }
    static void text_input(const char* text) {
        SDL_Event e{};
        e.type = SDL_EVENT_TEXT_INPUT;
        e.text.windowID = window_id();
        e.text.text = text;
        push(e);
    }
    static void window_event(SDL_EventType type) {
        SDL_Event e{};
        e.type = type;
        e.window.windowID = window_id();
        push(e);
    }
    // The centre of the last item, from GUI.ITEM_RECT.
    SDL_FPoint centre_of_last_item() {
        const Value r = c("GUI.ITEM_RECT");
        const auto& v = value_as_array(r)->items;
        return {static_cast<float>((value_to_double(v[0]) + value_to_double(v[2])) / 2),
                static_cast<float>((value_to_double(v[1]) + value_to_double(v[3])) / 2)};
    }
    // Clicks at the point over frames 1 to 4 (move, press, release).
    static void click_script(int frame, SDL_FPoint at) {
        if (frame == 1) mouse_move(at.x, at.y);
        if (frame == 2) mouse_button(true, at.x, at.y);
        if (frame == 4) mouse_button(false, at.x, at.y);
    }
    // What `body` writes to the standard stream (1 or 2) while it runs.
    static std::string written_to(int stream, const std::function<void()>& body) {
        FILE* file = std::tmpfile();
        if (!file) throw std::runtime_error("no temporary file");
        {
            StreamSwap swap(stream, fileno(file));
            body();
            std::fflush(stderr);
        }
        std::string text;
        std::rewind(file);
        for (int ch = std::fgetc(file); ch != EOF; ch = std::fgetc(file)) text.push_back(static_cast<char>(ch));
        std::fclose(file);
        return text;
    }
    // Runs `count` frames: `before` (pushing the frame's events) then `body` (its GUI
    // calls), then SCREENFLIP. Input spreads over frames, as ImGui takes one button
    // change per frame and sees drained events from the next frame on.
    void frames(int count, const std::function<void(int)>& before, const std::function<void(int)>& body) {
        for (int f = 0; f < count; ++f) {
            before(f);
            body(f);
            flip();
        }
    }
};

}  // namespace zvb::test
