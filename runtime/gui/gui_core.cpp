// The GUI's life over Dear ImGui: started by SCREEN, stepped by SCREENFLIP, fed with
// the window's events, ended with the window. Also the guard that keeps an ImGui
// assertion from aborting the host.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unordered_set>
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
    // Input events held back for the next frame (see feed_event), each with its text:
    // SDL's text of a text event lasts only until the next poll.
    std::vector<std::pair<SDL_Event, std::string>> held_input;
    SDL_Keymod fed_mods = SDL_KMOD_NONE;  // the modifiers of the last keyboard event ImGui was given
    bool text_input_held = false;  // on ahead of a field that may take the keyboard (see hold_text_input)
    SDL_ThreadID thread = 0;       // that runs the GUI (the window's)
    std::unordered_set<ImGuiID> claimed_ids;  // by the widgets of the open frame
    std::unordered_set<ImGuiID> told_ids;     // claimed twice in a frame, and told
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

// A loss of the window's focus given to ImGui that its next frame takes.
bool imgui_focus_loss_pending() {
    for (const ImGuiInputEvent& e : ImGui::GetCurrentContext()->InputEventsQueue)
        if (e.Type == ImGuiInputEventType_Focus && !e.AppFocused.Focused) return true;
    return false;
}

// The modifiers ImGui tells apart.
SDL_Keymod imgui_mods(SDL_Keymod mods) {
    SDL_Keymod out = SDL_KMOD_NONE;
    for (SDL_Keymod m : {SDL_KMOD_CTRL, SDL_KMOD_SHIFT, SDL_KMOD_ALT, SDL_KMOD_GUI})
        if (mods & m) out |= m;
    return out;
}

// A press of a key other than a modifier given to ImGui that its next frame takes.
bool imgui_key_press_pending() {
    for (const ImGuiInputEvent& e : ImGui::GetCurrentContext()->InputEventsQueue)
        if (e.Type == ImGuiInputEventType_Key && e.Key.Down && !ImGui::IsLRModKey(e.Key.Key) &&
            !(e.Key.Key & ImGuiMod_Mask_))
            return true;
    return false;
}

// Presses of keys other than modifiers, or text, given to ImGui that its next frame takes:
// what a widget reads from the keyboard (a modifier counts only with a key or click).
bool imgui_typing_pending() {
    for (const ImGuiInputEvent& e : ImGui::GetCurrentContext()->InputEventsQueue)
        if (e.Type == ImGuiInputEventType_Text) return true;
    return imgui_key_press_pending();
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

// SDL reads the text of a key when it turns the X event into its own, at a pump, and only
// while text input is on for the window; ImGui's backend turns it on at the end of the
// frame in which a field took the keyboard, a frame or two after the click, Tab or Enter
// that gave it the keyboard, since ImGui takes an event at its next frame. Keys typed in
// between came without their text and never reached the field (typing 150 ms after a
// click into another program's window lost whole words at 100 ms frames). So text input
// goes on as SDL makes such an event (watch_event), before it turns the keys that follow
// in the same pump, and off again at the end of the first frame by which ImGui has taken
// every such event and no field wants the keyboard (release_text_input).
bool may_give_a_field_the_keyboard(const SDL_Event& e) {
    if (e.type == SDL_EVENT_MOUSE_BUTTON_DOWN)
        return e.button.windowID == SDL_GetWindowID(g_gui.window) && gui_window_at(e.button.x, e.button.y);
    if (e.type != SDL_EVENT_KEY_DOWN || e.key.windowID != SDL_GetWindowID(g_gui.window)) return false;
    switch (e.key.key) {
        case SDLK_TAB:
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE: return true;
        default: return false;
    }
}

void hold_text_input() {
    if (!SDL_TextInputActive(g_gui.window)) SDL_StartTextInput(g_gui.window);
    g_gui.text_input_held = true;
}

// Whether ImGui has yet to take a press (of the mouse or a key, waiting in SDL's queue
// for the program's next look at its events, held back here or queued in ImGui), or to
// carry out a request of the program's or the keyboard's to move the focus: any of them
// may still give a field the keyboard.
bool field_keyboard_pending() {
    for (const SDL_EventType type : {SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_EVENT_KEY_DOWN}) {
        const int count = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, type, type);
        std::vector<SDL_Event> waiting(static_cast<size_t>(std::max(0, count)));
        const int n = SDL_PeepEvents(waiting.data(), static_cast<int>(waiting.size()), SDL_PEEKEVENT, type, type);
        for (int i = 0; i < n; ++i)
            if (may_give_a_field_the_keyboard(waiting[static_cast<size_t>(i)])) return true;
    }
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const ImGuiInputEvent& e : g.InputEventsQueue)
        if ((e.Type == ImGuiInputEventType_MouseButton && e.MouseButton.Down) ||
            (e.Type == ImGuiInputEventType_Key && e.Key.Down))
            return true;
    for (const auto& held : g_gui.held_input)
        if (held.first.type == SDL_EVENT_KEY_DOWN || may_give_a_field_the_keyboard(held.first)) return true;
    return g.NavMoveSubmitted || g.NavMoveScoringItems || g.NavMoveForwardToNextFrame || g.NavActivateId != 0 ||
           g.NavNextActivateId != 0;
}

