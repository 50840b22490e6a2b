// Input through SDL's event queue: the last key press for INKEY$ and WAITKEY$ (a
// closed window reads as Escape), GFX.POLLEVENT's texts, the program's event handlers,
// a close request seen by SCREENFLIP, CLS in a window, and joysticks (virtual ones).
#include "engine/builtin_registration.h"
#include "engine/events.h"
#include "engine/media_services.h"
#include "unit/graphics/graphics_test_support.h"
#include "unit/progress.h"

namespace zvb::test {
namespace {

struct Input : Screen {
    void SetUp() override {
        Screen::SetUp();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
        forget_drained();
    }
    // Takes what earlier drains left for anyone.
    static void forget_drained() {
        WindowEvent e;
        uint64_t pass = 0;
        while (graphics_take_event(~0u, pass, e)) {
        }
        std::string key;
        graphics_take_key(false, key);
    }
    static void push(const SDL_Event& e) {
        SDL_Event copy = e;
        ASSERT_TRUE(SDL_PushEvent(&copy));
    }
    static void key(SDL_EventType type, SDL_Keycode k, SDL_Scancode sc = SDL_SCANCODE_UNKNOWN, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.key = k;
        e.key.scancode = sc;
        e.key.down = type == SDL_EVENT_KEY_DOWN;
        e.key.repeat = repeat;
        push(e);
    }
    static void mouse(SDL_EventType type, float x, float y, Uint8 button = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_EVENT_MOUSE_MOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = button;
            e.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
        }
        push(e);
    }
    static void quit() {
        SDL_Event e{};
        e.type = SDL_EVENT_QUIT;
        push(e);
    }
    std::string text(const char* name) { return std::string(value_text(c(name))); }
};

TEST_F(Input, InkeyGivesTheLastKeyPressOnceWithControlKeysAsCharacters) {
    key(SDL_EVENT_KEY_DOWN, SDLK_A);
    key(SDL_EVENT_KEY_DOWN, SDLK_B);
    key(SDL_EVENT_KEY_DOWN, SDLK_B, SDL_SCANCODE_UNKNOWN, true);  // a repeat changes nothing
    key(SDL_EVENT_KEY_UP, SDLK_C);
    EXPECT_EQ(text("INKEY$"), "B");
    EXPECT_EQ(text("INKEY$"), "");
    key(SDL_EVENT_KEY_DOWN, SDLK_RETURN);
    EXPECT_EQ(text("INKEY$"), "\r");
    key(SDL_EVENT_KEY_DOWN, SDLK_SPACE);
    EXPECT_EQ(text("WAITKEY$"), "Space");
    quit();  // outside SCREENFLIP a close request is the Escape key and closes nothing
    EXPECT_EQ(text("WAITKEY$"), "\x1b");
    EXPECT_TRUE(graphics_screen_open());

    // A key SDL cannot name leaves the empty text, not the previous key's.
    key(SDL_EVENT_KEY_DOWN, SDLK_A);
    key(SDL_EVENT_KEY_DOWN, SDLK_UNKNOWN);
    graphics_pump_events();
    std::string key = "earlier";
    EXPECT_TRUE(graphics_take_key(false, key));
    EXPECT_EQ(key, "");
}

TEST_F(Input, PollEventNamesEachEventAndDropsOthers) {
    key(SDL_EVENT_KEY_DOWN, SDLK_LEFT);
    key(SDL_EVENT_KEY_DOWN, SDLK_LEFT, SDL_SCANCODE_UNKNOWN, true);
    SDL_Event user{};
    user.type = SDL_EVENT_USER;
    push(user);
    mouse(SDL_EVENT_MOUSE_MOTION, 10.7f, 20.2f);
    mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, 1, 1, 3);
    mouse(SDL_EVENT_MOUSE_BUTTON_UP, 1, 1, 1);
    key(SDL_EVENT_KEY_UP, SDLK_UNKNOWN);
    quit();
    std::vector<std::string> seen;
    for (int i = 0; i < 8; ++i) seen.push_back(text("GFX.POLLEVENT"));
    EXPECT_EQ(seen, (std::vector<std::string>{"KEYDOWN:Left", "KEYDOWN:Left", "MOUSEMOVE:10,20", "MOUSEDOWN:3",
                                              "MOUSEUP:1", "KEYUP:?", "QUIT", "NONE"}));
    EXPECT_TRUE(graphics_screen_open());
    // What POLLEVENT takes never reaches the handlers or the key builtins, but a close.
    WindowEvent e;
    uint64_t pass = 0;
    EXPECT_TRUE(graphics_take_event(~0u, pass, e));
    EXPECT_EQ(e.kind, WindowEventKind::QUIT);
    EXPECT_FALSE(graphics_take_event(~0u, pass, e));
    EXPECT_EQ(text("INKEY$"), "\x1b");
    c("GFX.CLOSE");
    EXPECT_EQ(text("GFX.POLLEVENT"), "NONE");
}

