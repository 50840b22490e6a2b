// Clicks and typing reach the widgets as SDL events of the window, over several
// frames; GFX.POLLEVENT keeps from the program what the GUI is using.
#include <algorithm>
#include <deque>
#include <random>
#include <utility>

#include "unit/gui/gui_test_support.h"

namespace zvb::test {
namespace {

struct GuiInput : GuiScreen {
    void SetUp() override {
        GuiScreen::SetUp();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    }
    void begin_window() { c("GUI.BEGIN", {S("Input"), I(10), I(10), I(400), I(300)}); }
    // Every event GFX.POLLEVENT gives now, joined by ";", one of two alike in a row: on a
    // real display mouse_move brings the real pointer's motion as well as its own.
    std::string poll_all() {
        std::string all, last;
        for (;;) {
            const std::string e(value_text(c("GFX.POLLEVENT")));
            if (e == "NONE") return all;
            if (e != last) all += (all.empty() ? "" : ";") + e;
            last = e;
        }
    }
};

TEST_F(GuiInput, AButtonIsTrueInExactlyOneFrame) {
    SDL_FPoint at{};
    int clicked = 0;
    frames(10, [&](int f) { click_script(f, at); },
           [&](int) {
               begin_window();
               if (truth("GUI.BUTTON", {S("Press"), I(120), I(40)})) ++clicked;
               at = centre_of_last_item();
               c("GUI.END");
           });
    EXPECT_EQ(clicked, 1);
}

TEST_F(GuiInput, CheckboxRadioAndComboChangeOnClicks) {
    Value check = B(false);
    Value radio = I(1);
    SDL_FPoint box{}, second{};
    frames(10, [&](int f) { click_script(f, box); },
           [&](int) {
               begin_window();
               check = c("GUI.CHECKBOX", {S("Check"), check});
               box = centre_of_last_item();
               box.x = box.x - (box.x - 10) / 2;  // on the box itself, left of the label's middle
               c("GUI.END");
           });
    EXPECT_TRUE(value_truthy(check));
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    frames(10, [&](int f) { click_script(f, second); },
           [&](int) {
               begin_window();
               radio = c("GUI.RADIO", {S("one"), radio, I(1)});
               radio = c("GUI.RADIO", {S("two"), radio, I(2)});
               second = centre_of_last_item();
               c("GUI.END");
           });
    EXPECT_EQ(value_to_int64(radio), 2);

    // The combo opens on a click; a click on its second item selects it.
    Value index = I(0);
    SDL_FPoint combo{}, item{};
    for (int f = 0; f < 16; ++f) {
        if (f < 6) click_script(f, combo);
        if (f >= 8) click_script(f - 8, item);
        begin_window();
        index = c("GUI.COMBO", {S("pick"), index, A({S("alpha"), S("beta"), S("gamma")})});
        combo = centre_of_last_item();
        item = {combo.x, combo.y + 2.0f * ImGui::GetFrameHeight()};
        c("GUI.END");
        flip();
    }
    EXPECT_EQ(value_to_int64(index), 1);
}

TEST_F(GuiInput, TypedTextComesBackAndPolledEventsSkipWhatTheGuiUses) {
    Value text = S("");
    SDL_FPoint field{};
    bool entered = false;
    for (int f = 0; f < 14; ++f) {
        click_script(f, field);
        if (f == 7) text_input("hi");
        if (f == 9) key(SDLK_RETURN, SDL_SCANCODE_RETURN, true);
        if (f == 11) key(SDLK_RETURN, SDL_SCANCODE_RETURN, false);
        begin_window();
        text = c("GUI.INPUT", {S("name"), text});
        field = centre_of_last_item();
        entered = entered || value_truthy(c("GUI.ITEM_DEACTIVATED_AFTER_EDIT"));
        c("GUI.END");
        flip();
    }
    EXPECT_EQ(value_text(text), "hi");

    // The mouse over a GUI window (as the GUI last saw it) is the GUI's; outside every
    // window the program's. Once the program polls, what the frames drained is polled
    // first; before, they keep nothing.
    auto settle_mouse_at = [&](float x, float y) {
        mouse_move(x, y);
        for (int f = 0; f < 3; ++f) {
            begin_window();
            c("GUI.END");
            flip();
        }
    };
    settle_mouse_at(600, 450);
    mouse_move(610, 450);
    EXPECT_EQ(poll_all(), "MOUSEMOVE:610,450");
    // The move into the GUI's window is the GUI's, though the GUI still saw the mouse
    // outside when it came.
    settle_mouse_at(50, 50);
    EXPECT_EQ(value_text(c("GFX.POLLEVENT")), "NONE");
    mouse_move(60, 60);
    EXPECT_EQ(value_text(c("GFX.POLLEVENT")), "NONE");

    // While the field has focus a key press is the GUI's alone.
    begin_window();
    c("GUI.SET_KEYBOARD_FOCUS");
    c("GUI.INPUT", {S("name"), text});
    c("GUI.END");
    flip();
    begin_window();
    c("GUI.INPUT", {S("name"), text});
    c("GUI.END");
    flip();
    key(SDLK_A, SDL_SCANCODE_A, true);
    EXPECT_EQ(value_text(c("GFX.POLLEVENT")), "NONE");
}

// What the GUI keeps from the program reaches none of its other readers: the keys typed
// into a field are not the next WAITKEY$'s key, and no KEYDOWN or MOUSEDOWN handler hears
// them or a click on a button; a click that comes in one batch with the move onto the
// button (a tap on a touch screen) is the GUI's too, also for GFX.POLLEVENT. What the GUI
// does not keep still reaches them.
TEST_F(GuiInput, WhatTheGuiKeepsReachesNoOtherReader) {
    run_source(vm, "SUB K(E)\n  PRINT \"key \"; E[0][\"key\"]\nEND SUB\n"
                   "SUB M(E)\n  PRINT \"click \"; E[0][\"x\"]\nEND SUB\n");
    Value text = S("");
    auto field_frame = [&](bool focus) {
        begin_window();
        if (focus) c("GUI.SET_KEYBOARD_FOCUS");
        text = c("GUI.INPUT", {S("name"), text});
        c("GUI.END");
        flip();
    };
    auto type = [](SDL_Keycode k, SDL_Scancode sc) {
        key(k, sc, true);
        key(k, sc, false);
    };
    // Typed into the field, then the field goes: the next WAITKEY$ waits for a new key.
    field_frame(true);
    field_frame(false);
    type(SDLK_A, SDL_SCANCODE_A);
    type(SDLK_B, SDL_SCANCODE_B);
    field_frame(false);
    flip();  // a frame without the field: it has the keyboard no longer
    type(SDLK_Z, SDL_SCANCODE_Z);
    EXPECT_EQ(value_text(c("WAITKEY$")), "Z");

    // The handlers hear neither what is typed into the field nor a click on a button.
    run_source(vm, "ON \"KEYDOWN\" CALL K\nON \"MOUSEDOWN\" CALL M\n");
    field_frame(true);
    field_frame(false);
    type(SDLK_C, SDL_SCANCODE_C);
    field_frame(false);
    flip();
    SDL_FPoint button{};
    int pressed = 0;
    frames(8, [&](int f) { click_script(f, button); },
           [&](int) {
               begin_window();
               if (truth("GUI.BUTTON", {S("Press"), I(120), I(40)})) ++pressed;
               button = centre_of_last_item();
               c("GUI.END");
           });
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(out, "");
    type(SDLK_D, SDL_SCANCODE_D);
    mouse_button(true, 600, 450);
    mouse_button(false, 600, 450);
    flip();
    EXPECT_EQ(out, "key D\nclick 600\n");

    // A modal popup blocks the program below it: a click on the dimmed area around it is
    // the GUI's; once it is closed, the program's again.
    out.clear();
    auto modal_frame = [&](bool open, bool shown) {
        begin_window();
        if (open) c("GUI.OPEN_POPUP", {S("Really?")});
        if (shown && truth("GUI.BEGIN_POPUP_MODAL", {S("Really?")})) {
            c("GUI.TEXT", {S("Sure?")});
            c("GUI.END_POPUP");
        }
        c("GUI.END");
        flip();
    };
    modal_frame(true, true);
    modal_frame(false, true);
    mouse_button(true, 600, 450);
    mouse_button(false, 600, 450);
    modal_frame(false, true);
    EXPECT_EQ(out, "");
    modal_frame(false, false);  // not begun: closed
    flip();
    mouse_button(true, 610, 450);
    mouse_button(false, 610, 450);
    flip();
    EXPECT_EQ(out, "click 610\n");

    // A tap: the move onto the button, the press and the release in one batch, polled.
    out.clear();
    vm.event_handlers.clear();
    c("GFX.POLLEVENT");  // the program polls: what the frames drain is kept for it
    mouse_move(600, 450);
    flip();
    EXPECT_EQ(poll_all(), "MOUSEMOVE:600,450");
    pressed = 0;
    for (int f = 0; f < 6; ++f) {
        if (f == 1) {
            mouse_move(button.x, button.y);
            mouse_button(true, button.x, button.y);
            mouse_button(false, button.x, button.y);
        }
        begin_window();
        if (truth("GUI.BUTTON", {S("Press"), I(120), I(40)})) ++pressed;
        c("GUI.END");
        flip();
        EXPECT_EQ(value_text(c("GFX.POLLEVENT")), "NONE") << "frame " << f;
    }
    EXPECT_EQ(pressed, 1);
}

// A field given a text longer than 4096 bytes shows it whole: typed at its end, the
// text comes back whole with what was typed.
TEST_F(GuiInput, TypingAtTheEndOfALongTextKeepsItWhole) {
    std::string long_text;
    while (long_text.size() < 5000) long_text += "é日";
    Value text = value_from_string(long_text);
    SDL_FPoint field{};
    for (int f = 0; f < 12; ++f) {
        click_script(f, field);
        if (f == 6) key(SDLK_END, SDL_SCANCODE_END, true);
        if (f == 7) key(SDLK_END, SDL_SCANCODE_END, false);
        if (f == 8) text_input("z");
        begin_window();
        text = c("GUI.INPUT", {S("##long"), text});
        field = centre_of_last_item();
        c("GUI.END");
        flip();
    }
    EXPECT_EQ(value_text(text), long_text + "z");
}

// A whole number typed past 32 bits comes back as typed; one past 64 bits stops at the
// largest.
TEST_F(GuiInput, AWholeNumberTypedPast32BitsComesBackAsTyped) {
    for (const auto& [typed, expected] : {std::pair<const char*, int64_t>{"99999999999", 99999999999},
                                          {"-5000000000", -5000000000},
                                          {"99999999999999999999999", INT64_MAX}}) {
        SCOPED_TRACE(typed);
        Value n = I(0);
        SDL_FPoint field{};
        for (int f = 0; f < 12; ++f) {
            click_script(f, field);  // a click selects the whole number
            if (f == 7) text_input(typed);
            if (f == 9) key(SDLK_RETURN, SDL_SCANCODE_RETURN, true);
            if (f == 10) key(SDLK_RETURN, SDL_SCANCODE_RETURN, false);
            begin_window();
            n = c("GUI.INPUT_INT", {S("##n"), n});
            field = centre_of_last_item();
            c("GUI.END");
            flip();
        }
        EXPECT_EQ(value_to_int64(n), expected);
    }
}

// What the user edits in a number field is the number it holds, whole, whatever it shows
// while not edited (six decimals, or exponent form for a number too long for them in its
// 63 characters): End, Backspace make 1e300 1e30 (not a number cut to its first 63
// digits, about 1e61), 12.5 12, and a number with more digits than six decimals show
// loses its last digit only.
TEST_F(GuiInput, ANumberIsEditedWhole) {
    for (const auto& [given, edited] : {std::pair<double, const char*>{1e300, "1e30"},
                                        {12.5, "12"},
                                        {3.14159265358979, "3.1415926535897"}}) {
        SCOPED_TRACE(given);
        Value x = F(given);
        SDL_FPoint field{};
        for (int f = 0; f < 14; ++f) {
            click_script(f, field);
            if (f == 6) key(SDLK_END, SDL_SCANCODE_END, true);
            if (f == 7) key(SDLK_END, SDL_SCANCODE_END, false);
            if (f == 8) key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, true);
            if (f == 9) key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, false);
            if (f == 10) key(SDLK_RETURN, SDL_SCANCODE_RETURN, true);
            if (f == 11) key(SDLK_RETURN, SDL_SCANCODE_RETURN, false);
            begin_window();
            x = c("GUI.INPUT_DOUBLE", {S("##x"), x});
            field = centre_of_last_item();
            c("GUI.END");
            flip();
        }
        EXPECT_EQ(value_to_double(x), std::strtod(edited, nullptr));
    }
}