// SDL's watchers see each event as it is made, on the thread that pumps; only the GUI's
// window's own thread pumps its events.
bool SDLCALL watch_event(void*, SDL_Event* e) {
    if (g_gui.ready && SDL_GetCurrentThreadID() == g_gui.thread && may_give_a_field_the_keyboard(*e)) hold_text_input();
    return true;
}

// At the end of a frame, after ImGui told its backend what the frame's fields want. The
// backend turns text input off in the frame a field lets go of the keyboard, though a
// press that may give a field the keyboard is still to be taken (a click on a button,
// then one on the field, in one frame's time): while one is, text input goes on again,
// before the keys typed after it are turned into events.
void release_text_input() {
    if (!g_gui.text_input_held) return;
    if (field_keyboard_pending()) {
        if (!SDL_TextInputActive(g_gui.window)) SDL_StartTextInput(g_gui.window);
        return;
    }
    g_gui.text_input_held = false;
    const ImGuiPlatformImeData& wanted = ImGui::GetCurrentContext()->PlatformImeData;
    if (!wanted.WantVisible && !wanted.WantTextInput) SDL_StopTextInput(g_gui.window);
}

// The window of an event that ImGui takes into its input queue (keys, text, the window's
// focus, the mouse's moves, buttons and wheel), else 0.
SDL_WindowID input_window(const SDL_Event& e) {
    switch (e.type) {
        case SDL_EVENT_KEY_DOWN:
        case SDL_EVENT_KEY_UP: return e.key.windowID;
        case SDL_EVENT_TEXT_INPUT: return e.text.windowID;
        case SDL_EVENT_WINDOW_FOCUS_GAINED:
        case SDL_EVENT_WINDOW_FOCUS_LOST: return e.window.windowID;
        case SDL_EVENT_MOUSE_MOTION: return e.motion.windowID;
        case SDL_EVENT_MOUSE_WHEEL: return e.wheel.windowID;
        // ImGui's backend drops the buttons past the fifth.
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_MOUSE_BUTTON_UP: return e.button.button <= SDL_BUTTON_X2 ? e.button.windowID : 0;
        default: return 0;
    }
}

