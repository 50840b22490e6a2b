// The delivery table of docs/graphics.md ("Who gets an event") as a small executable
// model, and a randomized driver that runs a program and the model side by side over
// thousands of interleavings, comparing what every reader got after every step.
//
// The window is a real one on SDL's offscreen driver; the input is fake: events pushed
// into SDL's queue as the window system would queue them (keys, held keys, releases,
// motion, clicks and the wheel, inside and outside a GUI panel, and close requests), and
// SIGINT and SIGTERM raised in the process (their grace is lengthened, so that a program
// that legitimately passes over a quit is not ended during the test). The program
// switches between the roads a program reads its window by: polling loops paced by each
// wait (SCREENFLIP alone, SCREENFLIP and GFX.DELAY, SCREENFLIP and SLEEP), waits alone,
// INKEY$, WAITKEY$, a busy loop (the run loop's own pump), RAISEEVENT, GUI frames with a
// panel or a focused field, GFX.CLOSE and a new SCREEN, a SCREEN over the open window,
// and the program's end; its handlers, a new set for each interleaving, note their event
// and then do nothing, SLEEP (draining while they run), RAISEEVENT or close the window.
//
// The model states the table directly, over a plain list of the drained events: who may
// still read each, the key builtins' key, the close kept for the next SCREENFLIP, and
// whether the program has heard a quit that a signal asked for. After each step the
// readers' notes (the polled texts, what the handlers heard in order, the keys INKEY$ and
// WAITKEY$ gave), the handlers' nesting, the window and the waiting quit must be the
// model's: every event exactly once to the reader the table names, in order, QUIT in its
// place among the handlers' events, and no quit left waiting that the program heard.
//
// ZVB_MODEL_SEED=S replays a run (a difference names its seed; the first of the four runs
// takes S itself), ZVB_MODEL_INTERLEAVINGS sets how many interleavings each run takes.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/builtin_registration.h"
#include "engine/media_module.h"
#include "engine/media_services.h"
#include "engine/run_source.h"
#include "engine/vm.h"
#include "graphics/graphics_state.h"
#include "graphics/quit_signals.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "unit/console/console_test_support.h"
#include "unit/progress.h"

namespace zvb::test {
namespace {

// ---- The events.

enum class Kind { KEY_DOWN, KEY_UP, MOTION, BUTTON_DOWN, BUTTON_UP, WHEEL, CLOSE };

struct Input {
    Kind kind;
    char key = 'A';       // keys: the letter
    bool repeat = false;  // KEY_DOWN: a held key's repeat
    int x = 0, y = 0;     // mouse: the point in the window
    int button = 1;
};

// The GUI's panel: a window at (0, 0), 100 x 200, that does not move or resize.
constexpr int kPanelWidth = 100, kPanelHeight = 200;
bool in_panel(int x, int y) { return x < kPanelWidth && y < kPanelHeight; }

uint32_t bit_of(Kind k) {
    switch (k) {
        case Kind::KEY_DOWN: return window_event_bit(WindowEventKind::KEY_DOWN);
        case Kind::KEY_UP: return window_event_bit(WindowEventKind::KEY_UP);
        case Kind::MOTION: return window_event_bit(WindowEventKind::MOUSE_MOTION);
        case Kind::BUTTON_DOWN: return window_event_bit(WindowEventKind::MOUSE_BUTTON_DOWN);
        case Kind::BUTTON_UP: return window_event_bit(WindowEventKind::MOUSE_BUTTON_UP);
        case Kind::CLOSE: return window_event_bit(WindowEventKind::QUIT);
        case Kind::WHEEL: return 0;  // no handler ever hears the wheel
    }
    return 0;
}

std::string point(const Input& e) { return std::to_string(e.x) + "," + std::to_string(e.y); }

// What GFX.POLLEVENT gives for the event; "" for what it never names.
std::string poll_text(const Input& e) {
    switch (e.kind) {
        case Kind::KEY_DOWN: return std::string("KEYDOWN:") + e.key;
        case Kind::KEY_UP: return std::string("KEYUP:") + e.key;
        case Kind::MOTION: return "MOUSEMOVE:" + point(e);
        case Kind::BUTTON_DOWN: return "MOUSEDOWN:" + std::to_string(e.button);
        case Kind::BUTTON_UP: return "MOUSEUP:" + std::to_string(e.button);
        case Kind::CLOSE: return "QUIT";
        case Kind::WHEEL: return "";
    }
    return "";
}

// What the program's handler notes for the event (the program below writes the same).
std::string handler_note(const Input& e) {
    switch (e.kind) {
        case Kind::KEY_DOWN: return std::string("KD") + e.key + (e.repeat ? "r" : "");
        case Kind::KEY_UP: return std::string("KU") + e.key;
        case Kind::MOTION: return "MM" + point(e);
        case Kind::BUTTON_DOWN: return "MD" + std::to_string(e.button) + "@" + point(e);
        case Kind::BUTTON_UP: return "MU" + std::to_string(e.button) + "@" + point(e);
        case Kind::CLOSE: return "Q";
        case Kind::WHEEL: return "";
    }
    return "";
}

// ---- The model: the delivery table over the list of drained events.

enum class Drain { FLIP, KEYS, WAIT };  // SCREENFLIP; INKEY$, WAITKEY$ and polls; SLEEP, GFX.DELAY
// What a handler does after noting its event: nothing, SLEEP (which drains), RAISEEVENT,
// close the window (a MOUSEDOWN handler), or SLEEP while the mouse moves on (input that
// arrives while the handlers work).
enum class Action { NOTE, SLEEP, RAISE, CLOSE, MOVING };

struct Model {
    struct Drained {
        uint64_t id;
        Input e;
        bool for_poll;
        bool for_handlers;
    };
    bool open = true;
    std::deque<Input> queued;   // in SDL's queue, not drained yet
    std::deque<Drained> drained;
    uint64_t next_id = 1;
    bool polled = false;        // the program called GFX.POLLEVENT in this window
    uint64_t key = 0;           // the key builtins' key press, 0 for none
    char key_letter = 0;
    bool close_for_keys = false;
    uint64_t close_id = 0;      // the close the key builtins read as Escape
    uint64_t key_read = 0;      // the key press or close they read last
    uint64_t wait_since = 0;    // a WAITKEY$ waits for the key presses from this event on
    uint64_t kept_close = 0;    // the close a wait drained, for the next SCREENFLIP
    bool closed_unread = false; // SCREENFLIP closed the window on a close: the poll still reads it
    int gui = 0;                // the program's GUI: 0 none, 1 the panel, 2 a focused field in it
    bool panel_shown = false, field_active = false;  // as the last frame left them
    uint32_t handled = 0;       // bit_of the kinds with handlers
    bool mine = false;          // a handler for the program's own event, MINE
    Action action = Action::NOTE;
    std::vector<Input> arrivals;  // the motions of this step that come while handlers sleep
    size_t arrived = 0;
    bool delivering = false;    // a handler runs
    bool signal_waiting = false;
    uint64_t signals = 0, escaped = 0;  // the signal read as Escape
    std::string polls, heard, keys;     // what each reader got, as the program notes it