// Characters past U+FFFF, typed or pasted, arrive as they were.
TEST_F(GuiInput, CharactersPastU16ArriveWholeTypedAndPasted) {
    const std::string emoji = "\xF0\x9F\x98\x80x";  // U+1F600 and "x"
    for (const bool pasted : {false, true}) {
        SCOPED_TRACE(pasted ? "pasted" : "typed");
        ASSERT_TRUE(SDL_SetClipboardText(emoji.c_str()));
        Value text = S("");
        SDL_FPoint field{};
        for (int f = 0; f < 12; ++f) {
            click_script(f, field);
            if (f == 7 && !pasted) text_input(emoji.c_str());
            if (f == 7 && pasted) key(SDLK_V, SDL_SCANCODE_V, true, SDL_KMOD_LCTRL);
            if (f == 8 && pasted) key(SDLK_V, SDL_SCANCODE_V, false, SDL_KMOD_LCTRL);
            begin_window();
            text = c("GUI.INPUT", {S(pasted ? "##pasted" : "##typed"), text});
            field = centre_of_last_item();
            c("GUI.END");
            flip();
        }
        EXPECT_EQ(value_text(text), emoji);
    }
}

// Typing and editing reach the field that had the focus whatever the window's focus does
// next, however the events fall into frames (a slow frame, or a tool that types fast,
// brings many in one). The model: a line with a cursor, where each key typed while the
// window had the focus takes effect once and in order. Driven with random typing
// (letters, capitals with Shift, text without keys as a character the keymap lacks
// gives, Backspace, Ctrl+Backspace with Ctrl let go first as xdotool does (with no space
// in the line it takes all before the cursor), Left and Right, the focus lost and given
// back, also with Alt held across as a window manager's Alt+Tab leaves it, SDL letting go
// of Alt just before the loss of focus, and the mouse moving meanwhile) cut into frames at
// random, from one event a frame to most of a sequence in one.
TEST_F(GuiInput, KeysTypedAsTheFocusMovesReachTheFieldOnceAndInOrder) {
    struct Typed {
        enum Kind { LETTER, CAPITAL, TEXT_ONLY, BACKSPACE, CTRL_BACKSPACE, LEFT, RIGHT, FOCUS_AWAY, ALT_AWAY, MOUSE, KINDS } kind;
        int which;
    };
    static const char* const kTexts[] = {"\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\xCE\xA9"};  // é 日 😀 Ω
    std::mt19937 random(69);
    for (int sequence = 0; sequence < 60; ++sequence) {
        std::vector<Typed> script(1 + random() % 30);
        std::vector<std::string> line;  // the model: characters and the cursor before one of them
        size_t cursor = 0;
        std::string shown;
        for (Typed& t : script) {
            t = Typed{static_cast<Typed::Kind>(random() % Typed::KINDS), static_cast<int>(random() % 26)};
            shown += "LCTBWlrFAM"[t.kind];
            std::string typed;
            if (t.kind == Typed::LETTER) typed = std::string(1, static_cast<char>('a' + t.which));
            if (t.kind == Typed::CAPITAL) typed = std::string(1, static_cast<char>('A' + t.which));
            if (t.kind == Typed::TEXT_ONLY) typed = kTexts[t.which % 4];
            if (!typed.empty()) line.insert(line.begin() + static_cast<std::ptrdiff_t>(cursor++), typed);
            if (t.kind == Typed::BACKSPACE && cursor > 0) line.erase(line.begin() + static_cast<std::ptrdiff_t>(--cursor));
            if (t.kind == Typed::CTRL_BACKSPACE) line.erase(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(std::exchange(cursor, 0)));
            if (t.kind == Typed::LEFT && cursor > 0) --cursor;
            if (t.kind == Typed::RIGHT && cursor < line.size()) ++cursor;
        }
        std::string model;
        for (const std::string& ch : line) model += ch;
        const int cut = static_cast<int>(random() % 3);  // frames end after most, some, few events
        SCOPED_TRACE("sequence " + std::to_string(sequence) + ": " + shown + " cut " + std::to_string(cut));
        const std::string id = "##field" + std::to_string(sequence);
        Value text = S("");
        auto frame = [&](bool focus) {
            begin_window();
            if (focus) c("GUI.SET_KEYBOARD_FOCUS");
            text = c("GUI.INPUT", {value_from_string(id), text});
            c("GUI.END");
            flip();
        };
        frame(true);
        frame(false);
        // Events SDL sends together (from one X event) come in one group; frames end
        // between groups only.
        std::vector<std::vector<std::function<void()>>> events;
        std::deque<std::string> texts;  // what text events point to, until they are taken
        auto press = [&](SDL_Keycode k, SDL_Scancode sc) {
            events.push_back({[=] { key(k, sc, true); }});
            events.push_back({[=] { key(k, sc, false); }});
        };
        for (const Typed& t : script) {
            const SDL_Keycode k = SDLK_A + t.which;
            const SDL_Scancode sc = static_cast<SDL_Scancode>(SDL_SCANCODE_A + t.which);
            switch (t.kind) {
                case Typed::LETTER: {
                    const char* typed = texts.emplace_back(1, static_cast<char>('a' + t.which)).c_str();
                    events.push_back({[=] { key(k, sc, true); }, [=] { text_input(typed); }});
                    events.push_back({[=] { key(k, sc, false); }});
                    break;
                }
                case Typed::CAPITAL: {
                    const char* typed = texts.emplace_back(1, static_cast<char>('A' + t.which)).c_str();
                    events.push_back({[] { key(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, true, SDL_KMOD_LSHIFT); }});
                    events.push_back({[=] { key(k, sc, true, SDL_KMOD_LSHIFT); }, [=] { text_input(typed); }});
                    events.push_back({[=] { key(k, sc, false, SDL_KMOD_LSHIFT); }});
                    events.push_back({[] { key(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, false); }});
                    break;
                }
                case Typed::TEXT_ONLY: events.push_back({[=] { text_input(kTexts[t.which % 4]); }}); break;
                case Typed::BACKSPACE: press(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE); break;
                case Typed::CTRL_BACKSPACE:
                    events.push_back({[] { key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, true, SDL_KMOD_LCTRL); }});
                    events.push_back({[] { key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, true, SDL_KMOD_LCTRL); }});
                    events.push_back({[] { key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false); }});
                    events.push_back({[] { key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, false); }});
                    break;
                case Typed::LEFT: press(SDLK_LEFT, SDL_SCANCODE_LEFT); break;
                case Typed::RIGHT: press(SDLK_RIGHT, SDL_SCANCODE_RIGHT); break;
                case Typed::FOCUS_AWAY:
                    events.push_back({[] { window_event(SDL_EVENT_WINDOW_FOCUS_LOST); }});
                    events.push_back({[] { window_event(SDL_EVENT_WINDOW_FOCUS_GAINED); }});
                    break;
                case Typed::ALT_AWAY: {
                    // Alt held as the keyboard goes to another window, in the forms SDL gives
                    // it: pressed, then let go by SDL with the loss; on a loaded machine also
                    // let go and pressed again first (SDL's X11 reconciles its keys with the
                    // server's, where Alt is up already), or pressed twice.
                    auto alt = [&](bool down, SDL_Keymod mod) {
                        events.push_back({[=] { key(SDLK_LALT, SDL_SCANCODE_LALT, down, mod); }});
                    };
                    alt(true, t.which % 3 ? SDL_KMOD_NONE : SDL_KMOD_LALT);
                    if (t.which % 3 == 1) alt(false, SDL_KMOD_LALT);
                    if (t.which % 3) alt(true, SDL_KMOD_LALT);
                    events.push_back({[] { key(SDLK_LALT, SDL_SCANCODE_LALT, false); },
                                      [] { window_event(SDL_EVENT_WINDOW_FOCUS_LOST); }});
                    events.push_back({[] { window_event(SDL_EVENT_WINDOW_FOCUS_GAINED); }});
                    break;
                }
                case Typed::MOUSE: events.push_back({[=] { mouse_move(200.0f + t.which, 250.0f); }}); break;
                case Typed::KINDS: break;
            }
        }
        for (const auto& group : events) {
            for (const auto& e : group) e();
            if (static_cast<int>(random() % 10) < 1 + 4 * cut) frame(false);
        }
        // ImGui takes a key's press and release in frames of their own: what came at
        // once reaches the field a frame at a time.
        for (int f = 0; f < 3 * static_cast<int>(events.size()) + 3; ++f) frame(false);
        EXPECT_EQ(value_text(text), model);
    }
}

