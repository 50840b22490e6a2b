/* Runs a zvBasic program file in a native context made by zvrt_init, as a compiled
 * program's host would: the text goes to EXECUTE in the context's machine. Prints a
 * failure's message on standard error and exits 1; exits 0 otherwise. The golden
 * programs run through it must print what they print under zvb. */
#include <stdio.h>
#include <stdlib.h>

#include "zvrt.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: run_program FILE.zvb\n", stderr);
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    size_t size = 0, cap = 4096;
    char* text = malloc(cap);
    size_t n;
    while (text && (n = fread(text + size, 1, cap - size - 1, f)) > 0) {
        size += n;
        if (size + 1 == cap) text = realloc(text, cap *= 2);
    }
    fclose(f);
    if (!text) return 1;
    text[size] = '\0';

    NativeContext* ctx = zvrt_init();
    uint64_t arg = (uint64_t)(uintptr_t)text;
    int32_t kind = ZVRT_KIND_STRING;
    zvrt_call_typed_void(ctx, "EXECUTE", &arg, &kind, 1);
    fflush(stdout);
    int status = 0;
    if (zvrt_last_error(ctx)) {
        fprintf(stderr, "error: %s\n", zvrt_last_error(ctx));
        status = 1;
    }
    zvrt_shutdown(ctx);
    free(text);
    return status;
}
