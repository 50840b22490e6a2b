// Fuzz target of the GUI builtins: the input is a program of GUI calls, every one made
// as TRY would make it (its runtime error caught), over frames ended by SCREENFLIP, on
// a 320 x 240 screen of SDL's offscreen driver and the renderer SDL picks, opened
// once. Any sequence of calls with any arguments must end in a runtime error of the
// builtin or do nothing: a crash, a sanitizer report or an error of another kind is a
// fault. After each input a frame of its own checks that the GUI still works: a window
// with a table in it opens, and the table's first column is visible.
//
// The bytes, read in turn (a missing byte reads as 0):
// - an operation byte: below the number of GUI builtins, that builtin (in the order of
//   media_rows/gui.def), then a byte choosing how many arguments it gets within its
//   counts, then one value per argument; the next one SCREENFLIP; the next one mouse
//   input for the coming frame (bytes x, y and what: 0 move, 1 press, 2 release);
//   248 and up a nest of containers (below); others wrap around;
// - a nest: a byte giving its depth (1 to kDeepestNest), then a byte per level: its low
//   three bits choose the container begun (a window, a child region, the main menu bar,
//   a table in its first cell, a tab bar with a tab, an opened popup, a window with its
//   menu bar, a pushed id), bit 6 a variant (a scrolling table, a modal popup, a
//   bordered region), bit 7 a style colour pushed in it and left there (its index from
//   bits 3-5). Nests reach past the sizes where ImGui's window stack grows (8, 12, 18,
//   27 entries); at most kMostNestedPerFrame levels are open per frame;
// - a value byte: 0-15 that integer; 16-35 a label (hostile ones among them, and the
//   names of ImGui's own windows); 36-51 a number at or past the edges (1e30, NaN,
//   infinities, 32-bit limits); 52-54 TRUE, FALSE, NONE; 55-67 an array; 68-127 the
//   integer 0-59; 128-191 a number from -240 to 232.5 in steps of 7.5; 192-255 an
//   integer of the next four bytes (flag bits).
// At most kMostCalls calls and kMostFrames frames run per input.
#include <SDL3/SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/builtin_registry.h"
#include "engine/media_module.h"
#include "engine/vm.h"
#include "graphics/graphics_state.h"
#include "media_rows/media_module.h"

namespace {

struct GuiRow {
    const char* name;
    int min, max;
};

#define GUARDED(body) 0
#define ZVB_ROW(name, min, max, body) {name, min, max},
constexpr GuiRow kRows[] = {
#include "media_rows/gui.def"
};
#undef ZVB_ROW
#undef GUARDED
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];
constexpr size_t kFlip = kRowCount, kMouse = kRowCount + 1, kOperations = kRowCount + 2;
constexpr uint8_t kFirstNestByte = 248;
static_assert(kOperations < kFirstNestByte, "operation bytes below the nests'");

constexpr int kMostCalls = 400;
constexpr int kMostFrames = 12;
constexpr int kDeepestNest = 30;
constexpr int kMostNestedPerFrame = 40;
constexpr float kScreenWidth = 320, kScreenHeight = 240;

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t next32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | next();
        return v;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

zvb::VM* g_vm = nullptr;

std::vector<zvb::Value> labels() {
    return {zvb::value_from_string(""),         zvb::value_from_string("w"),
            zvb::value_from_string("t"),        zvb::value_from_string("c"),
            zvb::value_from_string("m"),        zvb::value_from_string("p"),
            zvb::value_from_string("File"),     zvb::value_from_string("##"),
            zvb::value_from_string("###x"),     zvb::value_from_string("a##b"),
            zvb::value_from_string("%s%n%d"),   zvb::value_from_string(std::string(5000, 'w')),
            zvb::value_from_string(std::string("x\0y", 3)), zvb::value_from_string("\xff\xfe\x80"),
            zvb::value_from_string("\xc3\xa9\xe6\xbc\xa2"), zvb::value_from_string("#"),
            zvb::value_from_string("##MainMenuBar"),   zvb::value_from_string("##Menu_00"),
            zvb::value_from_string("Debug##Default"),  zvb::value_from_string("##Tooltip_00")};
}

std::vector<zvb::Value> edges() {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<zvb::Value> v;
    for (double x : {1e30, -1e30, std::nan(""), inf, -inf, 1e6, -1e6, 1e6 + 1, 3.4e38, 0.5, -1.0, -100.0, 1e-30})
        v.push_back(zvb::value_from_double(x));
    for (int64_t n : {int64_t{2147483647}, int64_t{-2147483648LL}, int64_t{4294967296LL}})
        v.push_back(zvb::value_from_int64(n));
    return v;
}

