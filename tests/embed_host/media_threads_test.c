/* Media used from several threads, by C hosts linked against the shared runtime as a real
 * host is. Each group of cases is one test (its name is the argument):
 *   sound   eight embedding handles, each made and used on a thread of its own, start,
 *           play, render and stop the synthesizer 30 times at once;
 *   audio   eight native contexts on eight threads start and close the synthesizer and
 *           the sample player at once, sharing SDL's audio subsystem;
 *   window  a machine on a second thread reaches for the window the first thread opened
 *           and is refused, the window unchanged; once it is closed the second thread
 *           opens one of its own.
 *   window_owner_ends
 *           the window goes with the machine whose SCREEN made it (its context shut
 *           down on its thread or on another, the opening thread ending before or after
 *           the next window opens) or with its thread; every thread ends cleanly, and a
 *           thread made next, which may carry the old thread's id, finds no window and
 *           opens one of its own.
 *   window_closed_elsewhere
 *           a thread opens a window and draws, another thread shuts its context down,
 *           and the first thread opens, draws and closes a window again, three times;
 *           the same with a new opening thread each round, resident memory staying
 *           flat over 25 rounds (within ZVB_TEST_GROWTH_MB, default 40; 0 leaves memory
 *           unchecked and runs 6 rounds);
 *           and the context shut down while the opening thread is inside a call (its
 *           host's event dispatcher waiting), after which that call finds no screen
 *           and every thread may open the next window.
 * Prints each failed check and exits non-zero. */
#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "zvb_embed.h"
#include "zvrt.h"

#define THREADS 8

static int failures;
static pthread_mutex_t report_lock = PTHREAD_MUTEX_INITIALIZER;

static void fail(const char* what, const char* detail, int line) {
    pthread_mutex_lock(&report_lock);
    fprintf(stderr, "line %d: %s%s%s\n", line, what, detail ? ": " : "", detail ? detail : "");
    ++failures;
    pthread_mutex_unlock(&report_lock);
}
#define CHECK(cond, detail)                                    \
    do {                                                       \
        if (!(cond)) fail(#cond, (detail), __LINE__);          \
    } while (0)

static pthread_barrier_t start_together;

/* A function ROUNDS() that runs the statements 30 times, each time inside TRY, then the
 * closing statements, prints the first failure's message and returns how many rounds
 * failed. */
static char* rounds_function(const char* round, const char* closing) {
    static const char* const kFormat =
        "FUNCTION ROUNDS()\n"
        "  FAILS = 0\n"
        "  FOR ROUND = 1 TO 30\n"
        "    TRY\n%s"
        "    CATCH\n"
        "      IF FAILS = 0 THEN PRINT ERRMSG$\n"
        "      FAILS = FAILS + 1\n"
        "    ENDTRY\n"
        "  NEXT\n%s"
        "  RETURN FAILS\n"
        "END FUNCTION\n";
    char* text = malloc(strlen(kFormat) + strlen(round) + strlen(closing) + 1);
    if (text) sprintf(text, kFormat, round, closing);
    return text;
}

static void* sound_thread(void* unused) {
    (void)unused;
    char* rounds = rounds_function(
        "      SOUND.INIT\n"
        "      SOUND.PLAY 0, \"A4\"\n"
        "      W = SOUND.RENDER(256)\n"
        "      SOUND.SHUTDOWN\n",
        "");
    EmbedHandle* h = zvb_embed_init();
    CHECK(h != NULL && rounds != NULL, NULL);
    if (h && rounds) {
        char* loaded = zvb_embed_eval(h, rounds);
        CHECK(zvb_embed_last_error(h) == NULL, zvb_embed_last_error(h));
        zvb_embed_free(loaded);
    }
    pthread_barrier_wait(&start_together);
    if (h && rounds) {
        char* run = zvb_embed_eval(h, "PRINT \"failures: \"; ROUNDS()\n");
        CHECK(run != NULL, zvb_embed_last_error(h));
        CHECK(run && strcmp(run, "failures: 0\n") == 0, run);
        zvb_embed_free(run);
    }
    zvb_embed_shutdown(h);
    free(rounds);
    return NULL;
}

/* Runs program text in a native context. */
static void execute(NativeContext* ctx, const char* text) {
    uint64_t arg = (uint64_t)(uintptr_t)text;
    int32_t kind = ZVRT_KIND_STRING;
    zvrt_call_typed_void(ctx, "EXECUTE", &arg, &kind, 1);
    CHECK(zvrt_last_error(ctx) == NULL, zvrt_last_error(ctx));
}

/* The synthesizer and the sample player started and closed in turn. */
static void* audio_thread(void* unused) {
    (void)unused;
    char* rounds = rounds_function(
        "      AUDIO.INIT\n"
        "      SOUND.INIT\n"
        "      X = AUDIO.VOLUME(64)\n"
        "      SOUND.PLAY ROUND MOD 8, 440\n"
        "      W = SOUND.RENDER(64)\n"
        "      IF ROUND MOD 2 = 0 THEN\n"
        "        AUDIO.CLOSE\n"
        "      ELSE\n"
        "        SOUND.SHUTDOWN\n"
        "      END IF\n",
        "  AUDIO.CLOSE\n"
        "  SOUND.SHUTDOWN\n");
    NativeContext* ctx = zvrt_init();
    CHECK(ctx != NULL && rounds != NULL, NULL);
    if (ctx && rounds) execute(ctx, rounds);
    pthread_barrier_wait(&start_together);
    if (ctx && rounds) {
        const double fails = zvrt_call_typed_f64(ctx, "ROUNDS", NULL, NULL, 0);
        CHECK(zvrt_last_error(ctx) == NULL, zvrt_last_error(ctx));
        CHECK(fails == 0, NULL);
    }
    zvrt_shutdown(ctx);
    free(rounds);
    return NULL;
}

static void run_threads(void* (*body)(void*)) {
    pthread_t threads[THREADS];
    pthread_barrier_init(&start_together, NULL, THREADS);
    for (int i = 0; i < THREADS; ++i) CHECK(pthread_create(&threads[i], NULL, body, NULL) == 0, NULL);
    for (int i = 0; i < THREADS; ++i) pthread_join(threads[i], NULL);
    pthread_barrier_destroy(&start_together);
}

static void test_sound(void) { run_threads(sound_thread); }
static void test_audio(void) { run_threads(audio_thread); }

/* ---- The window. */

static char* read_file(const char* path, long* size) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    *size = ftell(f);
    fseek(f, 0, SEEK_SET);
    char* bytes = malloc((size_t)*size + 1);
    if (bytes && fread(bytes, 1, (size_t)*size, f) != (size_t)*size) {
        free(bytes);
        bytes = NULL;
    }
    fclose(f);
    return bytes;
}