TEST_F(Input, HandlersReceiveDrainedEventsAndSCREENFLIPClosesOnQuit) {
    run("SUB SHOW(E)\n  PRINT E\nEND SUB\nSUB BYE(E)\n  PRINT \"bye\"\nEND SUB\n"
        "ON \"KEYDOWN\" CALL SHOW\nON \"MOUSEDOWN\" CALL SHOW\nON \"QUIT\" CALL BYE\n");
    key(SDL_EVENT_KEY_DOWN, SDLK_A, SDL_SCANCODE_A);
    mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, 5, 6, 1);
    c("SCREENFLIP");
    vm_pump_events(vm);
    EXPECT_EQ(out, "[{\"scancode\": 4, \"keycode\": 97, \"key\": \"A\", \"repeat\": FALSE}]\n"
                   "[{\"button\": 1, \"x\": 5, \"y\": 6}]\n");
    out.clear();
    quit();
    c("INKEY$");
    vm_pump_events(vm);
    EXPECT_EQ(out, "bye\n");

    // The SCREENFLIP that takes a close request closes the window, and the handlers hear
    // of it (and of what came before it) before it returns, once.
    out.clear();
    key(SDL_EVENT_KEY_DOWN, SDLK_C, SDL_SCANCODE_C);
    quit();
    key(SDL_EVENT_KEY_DOWN, SDLK_B);  // left unread by the teardown
    c("SCREENFLIP");
    EXPECT_FALSE(graphics_screen_open());
    EXPECT_EQ(out, "[{\"scancode\": 6, \"keycode\": 99, \"key\": \"C\", \"repeat\": FALSE}]\nbye\n");
    WindowEvent e;
    uint64_t pass = 0;
    EXPECT_FALSE(graphics_take_event(~0u, pass, e));
    vm_pump_events(vm);
    EXPECT_EQ(err("SCREENFLIP"), "#99 SCREENFLIP: the window was closed (call SCREEN to open a new one)");
    EXPECT_EQ(out, "[{\"scancode\": 6, \"keycode\": 99, \"key\": \"C\", \"repeat\": FALSE}]\nbye\n");
}