std::vector<zvb::Value> arrays() {
    using zvb::value_from_double;
    using zvb::value_from_int64;
    const double inf = std::numeric_limits<double>::infinity();
    auto of = [](std::vector<zvb::Value> items) { return zvb::value_new_array(std::move(items)); };
    std::vector<zvb::Value> many;
    for (int i = 0; i < 100; ++i) many.push_back(value_from_double(std::sin(i * 0.3) * 50));
    return {of({}),
            of({value_from_int64(1), value_from_int64(2), value_from_int64(3), value_from_int64(4)}),
            of({value_from_int64(255), value_from_int64(0), value_from_int64(0), value_from_int64(255)}),
            of({value_from_double(std::nan("")), value_from_double(inf), value_from_double(-inf),
                value_from_double(1e30)}),
            of({of({value_from_int64(1)}), of({value_from_int64(2)})}),
            of({zvb::value_from_string("a"), zvb::value_from_string("b")}),
            of(std::move(many)),
            of({value_from_int64(1), value_from_int64(2), value_from_int64(3)}),
            of({value_from_double(1e30), value_from_double(-1e30), value_from_int64(0), value_from_int64(1)}),
            of({zvb::value_from_string(std::string(5000, 'x'))}),
            of({value_from_int64(-5), value_from_int64(300), value_from_int64(7), value_from_int64(-1)}),
            of({zvb::value_from_bool(true)}),
            of({value_from_int64(0)})};
}

// Fresh values for each call: GUI.COLOR writes into its array.
zvb::Value value_of(Bytes& in) {
    static const std::vector<zvb::Value> kLabels = labels(), kEdges = edges();
    const uint8_t b = in.next();
    if (b < 16) return zvb::value_from_int64(b);
    if (b < 36) return kLabels[b - 16];
    if (b < 52) return kEdges[b - 36];
    if (b == 52) return zvb::value_from_bool(true);
    if (b == 53) return zvb::value_from_bool(false);
    if (b == 54) return zvb::Value();
    if (b < 68) return arrays()[b - 55];
    if (b < 128) return zvb::value_from_int64(b - 68);
    if (b < 192) return zvb::value_from_double((b - 160) * 7.5);
    return zvb::value_from_int64(static_cast<int32_t>(in.next32()));
}

zvb::Value call(const char* name, std::vector<zvb::Value> args) {
    const zvb::BuiltinFn* fn = zvb::table_find(g_vm->builtins, name);
    if (!fn) std::abort();
    return zvb::vm_call_native(*g_vm, *fn, args, zvb::table_name_is_aware(g_vm->builtins, name));
}

// A call as TRY makes it: its runtime error is caught; anything else escapes.
void attempt(const char* name, std::vector<zvb::Value> args) {
    try {
        call(name, std::move(args));
    } catch (const zvb::zvError&) {
    }
}

