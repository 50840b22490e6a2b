// SIGINT and SIGTERM while a window is open (quit_signals.h).
//
// The runtime's handler of the ending signals calls read_close, which notes the quit
// for the next drain and wakes the grace's thread; everything it touches is a lock-free
// atomic or sem_post. The grace's thread is started with the first SDL start, kept for
// the process, and sleeps until woken, with every signal blocked, so no signal of the
// host's is taken for it (an alarm() the host has pending stays as it was). When a
// quit has waited the grace time without the program hearing it or reading one of the
// events before it, that thread ends the process by the signal, as the runtime ends it
// for any ending signal (platform/ending_signals.h).
#include "graphics/quit_signals.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>

#include <semaphore.h>

#include "platform/ending_signals.h"

namespace zvb {

namespace {

// How long a noted quit may wait for the program to hear it, or for it to read one of the
// events before it. A program drawing frames pumps many times a second; one that has not
// read its events for this long is not reading them.
constexpr std::chrono::milliseconds kQuitGrace{2000};
std::atomic<int64_t> g_grace_ms{kQuitGrace.count()};

std::atomic<bool> g_window{false};  // SDL's video runs: its drains read a close
// The quit that waits to be heard: its signal in the low byte, above it a count that
// tells one quit from the next; 0 while none waits.
std::atomic<uint64_t> g_waiting{0};
std::atomic<uint64_t> g_quits_noted{0};
std::atomic<int> g_asked{0};                 // the signal whose close the next drain queues
std::atomic<uint64_t> g_progress{0};         // events read before a waiting quit
std::atomic<uint64_t> g_read_as_escape{0};   // the waiting quit that was read as Escape
std::atomic<uint64_t> g_window_taken{0};     // the waiting quit whose close took the window
std::atomic<int> g_quit_handlers{0};         // QUIT handlers running
std::atomic<bool> g_timing{false};           // the grace's thread runs
sem_t g_wake;                                // wakes it: a quit noted or heard

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<uint64_t>::is_always_lock_free,
              "read and written in signal handlers");

constexpr uint64_t kSignalBits = 0xFF;
int signal_of(uint64_t quit) { return static_cast<int>(quit & kSignalBits); }

void wake_timer() { sem_post(&g_wake); }

void heard() {
    if (g_waiting.exchange(0) != 0) wake_timer();
}

void on_its_way() {
    if (g_waiting.load() == 0) return;
    g_progress.fetch_add(1);
    wake_timer();
}

// The grace's thread: times each quit from the moment it is noted until it is heard.
[[noreturn]] void time_quits() {
    uint64_t timing = 0;  // the quit being timed
    uint64_t progress = 0;
    timespec deadline{};
    for (;;) {
        const uint64_t waiting = g_waiting.load();
        const uint64_t read = g_progress.load();
        if (waiting != timing || read != progress) {
            timing = waiting;
            progress = read;
            const int64_t grace = g_grace_ms.load();
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            const int64_t ns = deadline.tv_nsec + grace % 1000 * 1000000;
            deadline.tv_sec += static_cast<time_t>(grace / 1000 + ns / 1000000000);
            deadline.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        if (timing == 0) {
            sem_wait(&g_wake);
            continue;
        }
        if (sem_clockwait(&g_wake, CLOCK_MONOTONIC, &deadline) != 0 && errno == ETIMEDOUT &&
            g_waiting.load() == timing && g_progress.load() == progress)
            end_process_by_signal(signal_of(timing));
    }
}

// Once per process, at the first SDL start.
void start_timing() {
    if (g_timing || sem_init(&g_wake, 0, 0) != 0) return;
    if (start_thread_without_signals(time_quits))
        g_timing = true;
    else
        sem_destroy(&g_wake);  // no grace: a signal ends the program at once, as without a window
}

// In the signal handler (set_signal_close_reader).
bool read_close(int sig) {
    if (g_quit_handlers.load() > 0) return true;  // the QUIT handler that runs answers it
    if (!g_window.load() || !g_timing.load()) return false;
    uint64_t none = 0;
    const uint64_t noted = ((g_quits_noted.fetch_add(1) + 1) << 8) | static_cast<uint64_t>(sig);
    if (!g_waiting.compare_exchange_strong(none, noted)) return false;  // again before it was heard
    g_asked = sig;
    wake_timer();
    return true;
}

}  // namespace

void quit_signal_read(CloseReading reading) {
    const unsigned hearing = hearing_of(reading);
    if (hearing & kHandlerRuns) g_quit_handlers.fetch_add(1);
    if (hearing & kHandlerDone) g_quit_handlers.fetch_sub(1);
    if (hearing & kHeard) heard();
    if (hearing & kEscaped) {
        if (const uint64_t waiting = g_waiting.load()) g_read_as_escape = waiting;
    }
    if (hearing & kOnItsWay) on_its_way();
    if (hearing & kHeardIfEscaped) {
        uint64_t escaped = g_read_as_escape.exchange(0);
        if (escaped != 0 && g_waiting.compare_exchange_strong(escaped, 0)) wake_timer();
    }
    if (hearing & kWindowTaken) g_window_taken = g_waiting.load();
    if (hearing & kEndsIfTaken) {
        const uint64_t taken = g_window_taken.load();
        if (taken != 0 && taken == g_waiting.load()) end_process_by_signal(signal_of(taken));
    }
}

void quit_signals_before_sdl_start() {
    // Not SDL's handlers, which would take SIGINT and SIGTERM only where nothing else has.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

void quit_signals_after_sdl_start(SDL_InitFlags started) {
    start_timing();
    take_ending_signals();
    set_signal_close_reader(read_close);
    if (started & SDL_INIT_VIDEO) g_window = true;
}

void quit_signals_after_sdl_end(SDL_InitFlags running) {
    if (running & SDL_INIT_VIDEO) return;
    g_window = false;
    // A close asked of the window that went reaches no reader of the next. A quit still
    // waiting was never heard: its grace still ends the process.
    g_asked = 0;
}

void quit_signals_queue_asked() {
    if (g_asked.exchange(0) == 0) return;
    SDL_PumpEvents();  // what the window system holds came before it
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quit);
}

bool quit_signal_waiting() { return g_waiting.load() != 0; }

void quit_signals_set_grace(std::chrono::milliseconds grace) {
    g_grace_ms = grace.count();
    if (g_timing) wake_timer();
}

}  // namespace zvb
