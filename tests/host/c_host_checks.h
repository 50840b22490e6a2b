/* The checks and the group runner of the C test hosts, which are written against the
 * public headers and the shared library only. Each host is one file: its failures are
 * counted in this file's static `failures`, each failed check printed with its line. */
#ifndef ZVB_C_HOST_CHECKS_H
#define ZVB_C_HOST_CHECKS_H

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "zvb_embed.h"

static int failures;

#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                              \
        }                                                                            \
    } while (0)

#define CHECK_STR(actual, expected) check_str((actual), (expected), #actual, __FILE__, __LINE__)

static inline void check_str(const char* actual, const char* expected, const char* what, const char* file, int line) {
    if (actual == expected) return;
    if (!actual || !expected || strcmp(actual, expected) != 0) {
        fprintf(stderr, "%s:%d: %s is \"%s\", expected \"%s\"\n", file, line, what, actual ? actual : "(null)",
                expected ? expected : "(null)");
        ++failures;
    }
}

/* Checks a text the runtime made for the caller (NULL included), then frees it. */
#define CHECK_COPY(copy, expected)                               \
    do {                                                         \
        char* copy_ = (copy);                                    \
        check_str(copy_, (expected), #copy, __FILE__, __LINE__); \
        zvb_embed_free(copy_);                                   \
    } while (0)

/* The display text of the value an embedded expression gives (the id is released); the
 * text lasts until the next call. */
static inline const char* shown(EmbedHandle* h, const char* expr) {
    static char text[512];
    int64_t id = zvb_embed_eval_expr(h, expr);
    snprintf(text, sizeof text, "%s", id ? zvb_embed_value_string(h, id) : "<failed>");
    zvb_embed_value_release(h, id);
    return text;
}

/* The process's resident memory in MB (Linux), 0 when it cannot be read. */
static inline long resident_mb(void) {
    long size = 0, pages = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f) {
        if (fscanf(f, "%ld %ld", &size, &pages) != 2) pages = 0;
        fclose(f);
    }
    return pages * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

/* One group of cases: one test, named by the host's only argument. */
struct test_group {
    const char* name;
    void (*run)(void);
};

/* Runs the group that argv names; 0 when all its checks held, 1 when one failed, 2 for
 * a wrong call. */
static inline int run_group(const struct test_group* groups, size_t count, int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s GROUP\n", argv[0]);
        return 2;
    }
    for (size_t i = 0; i < count; ++i) {
        if (strcmp(argv[1], groups[i].name) != 0) continue;
        groups[i].run();
        if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
        return failures ? 1 : 0;
    }
    fprintf(stderr, "unknown group %s\n", argv[1]);
    return 2;
}

#endif