void push_mouse(Bytes& in) {
    SDL_Window* window = zvb::graphics_state().window;
    const float x = in.next() * (kScreenWidth / 255.0f), y = in.next() * (kScreenHeight / 255.0f);
    const uint8_t what = in.next() % 3;
    SDL_Event e{};
    if (what == 0) {
        e.type = SDL_EVENT_MOUSE_MOTION;
        e.motion.windowID = window ? SDL_GetWindowID(window) : 0;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.type = what == 1 ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
        e.button.windowID = window ? SDL_GetWindowID(window) : 0;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.down = what == 1;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

bool truth(const char* name, std::vector<zvb::Value> args) { return zvb::value_truthy(call(name, std::move(args))); }

// A call as TRY makes it, answering whether it returned a true value.
bool attempt_truth(const char* name, std::vector<zvb::Value> args) {
    try {
        return truth(name, std::move(args));
    } catch (const zvb::zvError&) {
        return false;
    }
}

// Begins `depth` containers one inside the other, as a nest's bytes say; `nested` counts
// the levels begun in this frame and names them apart.
void nest(Bytes& in, int& nested) {
    using zvb::value_from_int64;
    const zvb::Value scrolling_table = value_from_int64(1 << 25);  // ImGui's ScrollY table flag
    const int depth = 1 + in.next() % kDeepestNest;
    for (int level = 0; level < depth && nested < kMostNestedPerFrame; ++level, ++nested) {
        const uint8_t b = in.next();
        const zvb::Value name = zvb::value_from_string("n" + std::to_string(nested));
        const bool variant = b & 0x40;
        const zvb::Value none = value_from_int64(0);
        switch (b & 7) {
            case 0: attempt("GUI.BEGIN", {name}); break;
            case 1: attempt("GUI.BEGIN_CHILD", {name, none, none, zvb::value_from_bool(variant)}); break;
            case 2: attempt("GUI.BEGIN_MAIN_MENU_BAR", {}); break;
            case 3:
                if (attempt_truth("GUI.BEGIN_TABLE", {name, value_from_int64(2), variant ? scrolling_table : none}))
                    attempt("GUI.TABLE_NEXT_COLUMN", {});
                break;
            case 4:
                if (attempt_truth("GUI.BEGIN_TAB_BAR", {name})) attempt("GUI.BEGIN_TAB_ITEM", {name});
                break;
            case 5:
                attempt("GUI.OPEN_POPUP", {name});
                attempt(variant ? "GUI.BEGIN_POPUP_MODAL" : "GUI.BEGIN_POPUP", {name});
                break;
            case 6:
                attempt("GUI.BEGIN", {name, value_from_int64(1024)});
                attempt("GUI.BEGIN_MENU_BAR", {});
                break;
            default: attempt("GUI.PUSH_ID", {name}); break;
        }
        if (b & 0x80) {
            const auto colour = zvb::value_new_array(
                {value_from_int64(255), value_from_int64(level * 8), value_from_int64(0), value_from_int64(255)});
            attempt("GUI.PUSH_STYLE_COLOR", {value_from_int64(b >> 3 & 7), colour});
        }
    }
}

// A frame after the input: no mouse held, a window with a table that works.
void check_gui_works() {
    SDL_Event up{};
    up.type = SDL_EVENT_MOUSE_BUTTON_UP;
    up.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&up);
    call("SCREENFLIP", {});
    call("SCREENFLIP", {});
    const std::vector<zvb::Value> place = {zvb::value_from_string("##fuzz check"), zvb::value_from_int64(0),
                                           zvb::value_from_int64(0), zvb::value_from_int64(300),
                                           zvb::value_from_int64(200)};
    if (!truth("GUI.BEGIN", place)) std::abort();
    if (!truth("GUI.BEGIN_TABLE", {zvb::value_from_string("##fuzz table"), zvb::value_from_int64(2)})) std::abort();
    if (!truth("GUI.TABLE_NEXT_COLUMN", {})) std::abort();
    call("GUI.END_TABLE", {});
    call("GUI.END", {});
    call("SCREENFLIP", {});
}

void remove_scratch(const std::string& dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace

// Inputs are checked for leaks one by one, as in every target. The check at exit is
// left out: SDL loads and unloads libraries while it starts video, and what they
// allocated is found there with no module left to name or suppress.
extern "C" const char* __asan_default_options() { return "leak_check_at_exit=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    // ImGui keeps "imgui.ini" in the working directory.
    static char pattern[] = "/tmp/zvb_fuzz_gui_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
    std::atexit([] { remove_scratch(pattern); });
    zvb::use_linked_media_module(&zvb_media_module_v1);
    g_vm = new zvb::VM;
    zvb::register_media_builtins(*g_vm, zvb::MediaGroup::GRAPHICS);
    zvb::register_media_builtins(*g_vm, zvb::MediaGroup::GUI);
    call("SCREEN", {zvb::value_from_int64(static_cast<int64_t>(kScreenWidth)),
                    zvb::value_from_int64(static_cast<int64_t>(kScreenHeight))});
    // A sprite for GUI.IMAGE (its id is one of the small integers).
    call("SPRITE.CREATE", {zvb::value_from_int64(8), zvb::value_from_int64(8)});
    // The window stays open until the process ends: closing it would have SDL unload a
    // library whose own allocations the leak check then finds with no module to name.
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in(data, size);
    int frames = 0, nested = 0;
    for (int calls = 0; calls < kMostCalls && frames < kMostFrames && !in.done(); ++calls) {
        const uint8_t byte = in.next();
        const size_t op = byte % kOperations;
        if (byte >= kFirstNestByte) {
            nest(in, nested);
        } else if (op == kFlip) {
            call("SCREENFLIP", {});
            ++frames;
            nested = 0;
        } else if (op == kMouse) {
            push_mouse(in);
        } else {
            const GuiRow& row = kRows[op];
            const int count = row.min + in.next() % (row.max - row.min + 1);
            std::vector<zvb::Value> args;
            for (int i = 0; i < count; ++i) args.push_back(value_of(in));
            attempt(row.name, std::move(args));
        }
    }
    check_gui_works();
    return 0;
}
