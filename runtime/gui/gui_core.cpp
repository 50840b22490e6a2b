// The GUI's life over Dear ImGui: started by SCREEN, stepped by SCREENFLIP, fed with
// the window's events, ended with the window. Also the guard that keeps an ImGui
// assertion from aborting the host.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "gui/gui.h"
#include "gui/gui_recovery.h"
#include "gui/gui_state.h"
#include "graphics/delivery_table.h"
#include "graphics/graphics_state.h"
#include "graphics/quit_signals.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "backends/imgui_impl_sdl3.h"
#include "backends/imgui_impl_sdlrenderer3.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

// An ImGui assertion, carrying ImGui's text.
struct GuiAssertion : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct GuiState {
    bool ready = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    float scale = 1.0f;
    int32_t saved_logical_width = 0;
    int32_t saved_logical_height = 0;
    std::vector<SDL_Texture*> drawn;    // textures the open frame draws
    std::vector<SDL_Texture*> doomed;   // released while drawn: destroyed after rendering
    GuiSpriteTextureFn sprite_texture = nullptr;
    bool restart_pending = false;  // SCREENFLIP lost its frame: the next one starts afresh
    // The GUI went down with a window the user closed: its builtins then say so.
    bool closed_by_user = false;
    // Keyboard and focus events held back for the next frame (see feed_event), each with
    // its text: SDL's text of a text event lasts only until the next poll.
    std::vector<std::pair<SDL_Event, std::string>> held_keys;
    bool key_pressed_in_frame = false;  // a key other than a modifier went down since the frame began
    SDL_Keymod fed_mods = SDL_KMOD_NONE;  // the modifiers of the last keyboard event ImGui was given
};

GuiState& g_gui = process_lifetime<GuiState>();

void destroy_doomed_textures() {
    for (SDL_Texture* t : g_gui.doomed) SDL_DestroyTexture(t);
    g_gui.doomed.clear();
    g_gui.drawn.clear();
}

// ImGui keeps every line of its error log in memory besides writing it to standard
// error, for a debug window that no builtin shows: a program repeating a mistake (a pop
// too many in every frame) would grow it without end, and ImGui counts its size in an
// int. Forgotten after every builtin and frame step.
void forget_error_log() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g || g->DebugLogBuf.empty()) return;
    g->DebugLogBuf.clear();
    g->DebugLogIndex.clear();
}

// Keys or text given to ImGui that its next frame takes.
bool imgui_keyboard_input_pending() {
    for (const ImGuiInputEvent& e : ImGui::GetCurrentContext()->InputEventsQueue)
        if (e.Type == ImGuiInputEventType_Key || e.Type == ImGuiInputEventType_Text) return true;
    return false;
}

// The modifiers ImGui tells apart.
SDL_Keymod imgui_mods(SDL_Keymod mods) {
    SDL_Keymod out = SDL_KMOD_NONE;
    for (SDL_Keymod m : {SDL_KMOD_CTRL, SDL_KMOD_SHIFT, SDL_KMOD_ALT, SDL_KMOD_GUI})
        if (mods & m) out |= m;
    return out;
}

bool is_modifier(SDL_Scancode code) { return code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI; }