    // The GUI keeps what it takes: keys while its field has the keyboard, the mouse over
    // its panel.
    bool gui_takes(const Input& e) const {
        switch (e.kind) {
            case Kind::KEY_DOWN:
            case Kind::KEY_UP: return field_active;
            case Kind::CLOSE: return false;
            default: return panel_shown && in_panel(e.x, e.y);
        }
    }

    void heard_quit() { signal_waiting = false; }
    // The program closed its window itself or opened another: a quit it read as Escape
    // was heard.
    void program_left_window() {
        if (escaped != 0 && escaped == signals) signal_waiting = false;
        escaped = 0;
    }

    uint64_t add(const Input& e) {
        const bool gui_kept = gui_takes(e);
        const bool close = e.kind == Kind::CLOSE;
        const uint64_t id = next_id++;
        drained.push_back({id, e, close || (!gui_kept && polled && e.kind != Kind::WHEEL), close || !gui_kept});
        if (close) {
            close_for_keys = true;
            close_id = id;
            key = 0;
        } else if (!gui_kept && e.kind == Kind::KEY_DOWN && !e.repeat) {
            key = id;
            key_letter = e.key;
        }
        return id;
    }

    // Whoever reads a key or mouse event takes it from the others.
    void taken(Drained& d) {
        if (d.e.kind == Kind::CLOSE) return;
        d.for_poll = d.for_handlers = false;
        if (key == d.id) key = 0;
    }

    // The teardown; the program's own (GFX.CLOSE, a handler's, the end) also where the
    // window is closed already.
    void teardown(bool on_request) {
        kept_close = 0;
        if (!on_request) {
            program_left_window();
            close_for_keys = false;
        }
        queued.clear();  // SDL ends
        open = false;
        panel_shown = field_active = false;
    }
    // SCREENFLIP closes the window on the close `id`: what came after it goes with it. A
    // quit a signal asked for is not heard by that: the program has still to read it.
    void close_on(uint64_t id) {
        for (Drained& d : drained)
            if (d.id > id) d.for_poll = d.for_handlers = false;
        if (key > id) key = 0;
        closed_unread = true;
        teardown(true);
    }
    void program_close() { teardown(false); }
    // SCREEN, over an open window or not.
    void screen() {
        program_left_window();
        for (Drained& d : drained) {
            d.for_poll = false;
            if (d.e.kind == Kind::CLOSE) d.for_handlers = false;
        }
        close_for_keys = polled = closed_unread = false;
        kept_close = 0;
        open = true;
        gui = 0;
        panel_shown = field_active = false;
    }