/* Whether two files hold the same bytes. */
static int same_file(const char* a, const char* b) {
    long na = 0, nb = 0;
    char* x = read_file(a, &na);
    char* y = read_file(b, &nb);
    int same = x && y && na == nb && memcmp(x, y, (size_t)na) == 0;
    free(x);
    free(y);
    return same;
}

static uint64_t dbl(double d) {
    uint64_t s;
    memcpy(&s, &d, 8);
    return s;
}

/* A call of the second thread, made while the first thread's window is open: each fails
 * with the window's error. */
struct foreign_call {
    const char* name;
    int argc;
    uint64_t args[8];
    int32_t kinds[8];
};

static void* reach_for_window(void* unused) {
    (void)unused;
    const int32_t D = ZVRT_KIND_DOUBLE, S = ZVRT_KIND_STRING;
    const struct foreign_call calls[] = {
        {"RECT", 8, {dbl(0), dbl(0), dbl(64), dbl(48), dbl(255), dbl(0), dbl(0), dbl(1)}, {D, D, D, D, D, D, D, D}},
        {"GUI.BUTTON", 1, {(uint64_t)(uintptr_t)"press"}, {S}},
        {"SPRITE.CREATE", 2, {dbl(8), dbl(8)}, {D, D}},
        {"SCREEN", 2, {dbl(32), dbl(32)}, {D, D}},
        {"SCREENFLIP", 0, {0}, {0}},
        {"GFX.POLLEVENT", 0, {0}, {0}},
        {"GFX.CLOSE", 0, {0}, {0}},
    };
    NativeContext* ctx = zvrt_init();
    for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
        char expected[128];
        snprintf(expected, sizeof expected, "%s: the window belongs to another thread", calls[i].name);
        zvrt_call_typed_void(ctx, calls[i].name, calls[i].args, calls[i].kinds, calls[i].argc);
        const char* error = zvrt_last_error(ctx);
        CHECK(error && strcmp(error, expected) == 0, error ? error : calls[i].name);
    }
    /* CLS and INKEY$ use the console here: no error, and no key of the window's. */
    execute(ctx, "CLS 255, 0, 0\nK$ = INKEY$\nIF K$ <> \"\" THEN THROW \"INKEY$ read \" + K$\n");
    /* Sound is the process's, not the window's: it works from here. */
    execute(ctx, "SOUND.INIT\nSOUND.PLAY 0, \"C4\"\nSOUND.SHUTDOWN\n");
    zvrt_shutdown(ctx);
    return NULL;
}

