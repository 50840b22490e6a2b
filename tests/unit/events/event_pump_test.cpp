// The event pump and event delivery: window events become program events with their
// maps, only for names the program handles; a native dispatcher takes the place of
// the handlers; a failing handler is reported and the next event still arrives; handlers
// never nest; and on a terminal, key presses reach a KEYDOWN handler while INKEY$ keeps working.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "engine/error.h"
#include "engine/events.h"
#include "engine/media_services.h"
#include "engine/run_source.h"
#include "engine/vm.h"
#include "unit/console/console_test_support.h"
#include "unit/progress.h"

namespace zvb::test {
namespace {

// A window that is open and whose drained events the test fills; each wait (SLEEP) drains
// the next of `g_arrivals`; the close requests the program heard. A pass of the pump takes
// what was drained before it began (`pass` counts what it may still look at, plus one).
std::deque<WindowEvent> g_queue;
std::deque<WindowEvent> g_arrivals;
int g_quits_heard = 0;
const GraphicsServices kWindow{
    [] { return true; },
    [](uint32_t kinds, uint64_t& pass, WindowEvent& out) {
        if (pass == 0) pass = g_queue.size() + 1;
        while (pass > 1 && !g_queue.empty()) {
            --pass;
            WindowEvent e = g_queue.front();
            g_queue.pop_front();
            if (e.kind != WindowEventKind::OTHER && (kinds & window_event_bit(e.kind))) {
                out = e;
                return true;
            }
        }
        return false;
    },
    [] {},
    [] {
        if (g_arrivals.empty()) return;
        g_queue.push_back(g_arrivals.front());
        g_arrivals.pop_front();
    },
    [](bool, std::string&) { return false; },
    [] { return uint64_t{0}; },
    [](uint64_t) { return uint64_t{0}; },
    [](uint8_t, uint8_t, uint8_t) {},
    [] {},
    [](const void*) {},
    [](uint64_t) {},
    [] {},
    [](bool running) { g_quits_heard += running; },
    [] {},
    [] {},
};

WindowEvent key_event(WindowEventKind kind, int32_t scancode, uint32_t keycode, const char* name, bool repeat) {
    WindowEvent e;
    e.kind = kind;
    e.scancode = scancode;
    e.keycode = keycode;
    e.key_name = name;
    e.repeat = repeat;
    return e;
}
WindowEvent mouse_event(WindowEventKind kind, float x, float y, uint8_t button = 0) {
    WindowEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = button;
    return e;
}

struct WindowPump : ::testing::Test {
    VM vm;
    std::string out;
    void SetUp() override {
        g_queue.clear();
        g_arrivals.clear();
        g_quits_heard = 0;
        set_graphics_services(&kWindow);
        vm.output_sink = [this](std::string_view t) { out.append(t); };
    }
    void TearDown() override { set_graphics_services(nullptr); }
    // Defines handlers that print what they receive.
    void handle(const std::vector<const char*>& events) {
        std::string src = "SUB SHOW(E)\n  PRINT E\nEND SUB\n";
        for (const char* e : events) src += std::string("ON \"") + e + "\" CALL SHOW\n";
        run_source(vm, src);
    }
};

TEST_F(WindowPump, EachWindowEventBecomesItsProgramEventWithItsMap) {
    handle({"QUIT", "KEYDOWN", "KEYUP", "MOUSEMOVE", "MOUSEDOWN", "MOUSEUP"});
    g_queue = {
        key_event(WindowEventKind::KEY_DOWN, 4, 97, "A", true),
        key_event(WindowEventKind::KEY_UP, -1, 4294967295u, "", false),
        mouse_event(WindowEventKind::MOUSE_MOTION, 10.9f, 3.2f),
        mouse_event(WindowEventKind::MOUSE_BUTTON_DOWN, -2.5f, 0.f, 3),
        mouse_event(WindowEventKind::MOUSE_BUTTON_UP, 1.f, 2.f, 255),
        WindowEvent{},  // a kind the pump does not deliver
        mouse_event(WindowEventKind::QUIT, 0, 0),
    };
    vm_pump_events(vm);
    EXPECT_EQ(out,
              "[{\"scancode\": 4, \"keycode\": 97, \"key\": \"A\", \"repeat\": TRUE}]\n"
              "[{\"scancode\": -1, \"keycode\": 4294967295, \"key\": \"\"}]\n"
              "[{\"x\": 10, \"y\": 3}]\n"
              "[{\"button\": 3, \"x\": -2, \"y\": 0}]\n"
              "[{\"button\": 255, \"x\": 1, \"y\": 2}]\n"
              "[]\n");
    EXPECT_TRUE(g_queue.empty());
    EXPECT_EQ(g_quits_heard, 1);
}

TEST_F(WindowPump, WithoutHandlersTheQueueIsLeftForTheProgram) {
    g_queue = {mouse_event(WindowEventKind::MOUSE_MOTION, 1, 1)};
    vm_pump_events(vm);
    EXPECT_EQ(g_queue.size(), 1u);
}

TEST_F(WindowPump, EventsWithoutAHandlerArePassedOverAndTheOthersDelivered) {
    handle({"KEYDOWN"});
    g_queue = {mouse_event(WindowEventKind::MOUSE_MOTION, 1, 1),
               key_event(WindowEventKind::KEY_UP, 5, 98, "B", false),
               key_event(WindowEventKind::KEY_DOWN, 6, 99, "C", false)};
    vm_pump_events(vm);
    EXPECT_EQ(out, "[{\"scancode\": 6, \"keycode\": 99, \"key\": \"C\", \"repeat\": FALSE}]\n");
    EXPECT_TRUE(g_queue.empty());
}

TEST_F(WindowPump, ANativeDispatcherTakesTheEventsOfHandledNamesOnly) {
    handle({"KEYDOWN"});
    std::vector<std::string> seen;
    vm.event_hook = [&](const std::string& name, const std::vector<Value>& args) {
        seen.push_back(name + ":" + std::to_string(args.size()));
    };
    g_queue = {key_event(WindowEventKind::KEY_DOWN, 6, 99, "C", false), mouse_event(WindowEventKind::QUIT, 0, 0)};
    vm_pump_events(vm);
    vm_raise_event(vm, "CUSTOM", {});
    EXPECT_EQ(seen, std::vector<std::string>{"KEYDOWN:1"});
    EXPECT_EQ(out, "");  // the program's handler is not called
    EXPECT_EQ(g_quits_heard, 0);  // a close the program has no handler for is not heard
}

// An error a handler lets out is reported as the same error outside a handler would be,
// with its own code and line, after the handler's name; the next event still arrives.
TEST_F(WindowPump, AFailingHandlerIsReportedAndTheNextEventStillArrives) {
    run_source(vm,
               "SUB BAD(E)\n  THROW \"no\"\nEND SUB\nSUB GOOD(E)\n  PRINT \"good\"\nEND SUB\n"
               "SUB DIVIDE(E)\n  X = 5 \\ 0\nEND SUB\n"
               "ON \"KEYDOWN\" CALL BAD\nON \"KEYUP\" CALL GOOD\nON \"QUIT\" CALL MISSING\n"
               "ON \"MOUSEDOWN\" CALL DIVIDE\n");
    g_queue = {key_event(WindowEventKind::KEY_DOWN, 1, 1, "X", false), mouse_event(WindowEventKind::QUIT, 0, 0),
               mouse_event(WindowEventKind::MOUSE_BUTTON_DOWN, 1, 1, 1),
               key_event(WindowEventKind::KEY_UP, 1, 1, "X", false)};
    const bool colour = error_colour_enabled.exchange(false);
    testing::internal::CaptureStderr();
    vm_pump_events(vm);
    std::string err = testing::internal::GetCapturedStderr();
    error_colour_enabled.store(colour);
    EXPECT_EQ(out, "good\n");
    EXPECT_EQ(err,
              "Error #99: Event handler 'BAD' for 'KEYDOWN': no at line 2\n"
              "Error #22: Event handler 'MISSING' for 'QUIT': Undefined function: MISSING\n"
              "Error #12: Event handler 'DIVIDE' for 'MOUSEDOWN': Division by zero at line 8\n");
}

// Events that arrive while a handler waits (its SLEEP drains them, and pumps) are
// delivered after it has returned, in order, by the next pump: handlers never nest,
// whether the pump or RAISEEVENT called the one that waits, and a pass of the pump ends
// with what was there when it began.
TEST_F(WindowPump, EventsThatArriveWhileAHandlerSleepsWaitForIt) {
    run_source(vm,
               "DEPTH = 0\nDEEPEST = 0\nORDER$ = \"\"\n"
               "SUB HANDLE(NAME$)\n  DEPTH = DEPTH + 1\n  IF DEPTH > DEEPEST THEN DEEPEST = DEPTH\n"
               "  ORDER$ = ORDER$ + NAME$\n  SLEEP 20\n  DEPTH = DEPTH - 1\nEND SUB\n"
               "SUB ON_KEY(A)\n  HANDLE A[0][\"key\"]\nEND SUB\n"
               "SUB ON_TICK(A)\n  HANDLE \"T\"\nEND SUB\n"
               "ON \"KEYDOWN\" CALL ON_KEY\nON \"TICK\" CALL ON_TICK\n");
    auto key = [](const char* k) { return key_event(WindowEventKind::KEY_DOWN, 5, 98, k, false); };
    g_queue = {key("A")};
    for (const char* k : {"B", "C", "D", "E"}) g_arrivals.push_back(key(k));
    vm_pump_events(vm);
    g_arrivals = {key("F"), key("G")};
    run_source(vm, "RAISEEVENT \"TICK\"\n");
    EXPECT_FALSE(vm.delivering_events);
    vm_pump_events(vm);
    run_source(vm, "PRINT ORDER$; \" \"; DEEPEST\n");
    EXPECT_EQ(out, "ATBCDEFG 1\n");
    EXPECT_FALSE(vm.delivering_events);
}

// Runs in a process of its own whose standard input is a terminal: a program reads one
// key with INKEY$, then installs a KEYDOWN handler and sleeps until the handler has
// seen "q". Each key is typed once the program has printed what the one before gave.
// Exits 0 when the program printed what it should.
void keys_reach_inkey_and_the_handler() {
    alarm(kHangGuardSeconds);
    Terminal term;
    dup2(term.slave, STDIN_FILENO);
    VM vm;
    std::mutex lock;
    std::string out;
    vm.output_sink = [&](std::string_view t) {
        std::lock_guard<std::mutex> hold(lock);
        out.append(t);
    };
    const auto printed = [&](const char* text) {
        wait_until([&] {
            std::lock_guard<std::mutex> hold(lock);
            return out.find(text) != std::string::npos;
        });
    };
    std::thread typist([&] {
        term.type("a");
        printed("inkey a\n");
        term.type("x");
        printed("key x 120\n");
        term.type("q");
    });
    run_source(vm,
               "K$ = \"\"\n"
               "DO WHILE K$ = \"\"\n  K$ = INKEY$\nLOOP\n"
               "PRINT \"inkey \"; K$\n"
               "SUB ONKEY(E)\n  PRINT \"key \"; E[0][\"key\"]; \" \"; E[0][\"scancode\"]\n"
               "  IF E[0][\"key\"] = \"q\" THEN DONE = 1\nEND SUB\n"
               "DONE = 0\nON \"KEYDOWN\" CALL ONKEY\n"
               "DO WHILE DONE = 0\n  SLEEP 10\nLOOP\nPRINT \"done\"\n");
    typist.join();
    end_terminal_child(out == "inkey a\nkey x 120\nkey q 113\ndone\n", "printed", out);
}

TEST(ConsolePump, KeysReachInkeyAndAKeydownHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(keys_reach_inkey_and_the_handler(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zvb::test