// ImGui takes the state of its keys and modifiers once a frame, from all that came
// since the last: it splits two changes of one key over two frames, but a key pressed
// and a modifier let go in one frame give it the key without the modifier, and a
// modifier pressed after a key gives it the key with the modifier. Tools and slow
// frames (a loaded machine, a program that works long between frames) bring a chord in
// one frame: Ctrl+V came as V with no Ctrl and pasted nothing; a letter typed just
// before Ctrl was read as a Ctrl chord and lost. So once a key went down in a frame, a
// keyboard event that changes the modifiers waits for the next frame.
//
// A change of the window's focus is taken in the same pass as the keys and text before
// it, and a loss of focus drops them all before any widget sees them: what was typed
// just before the focus moved on was lost. So a change of focus waits while ImGui holds
// keyboard input it has not taken yet; it reaches ImGui after the frame that took that
// input. Whatever is held back, every keyboard or focus event after it waits with it,
// keeping their order. Returns what ImGui's backend would: whether the event is the
// GUI's window's.
bool feed_event(const SDL_Event& e) {
    const bool key = e.type == SDL_EVENT_KEY_DOWN || e.type == SDL_EVENT_KEY_UP;
    const bool text = e.type == SDL_EVENT_TEXT_INPUT;
    const bool focus = e.type == SDL_EVENT_WINDOW_FOCUS_GAINED || e.type == SDL_EVENT_WINDOW_FOCUS_LOST;
    if (!key && !text && !focus) return ImGui_ImplSDL3_ProcessEvent(&e);
    const bool mods_change = key && imgui_mods(e.key.mod) != g_gui.fed_mods;
    if (!g_gui.held_keys.empty() || (mods_change && g_gui.key_pressed_in_frame) ||
        (focus && imgui_keyboard_input_pending())) {
        g_gui.held_keys.emplace_back(e, text && e.text.text ? std::string(e.text.text) : std::string());
        const SDL_WindowID id = key ? e.key.windowID : text ? e.text.windowID : e.window.windowID;
        return id == SDL_GetWindowID(g_gui.window);
    }
    if (key) {
        g_gui.fed_mods = imgui_mods(e.key.mod);
        if (e.type == SDL_EVENT_KEY_DOWN && !is_modifier(e.key.scancode)) g_gui.key_pressed_in_frame = true;
    }
    return ImGui_ImplSDL3_ProcessEvent(&e);
}

void open_frame() {
    gui_scopes_forget_down_to(0);
    ImGui_ImplSDL3_NewFrame();
    ImGui_ImplSDLRenderer3_NewFrame();
    ImGui::NewFrame();
    // What was held back goes to ImGui now, for the next frame, and may be held again.
    g_gui.key_pressed_in_frame = false;
    std::vector<std::pair<SDL_Event, std::string>> held;
    held.swap(g_gui.held_keys);
    for (auto& [e, text] : held) {
        if (e.type == SDL_EVENT_TEXT_INPUT) e.text.text = text.c_str();
        feed_event(e);
    }
}

// ImGui's text from an assertion: the message of `expr && "message"`, else the test.
std::string assertion_text(const char* expression) {
    const std::string e(expression);
    const size_t first = e.find('"');
    const size_t last = e.rfind('"');
    if (first != std::string::npos && last > first) return e.substr(first + 1, last - first - 1);
    return e;
}

// Takes the context down without drawing; any assertion on the way is swallowed, since
// the context goes either way.
void take_down() {
    try {
        ImGui_ImplSDLRenderer3_Shutdown();
    } catch (const GuiAssertion&) {
    }
    try {
        ImGui_ImplSDL3_Shutdown();
    } catch (const GuiAssertion&) {
    }
    try {
        ImGui::DestroyContext(ImGui::GetCurrentContext());
    } catch (const GuiAssertion&) {
    }
    destroy_doomed_textures();
    gui_scopes_forget_down_to(0);
    g_gui.held_keys.clear();
    g_gui.key_pressed_in_frame = false;
    g_gui.fed_mods = SDL_KMOD_NONE;
    g_gui.ready = false;
}

// The most the GUI grows with SCREEN's scale: ImGui rounds its scaled sizes through an
// int, which a scale past about 10^7 overflows (ImGui then refuses its own style), and
// its text stops growing at 512 pixels, about 40 times its size, already.
constexpr float kLargestGuiScale = 64.0f;

void start_imgui(SDL_Window* window, SDL_Renderer* renderer, float scale) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext(nullptr);
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Mistakes ImGui can recover from are logged (to standard error); they never
    // assert. ImGui's error tooltip stays off: it is a window that ImGui begins while
    // Begin() and End() hold a reference into the window stack, which that begin may
    // move (a stack of 8, 12, 18... windows grows), so they would go on through freed
    // memory.
    io.ConfigErrorRecovery = true;
    io.ConfigErrorRecoveryEnableAssert = false;
    io.ConfigErrorRecoveryEnableTooltip = false;
    ImGui::StyleColorsDark();
    if (scale > 1.0f) {
        const float grown = std::min(scale, kLargestGuiScale);
        ImGuiStyle& style = ImGui::GetStyle();
        style.ScaleAllSizes(grown);
        style.FontScaleMain = grown;
    }
    ImGui_ImplSDL3_InitForSDLRenderer(window, renderer);
    ImGui_ImplSDLRenderer3_Init(renderer);
    open_frame();
}