/* The window is gone: the second thread opens one of its own. */
static void* open_own_window(void* unused) {
    (void)unused;
    NativeContext* ctx = zvrt_init();
    execute(ctx, "SCREEN 32, 24\nRECT 0, 0, 8, 8, 0, 255, 0, TRUE\nSCREENFLIP\n"
                 "IF SCREENWIDTH() <> 32 THEN THROW \"not its window\"\nGFX.CLOSE\n");
    zvrt_shutdown(ctx);
    return NULL;
}

static void run_second_thread(void* (*body)(void*)) {
    pthread_t t;
    CHECK(pthread_create(&t, NULL, body, NULL) == 0, NULL);
    pthread_join(t, NULL);
}

/* A scratch folder as the working directory, for the screenshots and the GUI's
 * "imgui.ini". */
static char scratch[] = "/tmp/zvb_media_threads_XXXXXX";

static void enter_scratch(void) {
    CHECK(mkdtemp(scratch) != NULL, NULL);
    CHECK(chdir(scratch) == 0, scratch);
}

static void leave_scratch(void) {
    remove("imgui.ini");
    CHECK(chdir("/") == 0, NULL);
    CHECK(rmdir(scratch) == 0, scratch);
}

static void test_window(void) {
    enter_scratch();
    NativeContext* ctx = zvrt_init();
    execute(ctx, "SCREEN 64, 48\nCLS 0, 0, 255\nGFX.SAVE_SCREENSHOT \"before.png\"\n");
    run_second_thread(reach_for_window);
    /* Nothing of the window changed: its frame, its size, and it still draws. */
    execute(ctx, "GFX.SAVE_SCREENSHOT \"after.png\"\n"
                 "IF SCREENWIDTH() <> 64 OR SCREENHEIGHT() <> 48 THEN THROW \"size changed\"\n");
    CHECK(same_file("before.png", "after.png"), "the frame changed");
    execute(ctx, "RECT 0, 0, 64, 48, 255, 0, 0, TRUE\nGFX.SAVE_SCREENSHOT \"red.png\"\nGFX.CLOSE\n");
    CHECK(!same_file("before.png", "red.png"), "the screenshots do not show what is drawn");
    run_second_thread(open_own_window);
    zvrt_shutdown(ctx);
    remove("before.png");
    remove("after.png");
    remove("red.png");
    leave_scratch();
}

/* ---- The window's owner ends. */

enum ending {
    SHUT_DOWN,            /* its context shut down on its thread */
    SHUT_DOWN_ELSEWHERE,  /* shut down on the main thread, the opener alive until a new window is open */
    SHUT_DOWN_THEN_ENDS,  /* shut down on the main thread, then the opener ends */
    THREAD_ENDS,          /* the opener ends, its context kept */
};

struct owner {
    enum ending ending;
    NativeContext* left;  /* a context the opening thread leaves to the main thread */
    sem_t opened, checked;
};

static void* open_window(void* data) {
    struct owner* o = data;
    NativeContext* ctx = zvrt_init();
    execute(ctx, "SCREEN 64, 48\nCLS 0, 0, 255\nSCREENFLIP\n");
    if (o->ending == SHUT_DOWN) {
        zvrt_shutdown(ctx);
        return NULL;
    }
    o->left = ctx;
    if (o->ending != THREAD_ENDS) {
        /* Alive while the main thread shuts its context down and the check runs. */
        sem_post(&o->opened);
        sem_wait(&o->checked);
    }
    return NULL;
}