// Every way a program waits for input, and the switches from one to another, against
// every source: a key press, a mouse click and a close request, each arriving just before
// the program waits. Each key or click reaches one reader, the first that reads it: a
// handler, GFX.POLLEVENT (what the frame's SCREENFLIP, a SLEEP or a key builtin drained,
// once the program has polled, then SDL's queue) or INKEY$ and WAITKEY$; a close reaches
// each of them once, INKEY$ and WAITKEY$ as Escape, also after SCREENFLIP closed the
// window on it, and the handlers at once. Only SCREENFLIP closes the window, a close that
// a SLEEP drained at its next call.
TEST_F(Input, EveryWayOfWaitingGetsEverySourceOfInput) {
    enum Source { KEY, MOUSE, CLOSE };
    const std::string handlers =
        "SUB K(E)\n  PRINT \"key \"; E[0][\"key\"]\nEND SUB\n"
        "SUB M(E)\n  PRINT \"mouse \"; E[0][\"button\"]\nEND SUB\n"
        "SUB Q(E)\n  PRINT \"quit\"\nEND SUB\n"
        "ON \"KEYDOWN\" CALL K\nON \"MOUSEDOWN\" CALL M\nON \"QUIT\" CALL Q\n";
    const std::string poll = "DO\n  E$ = GFX.POLLEVENT()\n  IF E$ = \"NONE\" THEN EXITDO\n  PRINT E$\nLOOP\n";
    const std::string busy = "FOR I = 1 TO 300\nNEXT\n";  // the run loop's own pump
    const std::string inkey = "K$ = INKEY$\nIF K$ <> \"\" THEN PRINT \"inkey \"; ASC(K$)\n";
    const std::string waitkey = "K$ = WAITKEY$\nPRINT \"waitkey \"; ASC(K$)\n";
    // What the program does before the event comes: define handlers, poll, both or neither.
    enum Reads { HANDLERS = 1, POLLS = 2, BOTH = 3, NEITHER = 0 };
    struct Way {
        const char* name;
        std::string program;
        Reads reads;
    };
    const Way ways[] = {
        {"frame loop, handlers", "SCREENFLIP\n" + busy, HANDLERS},
        {"frame loop, polled", "SCREENFLIP\n" + poll, POLLS},
        {"frame loop, first poll", "SCREENFLIP\n" + poll, NEITHER},
        {"frame loop, INKEY$", "SCREENFLIP\n" + inkey, NEITHER},
        {"frame loop, polled, then INKEY$", "SCREENFLIP\n" + poll + inkey, POLLS},
        {"frame loop, INKEY$, then polled", "SCREENFLIP\n" + inkey + poll, POLLS},
        {"frame loop, polled, then handlers", "SCREENFLIP\n" + poll + busy, BOTH},
        {"frame loop, handlers, then polled", "SCREENFLIP\n" + busy + poll, BOTH},
        {"SLEEP, handlers", "SLEEP 20\n", HANDLERS},
        {"GFX.DELAY, handlers", "GFX.DELAY 20\n", HANDLERS},
        {"GFX.DELAY, polled, then handlers", "GFX.DELAY 20\n" + poll + busy, BOTH},
        {"SLEEP, polled", "SLEEP 20\n" + poll, POLLS},
        {"SLEEP, WAITKEY$, then polled", "SLEEP 20\n" + waitkey + poll, POLLS},
        {"WAITKEY$, handlers", waitkey + busy, HANDLERS},
        {"WAITKEY$, then polled", waitkey + poll, POLLS},
        {"INKEY$, then polled", inkey + poll, POLLS},
        {"polled", poll, POLLS},
    };
    struct Case {
        const char* way;
        Source source;
        const char* out;
        bool open_after;  // the window after the way; then after one more SCREENFLIP
        bool open_after_flip;
    };
    const Case cases[] = {
        {"frame loop, handlers", KEY, "key A\n", true, true},
        {"frame loop, handlers", MOUSE, "mouse 1\n", true, true},
        {"frame loop, handlers", CLOSE, "quit\n", false, false},
        {"frame loop, polled", KEY, "KEYDOWN:A\n", true, true},
        {"frame loop, polled", MOUSE, "MOUSEDOWN:1\n", true, true},
        {"frame loop, polled", CLOSE, "QUIT\n", false, false},
        // What SCREENFLIP drained before the program first polled is not kept, but a close.
        {"frame loop, first poll", KEY, "", true, true},
        {"frame loop, first poll", CLOSE, "QUIT\n", false, false},
        {"frame loop, INKEY$", KEY, "inkey 65\n", true, true},
        {"frame loop, INKEY$", MOUSE, "", true, true},
        {"frame loop, INKEY$", CLOSE, "inkey 27\n", false, false},
        {"frame loop, polled, then INKEY$", KEY, "KEYDOWN:A\n", true, true},
        {"frame loop, polled, then INKEY$", CLOSE, "QUIT\ninkey 27\n", false, false},
        {"frame loop, INKEY$, then polled", KEY, "inkey 65\n", true, true},
        {"frame loop, INKEY$, then polled", MOUSE, "MOUSEDOWN:1\n", true, true},
        {"frame loop, INKEY$, then polled", CLOSE, "inkey 27\nQUIT\n", false, false},
        // A kind with a handler is the handler's, whoever drains it and however the loop waits.
        {"frame loop, polled, then handlers", KEY, "key A\n", true, true},
        {"frame loop, polled, then handlers", MOUSE, "mouse 1\n", true, true},
        {"frame loop, polled, then handlers", CLOSE, "quit\nQUIT\n", false, false},
        {"frame loop, handlers, then polled", KEY, "key A\n", true, true},
        {"frame loop, handlers, then polled", MOUSE, "mouse 1\n", true, true},
        {"frame loop, handlers, then polled", CLOSE, "quit\nQUIT\n", false, false},
        {"SLEEP, handlers", KEY, "key A\n", true, true},
        {"SLEEP, handlers", MOUSE, "mouse 1\n", true, true},
        {"SLEEP, handlers", CLOSE, "quit\n", true, false},
        {"GFX.DELAY, handlers", MOUSE, "mouse 1\n", true, true},
        {"GFX.DELAY, handlers", CLOSE, "quit\n", true, false},
        {"GFX.DELAY, polled, then handlers", KEY, "key A\n", true, true},
        {"GFX.DELAY, polled, then handlers", CLOSE, "quit\nQUIT\n", true, false},
        {"SLEEP, polled", KEY, "KEYDOWN:A\n", true, true},
        {"SLEEP, polled", MOUSE, "MOUSEDOWN:1\n", true, true},
        {"SLEEP, polled", CLOSE, "QUIT\n", true, false},
        {"SLEEP, WAITKEY$, then polled", KEY, "waitkey 65\n", true, true},
        {"SLEEP, WAITKEY$, then polled", MOUSE, "waitkey 90\nMOUSEDOWN:1\n", true, true},
        {"SLEEP, WAITKEY$, then polled", CLOSE, "waitkey 27\nQUIT\n", true, false},
        {"WAITKEY$, handlers", KEY, "waitkey 65\n", true, true},
        {"WAITKEY$, handlers", MOUSE, "mouse 1\nwaitkey 90\n", true, true},
        {"WAITKEY$, handlers", CLOSE, "quit\nwaitkey 27\n", true, true},
        {"WAITKEY$, then polled", KEY, "waitkey 65\n", true, true},
        {"WAITKEY$, then polled", MOUSE, "waitkey 90\nMOUSEDOWN:1\n", true, true},
        {"WAITKEY$, then polled", CLOSE, "waitkey 27\nQUIT\n", true, true},
        {"INKEY$, then polled", KEY, "inkey 65\n", true, true},
        {"INKEY$, then polled", MOUSE, "MOUSEDOWN:1\n", true, true},
        {"INKEY$, then polled", CLOSE, "inkey 27\nQUIT\n", true, true},
        {"polled", KEY, "KEYDOWN:A\n", true, true},
        {"polled", MOUSE, "MOUSEDOWN:1\n", true, true},
        {"polled", CLOSE, "QUIT\n", true, true},
    };
    for (const Case& c : cases) {
        const Way* way = nullptr;
        for (const Way& w : ways)
            if (std::string(w.name) == c.way) way = &w;
        ASSERT_NE(way, nullptr) << c.way;
        // A machine of its own, whose SCREEN makes the window.
        VM m;
        std::string seen;
        m.output_sink = [&seen](std::string_view t) { seen.append(t); };
        register_media_builtins(m, MediaGroup::GRAPHICS);
        run_source(m, "SCREEN 320, 200\n" + std::string(way->reads & HANDLERS ? handlers : "") +
                          std::string(way->reads & POLLS ? poll : ""));
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
        seen.clear();
        switch (c.source) {
            case KEY: key(SDL_EVENT_KEY_DOWN, SDLK_A, SDL_SCANCODE_A); break;
            case MOUSE:
                mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, 5, 6, 1);
                // WAITKEY$ waits on for a key.
                if (std::string(c.way).find("WAITKEY$") != std::string::npos)
                    key(SDL_EVENT_KEY_DOWN, SDLK_Z, SDL_SCANCODE_Z);
                break;
            case CLOSE: quit(); break;
        }
        run_source(m, way->program);
        EXPECT_EQ(seen, c.out) << c.way << ", source " << c.source;
        EXPECT_EQ(graphics_screen_open(), c.open_after) << c.way << ", source " << c.source;
        if (graphics_screen_open()) call(m, "SCREENFLIP");
        EXPECT_EQ(graphics_screen_open(), c.open_after_flip) << c.way << ", source " << c.source;
        call(m, "GFX.CLOSE");
        forget_drained();
    }
}

