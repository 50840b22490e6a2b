/* A native host with signal handling of its own, around a window (SCREEN through
 * zvrt.h), for signal_host_test.sh:
 *   signal_host chain   installs, after SCREEN, a SIGTERM handler that counts and calls
 *                       the handler it replaced; sends itself 3 SIGTERMs, each heard as
 *                       "QUIT" by GFX.POLLEVENT; prints the count
 *   signal_host alarm   sets alarm(3) (SIGALRM left at its default action: a time limit),
 *                       hears a SIGTERM as "QUIT", then waits for ever: the alarm must
 *                       still end it
 *   signal_host grace   prints a line (standard output is a file: not flushed yet), sends
 *                       itself a SIGTERM and never reads its events: the grace ends it
 *   signal_host ended   sends itself a SIGTERM, reads it only as Escape from INKEY$ (which
 *                       is no hearing) and ends its machine, then goes on past the grace:
 *                       the end answered the quit, and nothing ends the host for it
 *   signal_host closed  the same, but closes the window with GFX.CLOSE and keeps its
 *                       machine: closing the window after reading the close as Escape
 *                       answered the quit too
 *   signal_host fork    forks a worker that never touches the window and sends it SIGTERM
 *                       (then, should it live on, another after 2.5 s): the worker, which has
 *                       no window, is ended by the first at once; prints how it ended
 * Exits 1 when SCREEN fails or a quit is not heard within 10 s. */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "zvrt.h"

static volatile sig_atomic_t seen = 0;
static struct sigaction replaced;

static void counting_handler(int sig) {
    ++seen;
    if (replaced.sa_flags & SA_SIGINFO)
        replaced.sa_sigaction(sig, NULL, NULL);
    else if (replaced.sa_handler != SIG_DFL && replaced.sa_handler != SIG_IGN)
        replaced.sa_handler(sig);
}

static uint64_t ptr(const void* p) { return (uint64_t)(uintptr_t)p; }

static int open_screen(NativeContext* ctx) {
    double w = 160, h = 100;
    uint64_t args[3];
    memcpy(&args[0], &w, 8);
    memcpy(&args[1], &h, 8);
    args[2] = ptr("signal host");
    int32_t kinds[3] = {ZVRT_KIND_DOUBLE, ZVRT_KIND_DOUBLE, ZVRT_KIND_STRING};
    zvrt_call_typed_void(ctx, "SCREEN", args, kinds, 3);
    if (zvrt_last_error(ctx)) {
        fprintf(stderr, "SCREEN: %s\n", zvrt_last_error(ctx));
        return 0;
    }
    return 1;
}

/* Polls until the window's events give "QUIT"; 0 when none comes within 10 s. */
static int hear_quit(NativeContext* ctx) {
    for (int i = 0; i < 2000; ++i) {
        char* e = zvrt_call_typed_str(ctx, "GFX.POLLEVENT", NULL, NULL, 0);
        const int quit = e && strcmp(e, "QUIT") == 0;
        zvrt_free(e);
        if (quit) return 1;
        const struct timespec pause = {0, 5000000};
        nanosleep(&pause, NULL);
    }
    fprintf(stderr, "no QUIT\n");
    return 0;
}

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    NativeContext* ctx = zvrt_init();
    if (!ctx || !open_screen(ctx)) return 1;
    if (strcmp(mode, "chain") == 0) {
        struct sigaction mine;
        memset(&mine, 0, sizeof mine);
        mine.sa_handler = counting_handler;
        sigemptyset(&mine.sa_mask);
        sigaction(SIGTERM, &mine, &replaced);
        for (int i = 0; i < 3; ++i) {
            kill(getpid(), SIGTERM);
            if (!hear_quit(ctx)) return 1;
        }
        printf("the host's handler saw %d of 3\n", (int)seen);
        zvrt_shutdown(ctx);
        return 0;
    }
    if (strcmp(mode, "alarm") == 0) {
        alarm(3);
        kill(getpid(), SIGTERM);
        if (!hear_quit(ctx)) return 1;
        printf("heard\n");
        fflush(stdout);
        for (;;) pause();
    }
    if (strcmp(mode, "ended") == 0 || strcmp(mode, "closed") == 0) {
        kill(getpid(), SIGTERM);
        int escape = 0;
        for (int i = 0; i < 2000 && !escape; ++i) {
            char* k = zvrt_call_typed_str(ctx, "INKEY$", NULL, NULL, 0);
            escape = k && strcmp(k, "\x1b") == 0;
            zvrt_free(k);
            const struct timespec pause = {0, 5000000};
            nanosleep(&pause, NULL);
        }
        if (strcmp(mode, "ended") == 0)
            zvrt_shutdown(ctx);
        else
            zvrt_call_typed_void(ctx, "GFX.CLOSE", NULL, NULL, 0);
        if (!escape) return 1;
        const struct timespec past_grace = {3, 0};
        nanosleep(&past_grace, NULL);
        printf("went on\n");
        return 0;
    }
    if (strcmp(mode, "fork") == 0) {
        fflush(stdout);
        const pid_t worker = fork();
        if (worker < 0) return 1;
        if (worker == 0)
            for (;;) pause();
        int status = 0;
        for (int sent = 0; sent < 2; ++sent) {
            kill(worker, SIGTERM);
            for (int i = 0; i < 500; ++i) {  /* 2.5 s */
                if (waitpid(worker, &status, WNOHANG) == worker) {
                    printf("the worker ended by signal %d after %d SIGTERM\n",
                           WIFSIGNALED(status) ? WTERMSIG(status) : 0, sent + 1);
                    zvrt_shutdown(ctx);
                    return 0;
                }
                const struct timespec pause = {0, 5000000};
                nanosleep(&pause, NULL);
            }
        }
        kill(worker, SIGKILL);
        waitpid(worker, &status, 0);
        printf("the worker lived on after 2 SIGTERM\n");
        zvrt_shutdown(ctx);
        return 0;
    }
    if (strcmp(mode, "grace") == 0) {
        printf("printed before the signal\n");
        kill(getpid(), SIGTERM);
        for (;;) pause();
    }
    return 2;
}
