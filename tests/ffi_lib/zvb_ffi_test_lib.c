/* A small shared library for the foreign-call tests (libzvbffitest.so). Each export
 * makes one part of a call visible: the order and width of integer words, doubles
 * mixed with integers, text in and out, output buffers, and a side effect. Names in
 * capitals are found without ALIAS (the language upper-cases identifiers). */
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT int64_t ZVB_ANSWER(void) { return 42; }

EXPORT int64_t zvb_echo(int64_t x) { return x; }

/* zvb_digits_N(a1, ..., aN): the arguments as the digits of a decimal number, first
 * argument first, so a word in the wrong place shows. */
EXPORT int64_t zvb_digits_1(int64_t a) { return a; }
EXPORT int64_t zvb_digits_2(int64_t a, int64_t b) { return a * 10 + b; }
EXPORT int64_t zvb_digits_3(int64_t a, int64_t b, int64_t c) { return zvb_digits_2(a, b) * 10 + c; }
EXPORT int64_t zvb_digits_4(int64_t a, int64_t b, int64_t c, int64_t d) { return zvb_digits_3(a, b, c) * 10 + d; }
EXPORT int64_t zvb_digits_5(int64_t a, int64_t b, int64_t c, int64_t d, int64_t e) {
    return zvb_digits_4(a, b, c, d) * 10 + e;
}
EXPORT int64_t zvb_digits_6(int64_t a, int64_t b, int64_t c, int64_t d, int64_t e, int64_t f) {
    return zvb_digits_5(a, b, c, d, e) * 10 + f;
}
EXPORT int64_t zvb_digits_7(int64_t a, int64_t b, int64_t c, int64_t d, int64_t e, int64_t f, int64_t g) {
    return zvb_digits_6(a, b, c, d, e, f) * 10 + g;
}
/* Eight words: two more than the integer argument registers, so the last two travel
 * on the stack. */
EXPORT int64_t zvb_digits_8(int64_t a, int64_t b, int64_t c, int64_t d, int64_t e, int64_t f, int64_t g,
                            int64_t h) {
    return zvb_digits_7(a, b, c, d, e, f, g) * 10 + h;
}

EXPORT double zvb_scale(double x, double factor) { return x * factor; }

/* Integers, doubles and text interleaved: each kind travels in its own registers. */
EXPORT double zvb_mixed(int64_t whole, double fraction, const char* text, double offset) {
    return (double)whole + fraction * (double)strlen(text) + offset;
}

/* -1 for a null pointer (a STRING parameter given no argument). */
EXPORT int64_t zvb_length(const char* text) { return text ? (int64_t)strlen(text) : -1; }

/* 0: "hello"; 1: ""; anything else: a null pointer. */
EXPORT const char* zvb_greeting(int64_t which) {
    if (which == 0) return "hello";
    if (which == 1) return "";
    return 0;
}

/* Writes `count` copies of the byte `fill` at the start of the buffer. */
EXPORT int64_t zvb_fill(char* buffer, int64_t count, int64_t fill) {
    memset(buffer, (int)fill, (size_t)count);
    return count;
}

/* Splits "first last" at its first space into the two buffers; returns the number of
 * parts found. */
EXPORT int64_t zvb_split(const char* full, char* first, char* last) {
    const char* space = strchr(full, ' ');
    if (!space) {
        strcpy(first, full);
        return 1;
    }
    memcpy(first, full, (size_t)(space - full));
    strcpy(last, space + 1);
    return 2;
}

static int64_t counter;

EXPORT void zvb_bump(int64_t by) { counter += by; }

EXPORT int64_t zvb_counter(void) { return counter; }
