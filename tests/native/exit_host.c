/* A host whose main returns while another thread's machine runs END: that thread opens a
 * screen, the synthesizer and the sample player, draws a few frames and ends its program
 * with END, over and over, while the process exits around it at a moment drawn at random.
 * The exit must be clean (status 0, no sanitizer report) however the two meet: what the
 * runtime keeps for the process is not freed under the teardown that END runs, and the
 * media's teardown comes before the exit handlers the GL driver registers as it first
 * compiles a shader (they ran first and tore the driver down under a frame being drawn:
 * a crash or a hang in about a third of such runs). With an argument, the host's own exit
 * work takes that many milliseconds first (an exit handler of its own). */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "zvrt.h"

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t ended_once = PTHREAD_COND_INITIALIZER;
static int ends = 0;
static long exit_work_ms = 0;

static void* run_and_end(void* unused) {
    (void)unused;
    NativeContext* ctx = zvrt_init();
    const char* program =
        "SCREEN 64, 48\nSOUND.INIT\nAUDIO.INIT\nSOUND.PLAY 0, \"A4\"\n"
        "FOR F = 1 TO 20\n  CLS\n  RECT F, F, 20, 10, TRUE\n  SCREENFLIP\n  SLEEP 0.01\nNEXT\nEND\n";
    for (;;) {
        uint64_t arg = (uint64_t)(uintptr_t)program;
        int32_t kind = ZVRT_KIND_STRING;
        zvrt_call_typed_void(ctx, "EXECUTE", &arg, &kind, 1);
        if (zvrt_last_error(ctx)) {
            fprintf(stderr, "error: %s\n", zvrt_last_error(ctx));
            _Exit(1);
        }
        pthread_mutex_lock(&lock);
        ++ends;
        pthread_cond_signal(&ended_once);
        pthread_mutex_unlock(&lock);
    }
    return NULL;
}

static void host_exit_work(void) {
    const struct timespec pause = {exit_work_ms / 1000, (exit_work_ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

int main(int argc, char** argv) {
    if (argc > 1) exit_work_ms = atol(argv[1]);
    atexit(host_exit_work);
    pthread_t thread;
    if (pthread_create(&thread, NULL, run_and_end, NULL) != 0) return 1;
    pthread_mutex_lock(&lock);
    while (ends < 2) pthread_cond_wait(&ended_once, &lock);
    pthread_mutex_unlock(&lock);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    srand((unsigned)(now.tv_nsec ^ getpid()));
    const long pause_us = rand() % 400000;
    const struct timespec pause = {0, pause_us * 1000L};
    nanosleep(&pause, NULL);
    return 0; /* the thread is never joined: it goes on ending its programs */
}