/* No window is left: a drawing call finds no screen, and this thread opens its own. */
static void* find_no_window(void* unused) {
    (void)unused;
    NativeContext* ctx = zvrt_init();
    const uint64_t rect[4] = {dbl(0), dbl(0), dbl(8), dbl(8)};
    const int32_t kinds[4] = {ZVRT_KIND_DOUBLE, ZVRT_KIND_DOUBLE, ZVRT_KIND_DOUBLE, ZVRT_KIND_DOUBLE};
    zvrt_call_typed_void(ctx, "RECT", rect, kinds, 4);
    const char* error = zvrt_last_error(ctx);
    CHECK(error && strcmp(error, "RECT: no screen (call SCREEN first)") == 0, error ? error : "RECT drew");
    execute(ctx, "SCREEN 32, 24\nRECT 0, 0, 8, 8, 0, 255, 0, TRUE\nSCREENFLIP\nGFX.CLOSE\n");
    zvrt_shutdown(ctx);
    return NULL;
}

static void test_window_owner_ends(void) {
    static const struct {
        const char* how;
        enum ending ending;
    } cases[] = {
        {"context shut down on its thread", SHUT_DOWN},
        {"context shut down on another thread", SHUT_DOWN_ELSEWHERE},
        {"context shut down on another thread, then its thread ends", SHUT_DOWN_THEN_ENDS},
        {"thread ends, its context kept", THREAD_ENDS},
    };
    enter_scratch();
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const int before = failures;
        struct owner o = {.ending = cases[i].ending};
        sem_init(&o.opened, 0, 0);
        sem_init(&o.checked, 0, 0);
        pthread_t opener;
        CHECK(pthread_create(&opener, NULL, open_window, &o) == 0, cases[i].how);
        if (o.ending == SHUT_DOWN_ELSEWHERE || o.ending == SHUT_DOWN_THEN_ENDS) {
            sem_wait(&o.opened);
            zvrt_shutdown(o.left);
            o.left = NULL;
            if (o.ending == SHUT_DOWN_ELSEWHERE) run_second_thread(find_no_window);
            sem_post(&o.checked);
            /* The opener ends holding what the GL driver keeps for its thread. */
            pthread_join(opener, NULL);
            if (o.ending == SHUT_DOWN_THEN_ENDS) run_second_thread(find_no_window);
        } else {
            pthread_join(opener, NULL);
            /* Made right after the join, this thread most often takes the opener's id. */
            run_second_thread(find_no_window);
        }
        zvrt_shutdown(o.left);
        sem_destroy(&o.opened);
        sem_destroy(&o.checked);
        if (failures != before) fprintf(stderr, "  in the case: %s\n", cases[i].how);
    }
    leave_scratch();
}

/* ---- The window closed on another thread. */

struct handover {
    NativeContext* opened;  /* the context whose SCREEN made the window */
    sem_t ready, closed;
    int rounds;
    int reopen;  /* the opener opens a window again after each close */
};

static const char kOpenAndDraw[] = "SCREEN 64, 48\nCLS 0, 0, 255\nRECT 0, 0, 8, 8, 255, 0, 0, TRUE\nSCREENFLIP\n";

/* The main thread shuts the opener's context down each time the opener has drawn. */
static void close_each_window(struct handover* h, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        sem_wait(&h->ready);
        zvrt_shutdown(h->opened);
        h->opened = NULL;
        sem_post(&h->closed);
    }
}

/* Opens and draws, leaves the window to be closed elsewhere; then, when asked to, once
 * more with a window it closes itself. */
static void* open_again_and_again(void* data) {
    struct handover* h = data;
    for (int i = 0; i < h->rounds; ++i) {
        NativeContext* ctx = zvrt_init();
        execute(ctx, kOpenAndDraw);
        h->opened = ctx;
        sem_post(&h->ready);
        sem_wait(&h->closed);
        if (!h->reopen) continue;
        NativeContext* again = zvrt_init();
        execute(again, kOpenAndDraw);
        execute(again, "IF SCREENWIDTH() <> 64 THEN THROW \"not its window\"\nGFX.CLOSE\n");
        zvrt_shutdown(again);
    }
    return NULL;
}

static long resident_kb(void) {
    FILE* f = fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    while (f && fgets(line, sizeof line, f))
        if (strncmp(line, "VmRSS:", 6) == 0) kb = atol(line + 6);
    if (f) fclose(f);
    return kb;
}

/* The opener's host dispatcher: while the opener is inside a call with its window's GL
 * context current, the main thread shuts the window's context down. */