// An assertion in SCREENFLIP's GUI steps: a fresh context on the same window.
void restart() {
    take_down();
    gui_init(g_gui.window, g_gui.renderer, g_gui.scale);
}

}  // namespace

void gui_assertion_failed(const char* expression) { throw GuiAssertion(assertion_text(expression)); }

void gui_raise(const std::string& text) { throw zvError(kErrRuntime, text, 0); }

void gui_raise_extent(const Args& a) { gui_raise(std::string(a.name()) + ": size or position out of range"); }

float gui_extent(const Args& a, size_t i, float absent, double largest) {
    if (!a.has(i)) return absent;
    const double v = a.num(i);
    if (!(std::fabs(v) <= largest)) gui_raise_extent(a);
    return static_cast<float>(v);
}

int64_t gui_integer(const Args& a, size_t i, const char* what, int64_t lo, int64_t hi) {
    const ValueType type = a[i].type;
    const bool fractional = type == ValueType::FLOAT16 || type == ValueType::FLOAT32 || type == ValueType::FLOAT64;
    const double cut = fractional ? std::trunc(a.num(i)) : 0.0;
    // A number past 64 bits (or NaN) has no integer value at all.
    const bool whole = !fractional || (cut >= -9223372036854775808.0 && cut < 9223372036854775808.0);
    const int64_t n = a.integer(i);
    if (!whole || n < lo || n > hi)
        gui_raise(std::string(a.name()) + ": " + what + " out of range (" + std::to_string(lo) + " to " +
                  std::to_string(hi) + ")");
    return n;
}

void gui_require_init(const char* name) {
    if (g_gui.ready) return;
    if (!screen_is_open()) quit_signal_read(CloseReading::LOST_WINDOW);
    if (g_gui.closed_by_user) gui_raise(std::string(name) + ": the window was closed (call SCREEN to open a new one)");
    gui_raise(std::string(name) + ": ImGui not initialized (call SCREEN first)");
}

// A start that fails part way takes down what it started, so that the next SCREEN
// starts the GUI afresh (ImGui's backends refuse a second start).
void gui_init(SDL_Window* window, SDL_Renderer* renderer, float scale) {
    if (g_gui.ready) return;
    g_gui.window = window;
    g_gui.renderer = renderer;
    g_gui.scale = scale;
    g_gui.closed_by_user = false;
    gui_scopes_forget_down_to(0);
    try {
        start_imgui(window, renderer, scale);
    } catch (const GuiAssertion&) {
        take_down();
        throw;
    }
    g_gui.ready = true;
}

void gui_new_frame() {
    if (g_gui.restart_pending) {
        g_gui.restart_pending = false;
        gui_init(g_gui.window, g_gui.renderer, g_gui.scale);
        return;
    }
    if (!g_gui.ready) return;
    if (g_gui.renderer && g_gui.saved_logical_width > 0)
        SDL_SetRenderLogicalPresentation(g_gui.renderer, g_gui.saved_logical_width, g_gui.saved_logical_height,
                                         SDL_LOGICAL_PRESENTATION_LETTERBOX);
    try {
        open_frame();
    } catch (const GuiAssertion&) {
        restart();
    }
}

void gui_render(SDL_Renderer* renderer) {
    if (!g_gui.ready) return;
    if (renderer) {
        int w = 0, h = 0;
        SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
        SDL_GetRenderLogicalPresentation(renderer, &w, &h, &mode);
        // With the presentation off SDL answers the output size: that is no logical size.
        if (w > 0 && h > 0 && mode != SDL_LOGICAL_PRESENTATION_DISABLED) {
            g_gui.saved_logical_width = w;
            g_gui.saved_logical_height = h;
            SDL_SetRenderLogicalPresentation(renderer, 0, 0, SDL_LOGICAL_PRESENTATION_DISABLED);
        }
    }
    try {
        gui_scopes_end_frame();
        ImGui::Render();
        forget_error_log();
        ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer);
        destroy_doomed_textures();
    } catch (const GuiAssertion&) {
        // The frame is lost; the next one starts on a fresh context.
        take_down();
        g_gui.restart_pending = true;
    }
}