    // A drain; true when SCREENFLIP closed the window.
    bool drain(Drain form) {
        if (!open) return false;
        if (form == Drain::FLIP && kept_close != 0) {
            close_on(kept_close);
            return true;
        }
        while (!queued.empty()) {
            const Input e = queued.front();
            queued.pop_front();
            const uint64_t id = add(e);
            if (e.kind != Kind::CLOSE) continue;
            if (form == Drain::FLIP) {
                close_on(id);
                return true;
            }
            if (form == Drain::WAIT && kept_close == 0) kept_close = id;
        }
        return false;
    }

    void act(const Input& e) {
        switch (action) {
            case Action::SLEEP: drain(Drain::WAIT); break;  // the pump inside delivers nothing
            case Action::RAISE: heard += "mine;"; break;
            case Action::CLOSE:
                if (e.kind == Kind::BUTTON_DOWN) program_close();
                break;
            case Action::MOVING:
                if (arrived < arrivals.size() && open) queued.push_back(arrivals[arrived++]);
                drain(Drain::WAIT);
                break;
            case Action::NOTE: break;
        }
    }
    // One pass: the handlers hear, in order, each event that is theirs and was drained
    // before the pass began (or before the event `before`), one at a time.
    // Returns whether a handler ran.
    bool deliver(uint64_t before = 0) {
        if (delivering || (handled == 0 && !mine)) return false;
        bool ran = false;
        delivering = true;
        const uint64_t until = before != 0 ? before : next_id;
        for (;;) {
            Drained* next = nullptr;
            for (Drained& d : drained) {
                if (d.id >= until) break;
                if (!d.for_handlers) continue;
                if (!(handled & bit_of(d.e.kind))) {
                    d.for_handlers = false;
                    continue;
                }
                next = &d;
                break;
            }
            if (!next) break;
            next->for_handlers = false;
            taken(*next);
            const Input e = next->e;
            if (e.kind == Kind::CLOSE) heard_quit();
            heard += handler_note(e) + ";";
            ran = true;
            act(e);
        }
        delivering = false;
        return ran;
    }
    bool pump(uint64_t before = 0) {  // the event pump: the window's events while one is open
        return open && deliver(before);
    }

    // GFX.POLLEVENT's next event, after draining SDL's queue when none was drained; "" for
    // none.
    std::string take_for_poll(bool may_drain) {
        for (int round = 0; round < 2; ++round) {
            for (Drained& d : drained) {
                if (!d.for_poll) continue;
                d.for_poll = false;
                if (d.e.kind != Kind::CLOSE && (handled & bit_of(d.e.kind))) continue;  // the handlers'
                taken(d);
                return poll_text(d.e);
            }
            if (!may_drain) break;
            drain(Drain::KEYS);
        }
        return "";
    }
    bool handlers_have_more() const {
        for (const Drained& d : drained)
            if (d.for_handlers && (handled & bit_of(d.e.kind))) return true;
        return false;
    }
    bool kept_for_poll() const {
        for (const Drained& d : drained)
            if (d.for_poll && (d.e.kind == Kind::CLOSE || !(handled & bit_of(d.e.kind)))) return true;
        return false;
    }
    std::string pollevent() {
        if (!open) {
            if (!closed_unread) return "NONE";
            std::string text = take_for_poll(false);
            if (!kept_for_poll()) closed_unread = false;
            if (text == "QUIT") heard_quit();
            return text.empty() ? "NONE" : text;
        }
        polled = true;
        const std::string text = take_for_poll(true);
        deliver();
        if (text == "QUIT") heard_quit();
        return text.empty() ? "NONE" : text;
    }

    // The key builtins' key: the close as Escape, else the key press that is theirs.
    std::string take_key() {
        if (close_for_keys) {
            close_for_keys = false;
            key_read = close_id;
            if (signal_waiting) escaped = signals;
            return "esc";
        }
        if (!open || key == 0) return "";
        const bool handlers_take = (handled & bit_of(Kind::KEY_DOWN)) != 0;
        if (handlers_take && !(wait_since != 0 && key >= wait_since)) return "";
        key_read = key;
        for (Drained& d : drained)
            if (d.id == key) taken(d);
        key = 0;
        return std::string(1, key_letter);
    }
    std::string inkey() {
        drain(Drain::KEYS);
        const std::string k = take_key();
        pump();
        return k;
    }
    // WAITKEY$; false when it would wait for ever (nothing it can take is on its way).
    bool waitkey(std::string& out) {
        const uint64_t begun = wait_since;
        if (wait_since == 0) wait_since = next_id;
        std::string k;
        for (int round = 0;; ++round) {
            if (round == 2) return false;
            drain(Drain::KEYS);
            k = take_key();
            if (!k.empty() || !open) break;
            pump();
        }
        wait_since = begun;
        // The handlers hear what came up to the key it returns (a close it read as Escape
        // too); the rest at the next pump.
        pump(k.empty() ? 0 : key_read + 1);
        out = k.empty() ? "none" : k;
        return true;
    }
    void wait() {  // one slice of SLEEP or GFX.DELAY
        drain(Drain::WAIT);
        pump();
    }
    void flip(bool then_wait) {
        panel_shown = gui > 0;
        field_active = gui == 2;
        drain(Drain::FLIP);
        deliver();
        if (then_wait) wait();
    }