static struct handover* g_inside;
static int g_closed_inside;
static void close_while_inside(const char* name, const uint64_t* values, const int32_t* kinds, int32_t count) {
    (void)values;
    (void)kinds;
    (void)count;
    if (strcmp(name, "CLOSE_IT") != 0) return;
    g_closed_inside = 1;
    sem_post(&g_inside->ready);
    sem_wait(&g_inside->closed);
}

static void* draw_while_closed(void* data) {
    struct handover* h = data;
    NativeContext* window = zvrt_init();
    execute(window, "SCREEN 64, 48\n");
    h->opened = window;
    NativeContext* ctx = zvrt_init();
    zvrt_set_event_dispatcher(ctx, close_while_inside);
    execute(ctx, "SUB NOTHING(E)\nEND SUB\nON \"CLOSE_IT\" CALL NOTHING\n"
                 "RECT 0, 0, 8, 8\nSCREENFLIP\nRAISEEVENT \"CLOSE_IT\"\n"
                 "TRY\n  RECT 0, 0, 8, 8\n  AFTER$ = \"drew\"\nCATCH\n  AFTER$ = ERRMSG$\nENDTRY\n");
    CHECK(g_closed_inside, "the dispatcher was not called");
    if (!g_closed_inside) { /* the main thread still waits for the window to close */
        sem_post(&h->ready);
        sem_wait(&h->closed);
    }
    char* after = zvrt_call_typed_str(ctx, "EVAL", (const uint64_t[]){(uint64_t)(uintptr_t) "AFTER$"},
                                      (const int32_t[]){ZVRT_KIND_STRING}, 1);
    CHECK(after && strcmp(after, "RECT: no screen (call SCREEN first)") == 0, after);
    zvrt_free(after);
    execute(ctx, kOpenAndDraw);
    execute(ctx, "GFX.CLOSE\n");
    zvrt_shutdown(ctx);
    return NULL;
}

static void test_window_closed_elsewhere(void) {
    enter_scratch();
    struct handover h = {.rounds = 3, .reopen = 1};
    sem_init(&h.ready, 0, 0);
    sem_init(&h.closed, 0, 0);

    pthread_t opener;
    CHECK(pthread_create(&opener, NULL, open_again_and_again, &h) == 0, NULL);
    close_each_window(&h, h.rounds);
    pthread_join(opener, NULL);

    /* A new opener each round, which ends once its window was closed elsewhere. */
    const char* limit = getenv("ZVB_TEST_GROWTH_MB");
    const long growth_mb = limit ? atol(limit) : 40;
    long settled = 0;
    h.rounds = 1;
    h.reopen = 0;
    /* Without the memory check (the sanitizer trees) a few rounds show the path. */
    const int rounds = growth_mb > 0 ? 25 : 6;
    for (int round = 0; round < rounds; ++round) {
        CHECK(pthread_create(&opener, NULL, open_again_and_again, &h) == 0, NULL);
        close_each_window(&h, 1);
        pthread_join(opener, NULL);
        if (round == 4) settled = resident_kb();
    }
    const long grown_mb = (resident_kb() - settled) / 1024;
    if (growth_mb > 0) CHECK(grown_mb <= growth_mb, "resident memory grew by more than ZVB_TEST_GROWTH_MB");

    /* Closed while its thread is inside a call; then another thread opens one. */
    g_inside = &h;
    CHECK(pthread_create(&opener, NULL, draw_while_closed, &h) == 0, NULL);
    close_each_window(&h, 1);
    pthread_join(opener, NULL);
    run_second_thread(open_own_window);

    sem_destroy(&h.ready);
    sem_destroy(&h.closed);
    leave_scratch();
}

int main(int argc, char** argv) {
    static const struct {
        const char* name;
        void (*run)(void);
    } groups[] = {{"sound", test_sound},
                  {"audio", test_audio},
                  {"window", test_window},
                  {"window_owner_ends", test_window_owner_ends},
                  {"window_closed_elsewhere", test_window_closed_elsewhere}};
    if (argc != 2) {
        fprintf(stderr, "usage: %s GROUP\n", argv[0]);
        return 2;
    }
    for (size_t i = 0; i < sizeof groups / sizeof groups[0]; ++i) {
        if (strcmp(argv[1], groups[i].name) != 0) continue;
        groups[i].run();
        return failures ? 1 : 0;
    }
    fprintf(stderr, "unknown group %s\n", argv[1]);
    return 2;
}