// A close is read after what came before it and before what came after it: keys that
// came after a close that a SLEEP read come after "QUIT" while the window is open, and go
// with the window once a SCREENFLIP has closed it on that close.
TEST_F(Input, ACloseIsReadBetweenWhatCameBeforeAndAfterIt) {
    const std::string poll = "DO\n  E$ = GFX.POLLEVENT()\n  PRINT E$\nLOOP UNTIL E$ = \"NONE\"\n";
    run("E$ = GFX.POLLEVENT()\n");  // the program polls
    key(SDL_EVENT_KEY_DOWN, SDLK_A);
    quit();
    run("SLEEP 10\n");
    key(SDL_EVENT_KEY_DOWN, SDLK_B);
    run("SLEEP 10\n" + poll);
    EXPECT_EQ(out, "KEYDOWN:A\nQUIT\nKEYDOWN:B\nNONE\n");
    run("SCREENFLIP\n");  // the close the SLEEP read closes the window
    EXPECT_FALSE(graphics_screen_open());

    out.clear();
    open(320, 200);
    run("E$ = GFX.POLLEVENT()\n");
    key(SDL_EVENT_KEY_DOWN, SDLK_C);
    quit();
    run("SLEEP 10\n");
    key(SDL_EVENT_KEY_DOWN, SDLK_D);
    run("SLEEP 10\nSCREENFLIP\n" + poll);
    EXPECT_FALSE(graphics_screen_open());
    EXPECT_EQ(out, "KEYDOWN:C\nQUIT\nNONE\n");
}