    // Forgets what no reader will read any more.
    void forget_read() {
        while (!drained.empty() && !drained.front().for_poll && !drained.front().for_handlers &&
               drained.front().id != key)
            drained.pop_front();
    }
};

// ---- The program.

const char kProgram[] = R"(
POLLS$ = ""
HEARD$ = ""
KEYS$ = ""
DEPTH = 0
DEEPEST = 0
ACTION = 0
MODE = 0
FOCUS = FALSE
FIELD$ = ""
SUB NOTE(T$, CLOSER)
  DEPTH = DEPTH + 1
  IF DEPTH > DEEPEST THEN DEEPEST = DEPTH
  HEARD$ = HEARD$ + T$ + ";"
  IF ACTION = 1 THEN SLEEP 1
  IF ACTION = 2 THEN RAISEEVENT "MINE"
  IF ACTION = 3 AND CLOSER THEN GFX.CLOSE
  IF ACTION = 4 THEN
    ARRIVE
    SLEEP 1
  END IF
  DEPTH = DEPTH - 1
END SUB
SUB ON_KEYDOWN(E)
  R$ = ""
  IF E[0]["repeat"] THEN R$ = "r"
  NOTE "KD" + E[0]["key"] + R$, FALSE
END SUB
SUB ON_KEYUP(E)
  NOTE "KU" + E[0]["key"], FALSE
END SUB
SUB ON_MOUSEMOVE(E)
  NOTE "MM" + STR$(E[0]["x"]) + "," + STR$(E[0]["y"]), FALSE
END SUB
SUB ON_MOUSEDOWN(E)
  NOTE "MD" + STR$(E[0]["button"]) + "@" + STR$(E[0]["x"]) + "," + STR$(E[0]["y"]), TRUE
END SUB
SUB ON_MOUSEUP(E)
  NOTE "MU" + STR$(E[0]["button"]) + "@" + STR$(E[0]["x"]) + "," + STR$(E[0]["y"]), FALSE
END SUB
SUB ON_QUIT(E)
  NOTE "Q", FALSE
END SUB
SUB ON_MINE(E)
  HEARD$ = HEARD$ + "mine;"
END SUB
SUB POLL_ALL()
  DO
    E$ = GFX.POLLEVENT()
    IF E$ = "NONE" THEN EXITDO
    POLLS$ = POLLS$ + E$ + ";"
  LOOP
END SUB
SUB KEY_READ(K$)
  IF K$ = CHR$(27) THEN K$ = "esc"
  IF K$ = "" THEN K$ = "none"
  KEYS$ = KEYS$ + K$ + ";"
END SUB
SUB GUI_FRAME()
  IF MODE > 0 THEN
    GUI.BEGIN "panel", 0, 0, 100, 200, 47
    IF MODE = 2 THEN
      IF FOCUS THEN GUI.SET_KEYBOARD_FOCUS
      FOCUS = FALSE
      FIELD$ = GUI.INPUT("field", FIELD$)
    END IF
    GUI.END
  END IF
END SUB
SCREEN 320, 200, "model"
)";

const char* const kHandlerNames[] = {"KEYDOWN", "KEYUP", "MOUSEMOVE", "MOUSEDOWN", "MOUSEUP", "QUIT"};
const Kind kHandlerKinds[] = {Kind::KEY_DOWN,    Kind::KEY_UP,    Kind::MOTION,
                              Kind::BUTTON_DOWN, Kind::BUTTON_UP, Kind::CLOSE};

// The program's roads, and what the driver does beside them.
enum class Step {
    POLL, FLIP, FLIP_DELAY, FLIP_SLEEP, DELAY, SLEEP, INKEY, WAITKEY, BUSY, RAISE,
    GUI_NONE, GUI_PANEL, GUI_FIELD, CLOSE_AND_SCREEN, SCREEN, END,
};
const char* const kStepNames[] = {"poll", "flip", "flip+delay", "flip+sleep", "delay", "sleep", "inkey",
                                  "waitkey", "busy", "raise", "gui off", "gui panel", "gui field",
                                  "close+screen", "screen", "end"};

const char* source_of(Step s) {
    switch (s) {
        case Step::POLL: return "POLL_ALL\n";
        case Step::FLIP: return "GUI_FRAME\nSCREENFLIP\n";
        case Step::FLIP_DELAY: return "GUI_FRAME\nSCREENFLIP\nGFX.DELAY 1\n";
        case Step::FLIP_SLEEP: return "GUI_FRAME\nSCREENFLIP\nSLEEP 1\n";
        case Step::DELAY: return "GFX.DELAY 1\n";
        case Step::SLEEP: return "SLEEP 1\n";
        case Step::INKEY: return "K$ = INKEY$\nIF K$ <> \"\" THEN KEY_READ K$\n";
        case Step::WAITKEY: return "KEY_READ WAITKEY$\n";
        case Step::BUSY: return "FOR I = 1 TO 2000\nNEXT\n";
        case Step::RAISE: return "RAISEEVENT \"MINE\"\n";
        case Step::GUI_NONE: return "MODE = 0\nFOR I = 1 TO 3\n  GUI_FRAME\n  SCREENFLIP\nNEXT\n";
        case Step::GUI_PANEL: return "MODE = 1\nFOR I = 1 TO 3\n  GUI_FRAME\n  SCREENFLIP\nNEXT\n";
        case Step::GUI_FIELD: return "MODE = 2\nFOCUS = TRUE\nFOR I = 1 TO 3\n  GUI_FRAME\n  SCREENFLIP\nNEXT\n";
        case Step::CLOSE_AND_SCREEN: return "GFX.CLOSE\nSCREEN 320, 200, \"model\"\nMODE = 0\n";
        case Step::SCREEN: return "SCREEN 320, 200, \"model\"\nMODE = 0\n";
        case Step::END: return "";
    }
    return "";
}

struct DeliveryModel : ::testing::TestWithParam<unsigned> {
    std::unique_ptr<VM> vm;
    Model model;
    std::mt19937 rng;
    std::vector<std::string> history;  // what happened, for the report of a difference
    std::filesystem::path previous_dir, dir;
    char next_letter = 'A';
    std::vector<std::string> handler_set;
    // Only some interleavings close the window (a close request, a signal, a handler, the
    // program): a new window costs as much as hundreds of other steps.
    bool closing = false;
    size_t queued_count = 0, closes = 0, signals = 0;
    size_t program_arrived = 0;