// A modifier held around a press or release of the mouse reaches the widget with it,
// however the events fall into frames and whatever waits before them. The model: a
// slider over 0..1, where a click at a point of the track gives that point's value, and a
// click with Ctrl held opens its text entry, where "0.D" typed and Return give 0 on the
// way, then 0.D (D a digit). Each step's values are written down as the frames show them.
// Driven with random steps (plain clicks at points of the track, Ctrl+clicks in the
// middle with Ctrl let go before or after the mouse, and with the move onto the slider
// before or after the press of Ctrl, as xdotool does; the window's focus lost and given
// back) cut into frames at random: a slow frame brings the typing that ends one step with
// the Ctrl+click of the next, and the press of Ctrl then waits for the digits' presses
// before it, or a click with the loss of focus that ImGui lets go of every button at.
TEST_F(GuiInput, AModifierHeldAroundAClickReachesTheWidgetWithIt) {
    static const char* const kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    std::mt19937 random(83);
    for (int sequence = 0; sequence < 40; ++sequence) {
        SCOPED_TRACE("sequence " + std::to_string(sequence));
        const std::string id = "##slider" + std::to_string(sequence);
        Value value = F(0.9);
        float x0 = 0, x1 = 0, y = 0;
        std::vector<double> seen{0.9};  // each value the frames showed, when it changed
        auto frame = [&] {
            begin_window();
            c("GUI.SET_NEXT_ITEM_WIDTH", {I(300)});
            value = c("GUI.SLIDER", {value_from_string(id), value, I(0), I(1)});
            const Value rect = c("GUI.ITEM_RECT");
            const auto& r = value_as_array(rect)->items;
            x0 = static_cast<float>(value_to_double(r[0])) + 8;  // the track, inside the grab's half width
            x1 = static_cast<float>(value_to_double(r[2])) - 8;
            y = static_cast<float>((value_to_double(r[1]) + value_to_double(r[3])) / 2);
            c("GUI.END");
            flip();
            if (value_to_double(value) != seen.back()) seen.push_back(value_to_double(value));
        };
        frame();
        frame();
        std::vector<double> model{0.9};
        std::vector<std::vector<std::function<void()>>> events;
        auto type = [&](SDL_Keycode k, SDL_Scancode sc, const char* text) {
            events.push_back({[=] { key(k, sc, true); }, [=] { if (text) text_input(text); }});
            events.push_back({[=] { key(k, sc, false); }});
        };
        std::string shown;
        for (int step = 1 + static_cast<int>(random() % 8); step > 0; --step) {
            if (random() % 4 == 0) {
                shown += "F ";
                events.push_back({[] { window_event(SDL_EVENT_WINDOW_FOCUS_LOST); }});
                events.push_back({[] { window_event(SDL_EVENT_WINDOW_FOCUS_GAINED); }});
                continue;
            }
            if (random() % 3 == 0) {
                static const double kPoints[] = {0.15, 0.35, 0.65, 0.85};  // none a value typed
                const double at = kPoints[random() % 4];
                const float x = x0 + (x1 - x0) * static_cast<float>(at);
                shown += "C" + std::to_string(at).substr(1, 3) + " ";
                events.push_back({[=] { mouse_move(x, y); }});
                events.push_back({[=] { mouse_button(true, x, y); }});
                events.push_back({[=] { mouse_button(false, x, y); }});
                model.push_back(at);
                continue;
            }
            const int digit = static_cast<int>(random() % 9);  // of 0.0 to 0.8: never the middle, 0.5
            const int digit_shown = digit < 5 ? digit : digit + 1;
            const bool move_first = random() % 2, ctrl_up_first = random() % 2;
            const float x = (x0 + x1) / 2;
            shown += std::string("K") + (move_first ? "m" : "") + (ctrl_up_first ? "u" : "") + kDigits[digit_shown] + " ";
            auto ctrl = [&](bool down) {
                events.push_back({[=] { key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, down, down ? SDL_KMOD_LCTRL : SDL_KMOD_NONE); }});
            };
            if (move_first) events.push_back({[=] { mouse_move(x, y); }});
            ctrl(true);
            if (!move_first) events.push_back({[=] { mouse_move(x, y); }});
            events.push_back({[=] { mouse_button(true, x, y); }});
            if (ctrl_up_first) ctrl(false);
            events.push_back({[=] { mouse_button(false, x, y); }});
            if (!ctrl_up_first) ctrl(false);
            type(SDLK_0, SDL_SCANCODE_0, kDigits[0]);
            type(SDLK_PERIOD, SDL_SCANCODE_PERIOD, ".");
            type(SDLK_0 + digit_shown, static_cast<SDL_Scancode>(digit_shown ? SDL_SCANCODE_1 + digit_shown - 1 : SDL_SCANCODE_0),
                 kDigits[digit_shown]);
            type(SDLK_RETURN, SDL_SCANCODE_RETURN, nullptr);
            if (digit_shown) model.push_back(0);
            model.push_back(digit_shown / 10.0);
        }
        const int cut = static_cast<int>(random() % 3);  // frames end after most, some, few events
        SCOPED_TRACE(shown + "cut " + std::to_string(cut));
        for (const auto& group : events) {
            for (const auto& e : group) e();
            if (static_cast<int>(random() % 10) < 1 + 4 * cut) frame();
        }
        for (int f = 0; f < 3 * static_cast<int>(events.size()) + 3; ++f) frame();
        model.erase(std::unique(model.begin(), model.end()), model.end());
        ASSERT_EQ(seen.size(), model.size()) << testing::PrintToString(seen) << " for " << testing::PrintToString(model);
        const double pixel = 1.0 / (x1 - x0);
        for (size_t i = 0; i < model.size(); ++i) EXPECT_NEAR(seen[i], model[i], pixel) << "value " << i;
    }
}