// ImGui takes the state of its keys and modifiers once a frame, from all that came
// since the last: it splits two changes of one key over two frames, but a key pressed
// and a modifier let go in one frame give it the key without the modifier, and a
// modifier pressed after a key gives it the key with the modifier. Tools and slow
// frames (a loaded machine, a program that works long between frames) bring a chord in
// one frame: Ctrl+V came as V with no Ctrl and pasted nothing; a letter typed just
// before Ctrl was read as a Ctrl chord and lost. So while ImGui holds the press of a key
// it has not taken, a keyboard event that changes the modifiers waits for the next
// frame. ImGui carries a press over to a later frame of its own when the key changed
// already in this one (Backspace let go, then pressed again with Ctrl), so what counts
// is its queue, not what came since the frame began: the second Ctrl+Backspace of a
// burst came as Backspace.
//
// A change of the window's focus is taken in the same pass as the keys and text before
// it, and a loss of focus drops them all before any widget sees them: what was typed
// just before the focus moved on was lost. So a change of focus waits while ImGui holds
// presses of keys other than modifiers, or text, it has not taken yet; it reaches ImGui
// after the frame that took them. A loss of focus lets go of every key in ImGui, so it
// takes the releases still waiting there off ImGui's queue: with the loss SDL lets go of
// every key held, and ImGui, taking the release of Alt (held to switch windows) in a
// frame before the loss (the mouse position its backend adds each frame may come
// between), read Alt pressed and released and moved the keyboard to the menu layer, out
// of the field that had it. The press of a modifier alone never holds a loss back: SDL's
// X11 keyboard, matching its keys to the server's as it handles a change of focus late,
// may let go of Alt and press it again before the loss (the server's Alt moved on
// already), and a loss held behind the second press let ImGui take the first release in
// a frame of its own, with the same toggle. ImGui lets go of the keys only when a frame
// ends with the focus lost, so a gain of focus waits for the frame after a loss (a loss
// and a gain in one frame still toggled the layer).
//
// Whatever is held back, every input event ImGui takes after it waits with it, keeping
// their order: the mouse's too, since ImGui reads the modifiers at a click from the keys
// it took before the click. A click that overtook a press of Ctrl held back (behind the
// digits and Return typed into a slider's entry just before, on a loaded machine) was a
// plain click, and what was typed after it went nowhere. Returns what ImGui's backend
// would: whether the event is the GUI's window's.
bool feed_event(const SDL_Event& e) {
    const bool key = e.type == SDL_EVENT_KEY_DOWN || e.type == SDL_EVENT_KEY_UP;
    const bool text = e.type == SDL_EVENT_TEXT_INPUT;
    const bool focus = e.type == SDL_EVENT_WINDOW_FOCUS_GAINED || e.type == SDL_EVENT_WINDOW_FOCUS_LOST;
    const SDL_WindowID id = input_window(e);
    if (!id) return ImGui_ImplSDL3_ProcessEvent(&e);
    const bool mods_change = key && imgui_mods(e.key.mod) != g_gui.fed_mods;
    if (!g_gui.held_input.empty() || (mods_change && imgui_key_press_pending()) ||
        (focus && (imgui_typing_pending() ||
                   (e.type == SDL_EVENT_WINDOW_FOCUS_GAINED && imgui_focus_loss_pending())))) {
        g_gui.held_input.emplace_back(e, text && e.text.text ? std::string(e.text.text) : std::string());
        return id == SDL_GetWindowID(g_gui.window);
    }
    if (key) g_gui.fed_mods = imgui_mods(e.key.mod);
    if (e.type == SDL_EVENT_WINDOW_FOCUS_LOST) {
        ImVector<ImGuiInputEvent>& queue = ImGui::GetCurrentContext()->InputEventsQueue;
        for (int i = queue.Size - 1; i >= 0; --i)
            if (queue[i].Type == ImGuiInputEventType_Key && !queue[i].Key.Down) queue.erase(queue.Data + i);
    }
    return ImGui_ImplSDL3_ProcessEvent(&e);
}

void open_frame() {
    gui_scopes_forget_down_to(0);
    g_gui.claimed_ids.clear();
    ImGui_ImplSDL3_NewFrame();
    ImGui_ImplSDLRenderer3_NewFrame();
    ImGui::NewFrame();
    // What was held back goes to ImGui now, for the next frame, and may be held again.
    std::vector<std::pair<SDL_Event, std::string>> held;
    held.swap(g_gui.held_input);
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
    SDL_RemoveEventWatch(watch_event, nullptr);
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
    g_gui.held_input.clear();
    g_gui.fed_mods = SDL_KMOD_NONE;
    g_gui.claimed_ids.clear();
    g_gui.told_ids.clear();
    g_gui.text_input_held = false;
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
    g_gui.thread = SDL_GetCurrentThreadID();
    SDL_AddEventWatch(watch_event, nullptr);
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
        release_text_input();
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

void gui_hold_text_input() { hold_text_input(); }

// A program that makes ever new labels alike is told of its first ones only.
constexpr size_t kMostIdsTold = 100;

void gui_claim_id(const Args& a, const std::string& label) {
    const ImGuiID id = ImGui::GetID(label.c_str());
    if (g_gui.claimed_ids.insert(id).second || g_gui.told_ids.size() >= kMostIdsTold || !g_gui.told_ids.insert(id).second)
        return;
    std::fprintf(stderr,
                 "%s: a widget before it in this frame has the id of \"%s\" (the same label in the same window and id "
                 "scope), so ImGui takes both for one, and this one never answers the mouse; give each a label of its "
                 "own (text after ## is not shown) or put it between GUI.PUSH_ID and GUI.POP_ID\n",
                 a.name(), label.c_str());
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