    void SetUp() override {
        setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
        previous_dir = std::filesystem::current_path();
        char pattern[] = "/tmp/zvb-model-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::filesystem::current_path(dir);  // ImGui writes imgui.ini here
        quit_signals_set_grace(std::chrono::hours(1));
        // As a terminal sends them: a shell that starts the tests in the background has
        // them ignore SIGINT, which SDL then leaves alone.
        for (int sig : {SIGINT, SIGTERM}) {
            struct sigaction a {};
            if (sigaction(sig, nullptr, &a) == 0 && !(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_IGN)
                signal(sig, SIG_DFL);
        }
        start_program();
    }
    void TearDown() override {
        vm.reset();
        quit_signal_read(CloseReading::MACHINE_ENDS);  // nothing of the run is left for the grace
        quit_signals_set_grace(std::chrono::seconds(2));
        std::filesystem::current_path(previous_dir);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void start_program() {
        vm = std::make_unique<VM>();
        vm->output_sink = [](std::string_view) {};
        register_media_builtins(*vm, MediaGroup::GRAPHICS);
        register_media_builtins(*vm, MediaGroup::GUI);
        define_native(*vm, "ARRIVE", builtin_from_host("ARRIVE", [this](VM&, const std::vector<Value>&) {
                          if (program_arrived < model.arrivals.size() && graphics_screen_open())
                              push(model.arrivals[program_arrived++]);
                          return Value();
                      }));
        run(kProgram);
        register_handlers();
        set_number("ACTION", static_cast<int>(model.action));
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    }
    void register_handlers() {
        std::string src;
        for (const std::string& name : handler_set) src += "ON \"" + name + "\" CALL ON_" + name + "\n";
        run(src);
    }
    // The run loop's own pump (every 200 instructions) comes where the model has it: in a
    // busy loop, not in the middle of another step (a long polling loop, many handlers).
    void run(const std::string& src, bool own_pump = false) {
        vm->instruction_counter = own_pump ? 0 : -1000000000;
        run_source(*vm, src);
    }
    void set_number(const char* name, int64_t v) { vm_set_global(*vm, name, value_from_int64(v)); }
    std::string text_of(const char* name) {
        const auto it = vm->global_slots.find(name);
        return it == vm->global_slots.end() ? std::string() : std::string(value_text(vm->globals[it->second]));
    }
    int64_t number_of(const char* name) {
        const auto it = vm->global_slots.find(name);
        return it == vm->global_slots.end() ? 0 : value_to_int64(vm->globals[it->second]);
    }

    // A new interleaving: handlers for a random set of kinds, and what they do.
    void new_interleaving() {
        closing = rng() % 5 == 0;
        vm->event_handlers.clear();
        handler_set.clear();
        model.handled = 0;
        std::string names;
        // Some programs have no handler at all: their pump does nothing.
        const bool none = rng() % 6 == 0;
        for (size_t i = 0; i < 6 && !none; ++i)
            if (rng() % 2) {
                handler_set.push_back(kHandlerNames[i]);
                model.handled |= bit_of(kHandlerKinds[i]);
                names += std::string(" ") + kHandlerNames[i];
            }
        model.action = static_cast<Action>(rng() % 5);
        if (!closing && model.action == Action::CLOSE) model.action = Action::SLEEP;
        if (none) model.action = Action::NOTE;
        model.mine = !none && (model.action == Action::RAISE || rng() % 2);
        if (model.mine) {
            handler_set.push_back("MINE");
            names += " MINE";
        }
        register_handlers();
        set_number("ACTION", static_cast<int>(model.action));
        history.push_back("handlers" + names + ", action " + std::to_string(static_cast<int>(model.action)));
    }

    // ---- Input, as the window system queues it.
    static SDL_WindowID window_id() { return SDL_GetWindowID(graphics_state().window); }
    void queue(const Input& e) {
        push(e);
        model.queued.push_back(e);
    }
    static void push(const Input& e) {
        SDL_Event s{};
        switch (e.kind) {
            case Kind::KEY_DOWN:
            case Kind::KEY_UP:
                s.type = e.kind == Kind::KEY_DOWN ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
                s.key.windowID = window_id();
                s.key.key = static_cast<SDL_Keycode>(e.key - 'A' + 'a');
                s.key.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (e.key - 'A'));
                s.key.down = e.kind == Kind::KEY_DOWN;
                s.key.repeat = e.repeat;
                break;
            case Kind::MOTION:
                s.type = SDL_EVENT_MOUSE_MOTION;
                s.motion.windowID = window_id();
                s.motion.x = static_cast<float>(e.x);
                s.motion.y = static_cast<float>(e.y);
                break;
            case Kind::BUTTON_DOWN:
            case Kind::BUTTON_UP:
                s.type = e.kind == Kind::BUTTON_DOWN ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
                s.button.windowID = window_id();
                s.button.button = static_cast<Uint8>(e.button);
                s.button.down = e.kind == Kind::BUTTON_DOWN;
                s.button.clicks = 1;
                s.button.x = static_cast<float>(e.x);
                s.button.y = static_cast<float>(e.y);
                break;
            case Kind::WHEEL:
                s.type = SDL_EVENT_MOUSE_WHEEL;
                s.wheel.windowID = window_id();
                s.wheel.y = 1;
                s.wheel.mouse_x = static_cast<float>(e.x);
                s.wheel.mouse_y = static_cast<float>(e.y);
                break;
            case Kind::CLOSE: s.type = SDL_EVENT_QUIT; break;
        }
        ASSERT_TRUE(SDL_PushEvent(&s)) << SDL_GetError();
    }
    int coordinate(int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo)); }
    // A point inside the panel or outside it.
    void place(Input& e) {
        const bool inside = rng() % 2;
        e.x = inside ? coordinate(10, 90) : coordinate(150, 310);
        e.y = coordinate(10, 190);
    }
    // The motions that come while this step's handlers sleep, if they are of that kind.
    void new_arrivals() {
        model.arrivals.clear();
        model.arrived = program_arrived = 0;
        if (model.action != Action::MOVING) return;
        for (int i = 0; i < 4; ++i) {
            Input e{Kind::MOTION};
            place(e);
            model.arrivals.push_back(e);
            history.push_back("  may arrive " + describe(e));
        }
    }
    std::string describe(const Input& e) {
        const std::string note = handler_note(e);
        return e.kind == Kind::WHEEL ? "wheel@" + point(e) : note;
    }
    void inject() {
        const int count = static_cast<int>(rng() % 4);
        for (int i = 0; i < count; ++i) {
            Input e{Kind::KEY_DOWN};
            const unsigned pick = rng() % 100;
            if (pick < 25) {
                e.key = next_letter;
                next_letter = next_letter == 'Z' ? 'A' : static_cast<char>(next_letter + 1);
            } else if (pick < 32) {
                e.key = next_letter == 'A' ? 'Z' : static_cast<char>(next_letter - 1);
                e.repeat = true;
            } else if (pick < 42) {
                e.kind = Kind::KEY_UP;
                e.key = next_letter == 'A' ? 'Z' : static_cast<char>(next_letter - 1);
            } else if (pick < 62) {
                e.kind = Kind::MOTION;
                place(e);
            } else if (pick < 82) {
                if (model.gui == 2) continue;  // a click would take the keyboard from the field
                e.kind = Kind::BUTTON_DOWN;
                place(e);
                e.button = rng() % 2 ? 1 : 3;
                queue(e);
                history.push_back("queued " + describe(e));
                ++queued_count;
                e.kind = Kind::BUTTON_UP;
            } else if (pick < 95) {
                e.kind = Kind::WHEEL;
                place(e);
            } else if (pick < 98) {
                if (!closing) continue;
                e.kind = Kind::CLOSE;
                ++closes;
            } else {
                // A second signal before the first was heard ends the process at once.
                if (!closing || model.signal_waiting) continue;
                const int sig = rng() % 2 ? SIGINT : SIGTERM;
                raise(sig);
                ++model.signals;
                model.signal_waiting = true;
                quit_signals_queue_asked();  // as the next drain would, before what comes next
                model.queued.push_back(Input{Kind::CLOSE});
                history.push_back(sig == SIGINT ? "SIGINT" : "SIGTERM");
                ++signals;
                continue;
            }
            queue(e);
            history.push_back("queued " + describe(e));
            ++queued_count;
        }
    }