// SDL reads a key's text only while text input is on for the window: it is on from the
// moment a press of the mouse over a GUI window is made (before ImGui has taken it, so
// keys typed at once keep their text), and off again after the frame that shows no field
// took the keyboard; a field that took it keeps it on until it lets go, and a click that
// waits as a field lets go keeps it on for the field it may give the keyboard.
TEST_F(GuiInput, TextInputIsOnFromAClickOnTheGui) {
    SDL_Window* window = graphics_state().window;
    SDL_FPoint field{}, button{};
    auto frame = [&] {
        begin_window();
        c("GUI.INPUT", {S("##f"), S("")});
        field = centre_of_last_item();
        c("GUI.BUTTON", {S("elsewhere")});
        button = centre_of_last_item();
        c("GUI.END");
        flip();
    };
    auto click = [&](SDL_FPoint at) {
        mouse_move(at.x, at.y);
        mouse_button(true, at.x, at.y);
        const bool on = SDL_TextInputActive(window);
        mouse_button(false, at.x, at.y);
        return on;
    };
    frame();
    frame();
    ASSERT_FALSE(SDL_TextInputActive(window));
    EXPECT_TRUE(click(button));
    for (int f = 0; f < 4; ++f) frame();
    EXPECT_FALSE(SDL_TextInputActive(window)) << "after a click on a button";
    EXPECT_TRUE(click(field));
    for (int f = 0; f < 4; ++f) frame();
    EXPECT_TRUE(SDL_TextInputActive(window)) << "while the field has the keyboard";
    EXPECT_TRUE(click(button));
    for (int f = 0; f < 4; ++f) frame();
    EXPECT_FALSE(SDL_TextInputActive(window)) << "after the field let go";
    EXPECT_FALSE(click({600, 450})) << "a click outside every GUI window";
    // A click on the field that comes as the frame which takes a click on the button ends
    // (ImGui lets go of the field there and its backend turns text input off), taken from
    // the window before that end (by GFX.DELAY) or after it.
    for (const bool taken_before : {true, false}) {
        EXPECT_TRUE(click(field));
        for (int f = 0; f < 4; ++f) frame();
        click(button);
        frame();
        frame();
        click(field);
        if (taken_before) c("GFX.DELAY", {I(1)});
        frame();
        EXPECT_TRUE(SDL_TextInputActive(window))
            << "after a click on the button, then on the field, taken " << (taken_before ? "before" : "after")
            << " the frame's end";
        for (int f = 0; f < 4; ++f) frame();
        EXPECT_TRUE(SDL_TextInputActive(window)) << "once the field has the keyboard again";
        click(button);
        for (int f = 0; f < 4; ++f) frame();
    }
}