// A program that reads nothing for long keeps the newest 4096 key and mouse events: the
// oldest go, and a close request stays in its place, whether it came after them or
// before.
TEST_F(Input, PastTheBoundTheOldestEventsGoAndTheCloseStays) {
    const std::string count = "SLEEP 10\nN = 0\nDO\n  E$ = GFX.POLLEVENT()\n  IF N = 0 THEN PRINT E$\n"
                              "  N = N + 1\nLOOP UNTIL E$ = \"NONE\"\nPRINT N - 1\n";
    run("E$ = GFX.POLLEVENT()\n");  // the program polls
    for (int i = 0; i < 5000; ++i) key(SDL_EVENT_KEY_DOWN, SDLK_A + i % 26);
    quit();
    run(count);
    // 5000 keys and a close: the first 904 keys went; key 904 is the 21st letter.
    EXPECT_EQ(out, "KEYDOWN:U\n4097\n");

    out.clear();
    open(320, 200);
    run("E$ = GFX.POLLEVENT()\n");
    quit();
    for (int i = 0; i < 5000; ++i) key(SDL_EVENT_KEY_DOWN, SDLK_A + i % 26);
    run(count);
    EXPECT_EQ(out, "QUIT\n4097\n");
}

// A close request asks to close its own window. One that no reader took before the
// program closed that window itself (a SLEEP drained it, or a poll gave "QUIT" with no
// handler to hear it) reaches none of the next window's: not a QUIT handler defined
// then, nor GFX.POLLEVENT or INKEY$.
TEST_F(Input, ACloseOfAnEarlierWindowReachesNoReaderOfTheNext) {
    const std::string next = "SUB BYE(E)\n  PRINT \"bye\"\nEND SUB\nON \"QUIT\" CALL BYE\nSLEEP 10\n"
                             "PRINT GFX.POLLEVENT(); \" [\"; INKEY$; \"]\"\n";
    for (const char* earlier : {"SLEEP 10\n", "E$ = GFX.POLLEVENT()\n"}) {
        VM m;
        std::string seen;
        m.output_sink = [&seen](std::string_view t) { seen.append(t); };
        register_media_builtins(m, MediaGroup::GRAPHICS);
        run_source(m, "SCREEN 320, 200\n");
        quit();
        run_source(m, earlier);
        run_source(m, "GFX.CLOSE\nSCREEN 320, 200\n" + next);
        EXPECT_EQ(seen, "NONE []\n") << earlier;
        call(m, "GFX.CLOSE");
        forget_drained();
    }
}