    // ---- The steps, on the program and on the model.
    Step pick_step() {
        if (!model.open) {
            if (model.close_for_keys && rng() % 3 == 0) return Step::INKEY;
            if (model.closed_unread && rng() % 2) return Step::POLL;
            switch (rng() % 3) {
                case 0: return Step::CLOSE_AND_SCREEN;
                case 1: return Step::SCREEN;
                default: return Step::END;
            }
        }
        // What rarely comes by chance is sought while it can come: a quit a signal asked
        // for read as Escape and then a window closed or opened, and a close a wait drained
        // for the next SCREENFLIP when a SCREEN comes first.
        if (model.signal_waiting) {
            bool close_queued = model.close_for_keys;
            for (const Input& e : model.queued) close_queued = close_queued || e.kind == Kind::CLOSE;
            if (close_queued && rng() % 2) return Step::INKEY;
            if (model.escaped == model.signals && rng() % 2) {
                const unsigned pick = rng() % 3;
                return pick == 0 ? Step::CLOSE_AND_SCREEN : pick == 1 ? Step::SCREEN : Step::END;
            }
        }
        if (model.kept_close != 0 && rng() % 3 == 0) return Step::SCREEN;
        for (;;) {
            const unsigned pick = rng() % 1000;
            if (pick < 170) return Step::POLL;
            if (pick < 265) return Step::FLIP;
            if (pick < 360) return Step::FLIP_DELAY;
            if (pick < 455) return Step::FLIP_SLEEP;
            if (pick < 515) return Step::DELAY;
            if (pick < 575) return Step::SLEEP;
            if (pick < 680) return Step::INKEY;
            if (pick < 785) {
                Model copy = model;
                std::string k;
                if (copy.waitkey(k)) return Step::WAITKEY;
                continue;
            }
            if (pick < 860) return Step::BUSY;
            if (pick < 888) return Step::RAISE;
            if (pick < 988) {
                // The GUI changes only with nothing on its way to it or to the handlers,
                // and no close that a SCREENFLIP would close the window on.
                if (!model.queued.empty() || model.kept_close != 0 || model.handlers_have_more()) continue;
                return pick < 918 ? Step::GUI_NONE : pick < 953 ? Step::GUI_PANEL : Step::GUI_FIELD;
            }
            if (!closing) continue;
            if (pick < 993) return Step::CLOSE_AND_SCREEN;
            if (pick < 997) return Step::SCREEN;
            return Step::END;
        }
    }
    void run_on_model(Step s) {
        Model& m = model;
        switch (s) {
            case Step::POLL:
                for (;;) {
                    const std::string t = m.pollevent();
                    if (t == "NONE") break;
                    m.polls += t + ";";
                }
                break;
            case Step::FLIP: m.flip(false); break;
            case Step::FLIP_DELAY:
            case Step::FLIP_SLEEP: m.flip(true); break;
            case Step::DELAY:
            case Step::SLEEP: m.wait(); break;
            case Step::INKEY: {
                const std::string k = m.inkey();
                if (!k.empty()) m.keys += k + ";";
                break;
            }
            case Step::WAITKEY: {
                std::string k;
                m.waitkey(k);
                m.keys += k + ";";
                break;
            }
            case Step::BUSY:  // passes, each for what the handlers of the one before drained
                while (m.pump()) {
                }
                break;
            case Step::RAISE:
                if (m.mine) m.heard += "mine;";
                break;
            case Step::GUI_NONE:
            case Step::GUI_PANEL:
            case Step::GUI_FIELD:
                m.gui = s == Step::GUI_NONE ? 0 : s == Step::GUI_PANEL ? 1 : 2;
                for (int i = 0; i < 3; ++i) m.flip(false);
                break;
            case Step::CLOSE_AND_SCREEN:
                m.program_close();
                m.screen();
                break;
            case Step::SCREEN: m.screen(); break;
            case Step::END:
                // The end of the window's machine answers a quit, also one whose close took
                // its window and that it has not read.
                if (m.open || m.closed_unread) m.heard_quit();
                m.program_close();
                m.closed_unread = false;
                m.polls.clear();
                m.heard.clear();
                m.keys.clear();
                m.screen();
                break;
        }
    }
    // Before the GUI changes, ImGui takes in what it was given: it takes one click a frame,
    // while the waits and the key builtins drain many between two frames, and one still
    // waiting would take the keyboard from a field focused after it. These frames change
    // nothing of the model's (nothing is on its way to a reader).
    void settle_gui(Step s) {
        if (s != Step::GUI_NONE && s != Step::GUI_PANEL && s != Step::GUI_FIELD) return;
        for (int i = 0; i < 100 && ImGui::GetCurrentContext()->InputEventsQueue.Size > 0; ++i) {
            run("FOR I = 1 TO 10\n  GUI_FRAME\n  SCREENFLIP\nNEXT\n");
            for (int f = 0; f < 10; ++f) model.flip(false);
        }
        ASSERT_EQ(ImGui::GetCurrentContext()->InputEventsQueue.Size, 0);
    }
    void run_on_program(Step s) {
        if (s == Step::END) {
            vm.reset();
            start_program();
            return;
        }
        run(source_of(s), s == Step::BUSY);
    }