// Dragging one component of a colour changes that one, to a whole number; the others come
// back as the program gave them, fractions included.
TEST_F(GuiInput, AColourEditGivesBackTheComponentsLeftAlone) {
    const Value colour = A({I(100), I(128), F(127.6), I(255)});
    SDL_FPoint red{};
    bool changed = false;
    for (int f = 0; f < 10; ++f) {
        if (f == 1) mouse_move(red.x, red.y);
        if (f == 2) mouse_button(true, red.x, red.y);
        if (f == 3) mouse_move(red.x + 10, red.y);
        if (f == 4) mouse_move(red.x + 20, red.y);
        if (f == 6) mouse_button(false, red.x + 20, red.y);
        begin_window();
        changed = value_truthy(c("GUI.COLOR", {S("##c"), colour})) || changed;
        if (f == 0) {
            // The red field is the first quarter of the inputs, left of the colour button.
            const Value r = c("GUI.ITEM_RECT");
            const auto& v = value_as_array(r)->items;
            const double x0 = value_to_double(v[0]), x1 = value_to_double(v[2]) - ImGui::GetFrameHeight();
            red = {static_cast<float>(x0 + (x1 - x0) / 8), static_cast<float>((value_to_double(v[1]) + value_to_double(v[3])) / 2)};
        }
        c("GUI.END");
        flip();
    }
    ASSERT_TRUE(changed);
    const auto& items = value_as_array(colour)->items;
    EXPECT_GT(value_to_double(items[0]), 100.5);
    EXPECT_EQ(value_to_double(items[0]), std::round(value_to_double(items[0])));
    EXPECT_EQ(items[1].type, ValueType::INT64);
    EXPECT_EQ(value_to_int64(items[1]), 128);
    EXPECT_EQ(value_to_double(items[2]), 127.6);
    EXPECT_EQ(value_to_int64(items[3]), 255);
}