// A handler that closes the window while WAITKEY$ waits in it ends the wait, with no key;
// a handler that opens another window in its place leaves it waiting there.
TEST_F(Input, WaitkeyEndsWhenAHandlerClosesItsWindow) {
    const Deadline hang_guard;  // the wait went on for ever
    run("SUB CLOSER(E)\n  GFX.CLOSE\nEND SUB\nON \"MOUSEDOWN\" CALL CLOSER\n");
    mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, 5, 5, 1);
    run("K$ = WAITKEY$\nPRINT \"[\"; K$; \"]\"\n");
    EXPECT_EQ(out, "[]\n");
    EXPECT_FALSE(graphics_screen_open());

    out.clear();
    open(320, 200);
    define_native(vm, "PRESS_K", builtin_from_host("PRESS_K", [](VM&, const std::vector<Value>&) {
                      key(SDL_EVENT_KEY_DOWN, SDLK_K);
                      return Value();
                  }));
    run("SUB REOPEN(E)\n  GFX.CLOSE\n  SCREEN 320, 200\n  PRESS_K\nEND SUB\nON \"MOUSEDOWN\" CALL REOPEN\n");
    mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, 5, 5, 1);
    run("K$ = WAITKEY$\nPRINT \"[\"; K$; \"]\"\n");
    EXPECT_EQ(out, "[K]\n");
}

// WAITKEY$ under steady input returns its key once the handlers have heard what came
// before it, not after one more pass over what came after: each motion's handler brings
// the next motion (as a mouse that keeps moving while it sleeps), and the key comes with
// the fourth. The fourth is heard at the program's next pump.
TEST_F(Input, WaitkeyReturnsWithoutTheHandlersHearingWhatCameAfterItsKey) {
    define_native(vm, "MOVE_ON", builtin_from_host("MOVE_ON", [](VM&, const std::vector<Value>& a) {
                      const int64_t n = value_to_int64(a.at(0));
                      if (n == 3) key(SDL_EVENT_KEY_DOWN, SDLK_K);
                      if (n < 4) mouse(SDL_EVENT_MOUSE_MOTION, static_cast<float>(n + 1), 0);
                      return Value();
                  }));
    run("HEARD$ = \"\"\nSUB MOVED(E)\n  HEARD$ = HEARD$ + STR$(E[0][\"x\"]) + \";\"\n  MOVE_ON E[0][\"x\"]\n"
        "  SLEEP 1\nEND SUB\nON \"MOUSEMOVE\" CALL MOVED\n");
    mouse(SDL_EVENT_MOUSE_MOTION, 1, 0);
    run("K$ = WAITKEY$\nPRINT K$; \" after \"; HEARD$\nSLEEP 10\nPRINT \"then \"; HEARD$\n");
    EXPECT_EQ(out, "K after 1;2;3;\nthen 1;2;3;4;\n");
}

// The QUIT handler that SCREENFLIP calls runs once the window is given back: it may
// wait for a task that sleeps (and so looks at the window).
TEST_F(Input, AQuitHandlerMayWaitForATaskThatSleeps) {
    run("ASYNC FUNCTION NAP()\n  SLEEP 50\n  RETURN 1\nEND FUNCTION\n"
        "SUB BYE(E)\n  PRINT \"bye \"; AWAIT(T)\nEND SUB\nON \"QUIT\" CALL BYE\n"
        "T = NAP()\n");
    quit();
    c("SCREENFLIP");
    EXPECT_EQ(out, "bye 1\n");
    EXPECT_FALSE(graphics_screen_open());
}