    // The readers' notes since the last step, against the model's.
    bool agrees(std::string& why) {
        std::ostringstream o;
        auto same = [&](const char* what, const std::string& got, const std::string& want) {
            if (got != want) o << what << ": program [" << got << "], model [" << want << "]\n";
        };
        same("polled", text_of("POLLS$"), model.polls);
        same("handlers heard", text_of("HEARD$"), model.heard);
        same("key builtins gave", text_of("KEYS$"), model.keys);
        if (number_of("DEEPEST") > 1) o << "handlers nested " << number_of("DEEPEST") << " deep\n";
        if (graphics_screen_open() != model.open) o << "window open: " << graphics_screen_open() << "\n";
        if (quit_signal_waiting() != model.signal_waiting)
            o << "a signal's quit waits to be heard: " << quit_signal_waiting() << "\n";
        why = o.str();
        for (const char* name : {"POLLS$", "HEARD$", "KEYS$"}) vm_set_global(*vm, name, value_from_string(""));
        model.polls.clear();
        model.heard.clear();
        model.keys.clear();
        return why.empty();
    }
    // The GUI as the model has it once a GUI step has run its frames.
    void check_gui(Step s) {
        if (!model.open) return;

        ASSERT_EQ(ImGui::IsAnyItemActive() || ImGui::IsAnyItemFocused(), model.field_active)
            << kStepNames[static_cast<int>(s)] << ", after:\n"
            << recent_history();
    }