// GUI.CLOSE_CURRENT_POPUP in an open menu closes it from the next frame on; a click
// opens it again.
TEST_F(GuiInput, CloseCurrentPopupClosesAnOpenMenu) {
    SDL_FPoint file{};
    std::string shown;  // per frame: whether the menu was open
    frames(14, [&](int f) { click_script(f < 8 ? f : f - 8, file); },
           [&](int) {
               ASSERT_TRUE(truth("GUI.BEGIN_MAIN_MENU_BAR"));
               const bool open = truth("GUI.BEGIN_MENU", {S("File")});
               file = centre_of_last_item();
               shown += open ? "1" : "0";
               if (open) {
                   c("GUI.MENU_ITEM", {S("Quit")});
                   c("GUI.CLOSE_CURRENT_POPUP");
                   c("GUI.END_MENU");
               }
               c("GUI.END_MAIN_MENU_BAR");
           });
    // Open in one frame after each press (frames 2 and 10), closed by the call in it.
    EXPECT_EQ(shown, "00001000000010");
}

// A popup opened in a menu that the program ends before the popup: the popup ends
// first, nothing is raised, and the frames go on normally.
TEST_F(GuiInput, APopupInAMenuEndedInTheWrongOrder) {
    SDL_FPoint file{};
    int popups = 0;
    frames(12, [&](int f) { click_script(f, file); },
           [&](int) {
               ASSERT_TRUE(truth("GUI.BEGIN_MAIN_MENU_BAR"));
               const bool open = truth("GUI.BEGIN_MENU", {S("File")});
               file = centre_of_last_item();
               if (open) {
                   c("GUI.OPEN_POPUP", {S("p")});
                   if (truth("GUI.BEGIN_POPUP", {S("p")})) {
                       ++popups;
                       c("GUI.TEXT", {S("in a menu")});
                   }
                   c("GUI.END_MENU");
                   c("GUI.END_POPUP");
               }
               c("GUI.END_MAIN_MENU_BAR");
           });
    EXPECT_GT(popups, 0);
    begin_window();
    EXPECT_GT(value_to_double(c("GUI.WINDOW_WIDTH")), 0.0);
    c("GUI.END");
    EXPECT_NO_THROW(flip());
}

}  // namespace
}  // namespace zvb::test