bool gui_process_event(const SDL_Event& e) {
    if (!g_gui.ready) return false;
    return feed_event(e);
}

// Whether a GUI window is at the point, in window pixels, as ImGui finds the window the
// mouse hovers (the one being moved first). ImGui's own hover state is that of the mouse
// at the last frame: the motion that brings the mouse onto a window may come in one batch
// with the click on it (a tap on a touch screen, a tool), and ImGui sees both at its next
// frame, so the point of each event decides.
bool gui_window_at(float x, float y) {
    ImGuiWindow* hovered = nullptr;
    ImGui::FindHoveredWindowEx(ImVec2(x, y), false, &hovered, nullptr);
    return hovered != nullptr;
}

// Whether a modal popup was shown in the last frame (or is in this one): it blocks the
// mouse from everything below it, the program's own drawing included. Between frames
// no window is active yet, so the last frame's showing counts.
bool gui_modal_shown() {
    const ImGuiWindow* modal = ImGui::GetTopMostPopupModal();
    return modal && (modal->Active || modal->WasActive);
}

// Whether the GUI is under the mouse event's point.
bool gui_under_pointer(const SDL_Event& e) {
    if (gui_modal_shown()) return true;
    switch (e.type) {
        case SDL_EVENT_MOUSE_MOTION: return gui_window_at(e.motion.x, e.motion.y);
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_MOUSE_BUTTON_UP: return gui_window_at(e.button.x, e.button.y);
        case SDL_EVENT_MOUSE_WHEEL: return gui_window_at(e.wheel.mouse_x, e.wheel.mouse_y);
        default: return false;
    }
}

// What the delivery table gives the GUI alone.
bool gui_skips_polled_event(const SDL_Event& e) {
    if (!gui_process_event(e)) return false;
    Situation s;
    s.gui_has_keyboard = ImGui::IsAnyItemActive() || ImGui::IsAnyItemFocused();
    s.gui_under_pointer = gui_under_pointer(e);
    return readers_of(event_class(e), s) == kGui;
}

void gui_shutdown() {
    if (g_gui.ready || g_gui.restart_pending) g_gui.closed_by_user = window_closing_on_request();
    g_gui.restart_pending = false;
    if (!g_gui.ready) return;
    take_down();
}

bool gui_takes_texture(SDL_Texture* texture) {
    if (!g_gui.ready || std::find(g_gui.drawn.begin(), g_gui.drawn.end(), texture) == g_gui.drawn.end()) return false;
    g_gui.doomed.push_back(texture);
    return true;
}

const WindowClient& gui_window_client() {
    static const WindowClient client = [] {
        WindowClient c;
        c.renderer_created = gui_init;
        c.renderer_destroying = gui_shutdown;
        c.event = gui_skips_polled_event;
        c.before_present = gui_render;
        c.after_present = gui_new_frame;
        c.takes_texture = gui_takes_texture;
        c.teardown = gui_shutdown;
        return c;
    }();
    return client;
}

void gui_note_drawn_texture(SDL_Texture* texture) {
    if (std::find(g_gui.drawn.begin(), g_gui.drawn.end(), texture) == g_gui.drawn.end())
        g_gui.drawn.push_back(texture);
}

GuiSpriteTextureFn gui_set_sprite_texture_source(GuiSpriteTextureFn fn) {
    return std::exchange(g_gui.sprite_texture, fn);
}

SDL_Texture* gui_sprite_texture(int64_t id) { return g_gui.sprite_texture ? g_gui.sprite_texture(id) : nullptr; }

Value gui_run_guarded(VM& vm, Args a, BuiltinBody body) {
    gui_require_init(a.name());
    const GuiMarks marks = gui_marks_take();
    const size_t depth = gui_scope_depth();
    struct ForgetLog {
        ~ForgetLog() { forget_error_log(); }
    } forget_log;
    try {
        return body(vm, a);
    } catch (const GuiAssertion& failure) {
        bool restored = false;
        try {
            restored = gui_marks_restore(marks);
        } catch (const GuiAssertion&) {
            // ImGui failed again on the way back: not restored
        }
        gui_scopes_forget_down_to(depth);
        if (!restored) restart();
        gui_raise(std::string(a.name()) + ": " + failure.what());
    }
}

}  // namespace zvb
