// Strings and numbers of compiled code: the string operators, STR$, VAL, CHR$, INT
// and the math functions. Strings are NUL-terminated C allocations; a string that
// holds NUL bytes has its length registered with the runtime.
//
// Conversions to integers are defined for every double: NaN gives 0 and values past
// the target's range saturate at its least or greatest value.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "prelude.h"

namespace {

// STR$ prints a whole number as an integer only below this magnitude.
constexpr double kIntegralTextLimit = 1e15;
// 2^63: the first double past the signed 64-bit range.
constexpr double kInt64Bound = 9223372036854775808.0;

char* alloc_text(size_t n) {
    char* s = static_cast<char*>(std::malloc(n + 1));
    if (!s) std::abort();
    return s;
}

char* printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
char* printed(const char* format, ...) {
    char buf[64];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return cstr_dup(buf);
}

// A string's length: the registered one for a binary string, else up to its NUL.
size_t text_length(const char* s) {
    int64_t registered = zvrt_strlen(s);
    return registered >= 0 ? static_cast<size_t>(registered) : std::strlen(s);
}

}  // namespace

char* cstr_dup(const char* s) {
    if (!s) s = "";
    size_t n = std::strlen(s);
    char* r = alloc_text(n);
    std::memcpy(r, s, n + 1);
    return r;
}

char* cstr_concat(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    size_t na = std::strlen(a), nb = std::strlen(b);
    char* r = alloc_text(na + nb);
    std::memcpy(r, a, na);
    std::memcpy(r + na, b, nb + 1);
    return r;
}

int64_t cstr_equal(const char* a, const char* b) {
    if (a == b) return 1;
    if (!a || !b) return 0;
    size_t na = text_length(a), nb = text_length(b);
    return na == nb && std::memcmp(a, b, na) == 0 ? 1 : 0;
}

char* chr_str(int64_t n) {
    char* r = alloc_text(1);
    r[0] = static_cast<char>(static_cast<uint64_t>(n) & 0xFF);
    r[1] = '\0';
    if (r[0] == '\0') zvrt_register_binary(r, 1);
    return r;
}

char* num_to_str(double x) {
    if (!std::isnan(x) && std::fabs(x) < kIntegralTextLimit) {
        auto n = static_cast<long long>(x);  // defined: |x| < 1e15
        if (static_cast<double>(n) == x) return printed("%lld", n);
    }
    return printed("%g", x);
}

char* int_to_str(int64_t n) { return printed("%lld", static_cast<long long>(n)); }

double str_to_num(const char* s) { return s ? std::strtod(s, nullptr) : 0.0; }

int64_t num_to_int64(double x) {
    if (std::isnan(x)) return 0;
    if (x >= kInt64Bound) return INT64_MAX;
    if (x < -kInt64Bound) return INT64_MIN;
    return static_cast<int64_t>(x);
}

int64_t num_to_int32(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483648.0) return INT32_MAX;
    if (x <= -2147483649.0) return INT32_MIN;
    return static_cast<int64_t>(static_cast<int32_t>(x));
}

double math_abs(double x) { return std::fabs(x); }
double math_sin(double x) { return std::sin(x); }
double math_cos(double x) { return std::cos(x); }
double math_sqrt(double x) { return std::sqrt(x); }