    std::string recent_history() const {
        std::string out;
        const size_t from = history.size() > 80 ? history.size() - 80 : 0;
        for (size_t i = from; i < history.size(); ++i) out += "  " + history[i] + "\n";
        return out;
    }
};

unsigned env_number(const char* name, unsigned otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : otherwise;
}

// Four runs of the driver, each a process of its own under CTest, so that they run at once.
TEST_P(DeliveryModel, EveryEventReachesTheReaderTheTableNamesInOrder) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") != 0)
        GTEST_SKIP() << "a real display sends input of its own (the Xvfb tests drive one)";
    const Deadline hang_guard(1200);
    const unsigned seed = env_number("ZVB_MODEL_SEED", std::random_device{}()) + GetParam();
    const unsigned interleavings = env_number("ZVB_MODEL_INTERLEAVINGS", 300);
    rng.seed(seed);
    std::cout << "seed " << seed << "\n";
    size_t steps = 0;
    for (unsigned n = 0; n < interleavings; ++n) {
        new_interleaving();
        const int length = 4 + static_cast<int>(rng() % 8);
        for (int i = 0; i < length; ++i, ++steps) {
            if (model.open) inject();
            const Step s = pick_step();
            history.push_back(std::string("step ") + kStepNames[static_cast<int>(s)]);
            new_arrivals();
            settle_gui(s);
            run_on_model(s);
            run_on_program(s);
            std::string why;
            ASSERT_TRUE(agrees(why)) << "seed " << seed << ", interleaving " << n << ", step " << i << ":\n"
                                     << why << "after:\n"
                                     << recent_history();
            check_gui(s);
            model.forget_read();
        }
    }
    std::cout << interleavings << " interleavings, " << steps << " steps, " << queued_count << " events, " << closes
              << " close requests, " << signals << " signals\n";
}

INSTANTIATE_TEST_SUITE_P(Runs, DeliveryModel, ::testing::Range(0u, 4u));

}  // namespace
}  // namespace zvb::test