TEST_F(Input, ClsClearsTheFrameAndKeepsTheDrawColour) {
    c("DRAWCOLOR", {I(0), I(255), I(0)});
    run("CLS 255, 0, 0\nPSET 1, 1\n");
    expect_pixels(read_frame(), {{0, 0, kRed}, {319, 199, kRed}, {1, 1, kGreen}});
    EXPECT_EQ(out, "");
}

TEST_F(Input, KeyAndMouseStateOutOfRangeIsNeverHeld) {
    EXPECT_EQ(show(c("GFX.KEYSTATE", {S("Space")})), "BOOLEAN:FALSE");
    EXPECT_EQ(show(c("GFX.KEYSTATE", {S("no such key")})), "BOOLEAN:FALSE");
    EXPECT_EQ(show(c("GFX.KEYSTATE", {I(-5)})), "BOOLEAN:FALSE");
    EXPECT_EQ(show(c("GFX.KEYSTATE", {I(1 << 20)})), "BOOLEAN:FALSE");
    EXPECT_EQ(show(c("MOUSEB", {I(0)})), "BOOLEAN:FALSE");
    EXPECT_EQ(show(c("GFX.MOUSEBUTTON", {I(33)})), "BOOLEAN:FALSE");
    EXPECT_EQ(c("MOUSEX").type, ValueType::INT64);
    EXPECT_EQ(c("GFX.MOUSEY").type, ValueType::INT64);
}

TEST_F(Input, JoysticksAreReadFromTheListOfTheLastCount) {
    EXPECT_EQ(show(c("JOY.BUTTON", {I(0), I(0)})), "BOOLEAN:FALSE");
    EXPECT_EQ(show(c("JOY.AXIS", {I(-1), I(0)})), "FLOAT64:0");
    EXPECT_EQ(show(c("JOY.COUNT")), "INT64:0");
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = 2;
    desc.nbuttons = 4;
    desc.nhats = 1;
    desc.name = "Test Pad";
    const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    ASSERT_NE(id, 0u) << SDL_GetError();
    EXPECT_EQ(show(c("JOY.COUNT")), "INT64:1");
    SDL_Joystick* pad = SDL_OpenJoystick(id);
    SDL_SetJoystickVirtualButton(pad, 1, true);
    SDL_SetJoystickVirtualAxis(pad, 0, -32768);
    SDL_SetJoystickVirtualAxis(pad, 1, 32767);
    SDL_SetJoystickVirtualHat(pad, 0, SDL_HAT_RIGHTUP);
    SDL_UpdateJoysticks();
    EXPECT_EQ(show(c("JOY.NAME$", {I(0)})), "STRING:Test Pad");
    EXPECT_EQ(show(c("JOY.NAME$", {I(1)})), "STRING:");
    EXPECT_EQ(show(c("JOY.BUTTON", {I(0), I(1)})), "BOOLEAN:TRUE");
    EXPECT_EQ(show(c("JOY.BUTTON", {I(0), I(0)})), "BOOLEAN:FALSE");
    EXPECT_NEAR(c("JOY.AXIS", {I(0), I(0)}).d, -32768.0 / 32767.0, 1e-12);
    EXPECT_EQ(c("JOY.AXIS", {I(0), I(1)}).d, 1.0);
    EXPECT_EQ(show(c("JOY.HAT", {I(0), I(0)})), "INT64:3");
    SDL_CloseJoystick(pad);
    SDL_DetachVirtualJoystick(id);
    c("GFX.CLOSE");  // SDL ends: the list's handles are gone
    EXPECT_EQ(show(c("JOY.BUTTON", {I(0), I(1)})), "BOOLEAN:FALSE");
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace
}  // namespace zvb::test
