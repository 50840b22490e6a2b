// Arrays of compiled code: NativeArray records from the C allocator, the literal,
// index, REVERSE, MAX, MIN, FILTER and JOIN support, and their release.
//
// Odd inputs: a null array reads as the empty array; an index out of range reads 0
// and writes nothing. An array without kind bytes tells a pointer from a number by
// its bit pattern (1 .. 2^47-1 is a pointer).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "prelude.h"

namespace {

// The highest slot value that is taken for a pointer in an array without kind bytes.
constexpr uint64_t kPointerLimit = (uint64_t{1} << 47) - 1;
// Room for one number printed with "%g" by JOIN.
constexpr size_t kJoinNumberBytes = 32;

// Negative sizes become zero, and a zero-length array keeps null slots. calloc zeroes every slot,
// so a new array reads 0.0 everywhere, and kinds starts null. Any allocation failure aborts the
// program.
NativeArray* alloc_array(int64_t n, int32_t flags) {
    if (n < 0) n = 0;
    auto* a = static_cast<NativeArray*>(std::calloc(1, sizeof(NativeArray)));
    if (!a) std::abort();
    if (n > 0) {
        a->slots = static_cast<uint64_t*>(std::calloc(static_cast<size_t>(n), sizeof(uint64_t)));
        if (!a->slots) std::abort();
    }
    a->length = n;
    a->flags = flags;
    return a;
}

// The flag alone is not enough: an array flagged for kinds but holding no kind buffer is
// classified by bit pattern instead.
bool has_kinds(const NativeArray* a) { return (a->flags & ZVRT_ARRAY_KINDS) && a->kinds; }

// MAX and MIN share one walk; `greater` picks the direction.
double extreme(const NativeArray* a, bool greater) {
    // A null or empty array gives 0. In a nested array, each element counts as its own sub-array's
    // extreme, so MAX of {{1,5},{2}} compares 5 with 2 and gives 5. The first element always seeds
    // best, so MIN of {3,-1,7} gives -1 and not the starting 0.
    if (!a || a->length == 0) return 0.0;
    bool nested = (a->flags & ZVRT_ARRAY_POINTERS) != 0;
    double best = 0.0;
    for (int64_t i = 0; i < a->length; ++i) {
        double v = nested ? extreme(bits_array(a->slots[i]), greater) : bits_num(a->slots[i]);
        if (i == 0 || (greater ? v > best : v < best)) best = v;
    }
    return best;
}

}  // namespace

// memcpy copies the raw IEEE bits with no conversion, so any double, NaN included, comes back from
// bits_num unchanged.
uint64_t num_bits(double v) {
    uint64_t s;
    std::memcpy(&s, &v, sizeof s);
    return s;
}
double bits_num(uint64_t slot) {
    double v;
    std::memcpy(&v, &slot, sizeof v);
    return v;
}
uint64_t ptr_bits(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }
NativeArray* bits_array(uint64_t slot) { return reinterpret_cast<NativeArray*>(static_cast<uintptr_t>(slot)); }
char* bits_str(uint64_t slot) { return reinterpret_cast<char*>(static_cast<uintptr_t>(slot)); }

NativeArray* narray_new(int64_t n) { return alloc_array(n, 0); }

// Returns a new array and never grows the given one; the caller still owns and must free the old
// record. Slot values are copied as they are, so nested arrays and strings are shared by both
// arrays. A null array gives a one-slot array with no flags.
NativeArray* narray_append(NativeArray* a, uint64_t value) {
    if (!a) {
        NativeArray* r = alloc_array(1, 0);
        r->slots[0] = value;
        return r;
    }
    NativeArray* r = alloc_array(a->length + 1, a->flags);
    if (a->length > 0) std::memcpy(r->slots, a->slots, static_cast<size_t>(a->length) * sizeof(uint64_t));
    r->slots[a->length] = value;
    if (has_kinds(a)) {
        r->kinds = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(r->length)));
        if (!r->kinds) std::abort();
        if (a->length > 0) std::memcpy(r->kinds, a->kinds, static_cast<size_t>(a->length));
        // The new element's kind as its bit pattern shows it.
        r->kinds[a->length] = static_cast<uint8_t>(narray_elem_kind(r, value));
    }
    return r;
}

int64_t narray_len(const NativeArray* a) { return a ? a->length : 0; }

// Out-of-range reads give 0, which also reads as 0.0 or a null pointer.
uint64_t narray_get(const NativeArray* a, int64_t index) {
    if (!a || index < 0 || index >= a->length) return 0;
    return a->slots[index];
}

uint64_t narray_get_tagged(const NativeArray* a, int64_t index, int32_t* kind) {
    if (!a || index < 0 || index >= a->length) {
        if (kind) *kind = ZVRT_KIND_DOUBLE;
        return 0;
    }
    uint64_t slot = a->slots[index];
    // A kind byte is read as a signed 8-bit value, so negative kind codes survive the widening.
    if (kind) *kind = has_kinds(a) ? static_cast<int32_t>(static_cast<int8_t>(a->kinds[index])) : narray_elem_kind(a, slot);
    return slot;
}

int32_t narray_elem_kind(const NativeArray* a, uint64_t slot) {
    if (!a) return ZVRT_KIND_DOUBLE;
    // Slot 0 never counts as a pointer, and a number like 1.0 has a bit pattern far above the
    // limit, so it stays a double. Only arrays marked for pointers can yield STRING or ARRAY.
    if (slot >= 1 && slot <= kPointerLimit && (a->flags & ZVRT_ARRAY_POINTERS))
        return (a->flags & ZVRT_ARRAY_STRINGS) ? ZVRT_KIND_STRING : ZVRT_KIND_ARRAY;
    return ZVRT_KIND_DOUBLE;
}

// Writes outside 0..length-1 are dropped silently, and the kind bytes are left unchanged.
void narray_set(NativeArray* a, int64_t index, uint64_t value) {
    if (!a || index < 0 || index >= a->length) return;
    a->slots[index] = value;
}

void narray_mark_nested(NativeArray* a) {
    if (a) a->flags |= ZVRT_ARRAY_POINTERS;
}
void narray_mark_strings(NativeArray* a) {
    // Marking strings also marks pointers, which narray_elem_kind needs before it returns STRING.
    if (a) a->flags |= ZVRT_ARRAY_POINTERS | ZVRT_ARRAY_STRINGS;
}

NativeArray* narray_reverse(const NativeArray* a) {
    if (!a) return narray_new(0);
    // The kind flag is cleared, so the result's kinds come from bit patterns. The copy is shallow:
    // nested pointers are shared with the source.
    NativeArray* r = alloc_array(a->length, a->flags & ~ZVRT_ARRAY_KINDS);
    for (int64_t i = 0; i < a->length; ++i) r->slots[i] = a->slots[a->length - 1 - i];
    return r;
}

double narray_max(const NativeArray* a) { return extreme(a, true); }
double narray_min(const NativeArray* a) { return extreme(a, false); }

// The predicate runs twice for each kept element, once to count and once to copy, so it must give
// the same answer both times. The at < kept guard keeps the copy inside the counted size.
NativeArray* narray_filter(double (*predicate)(double), const NativeArray* a) {
    if (!a) return narray_new(0);
    int64_t kept = 0;
    for (int64_t i = 0; i < a->length; ++i)
        if (predicate(bits_num(a->slots[i])) != 0.0) ++kept;
    NativeArray* r = alloc_array(kept, a->flags & ~ZVRT_ARRAY_KINDS);
    int64_t at = 0;
    for (int64_t i = 0; i < a->length && at < kept; ++i)
        if (predicate(bits_num(a->slots[i])) != 0.0) r->slots[at++] = a->slots[i];
    return r;
}

char* narray_join(const NativeArray* a, const char* separator) {
    if (!a || a->length == 0) return cstr_dup("");
    if (!separator) separator = "";
    const bool texts = (a->flags & ZVRT_ARRAY_STRINGS) != 0;
    const size_t sep = std::strlen(separator);
    // One terminator byte, the separators, and either the string lengths or 32 bytes per number.
    // Three numbers joined with ", " reserve 2*2+1+96 = 101 bytes.
    size_t total = sep * static_cast<size_t>(a->length - 1) + 1;
    for (int64_t i = 0; i < a->length; ++i) {
        const char* s = texts ? bits_str(a->slots[i]) : nullptr;
        total += texts ? (s ? std::strlen(s) : 0) : kJoinNumberBytes;
    }
    char* out = static_cast<char*>(std::malloc(total));
    if (!out) std::abort();
    size_t at = 0;
    for (int64_t i = 0; i < a->length; ++i) {
        if (i > 0) {
            std::memcpy(out + at, separator, sep);
            at += sep;
        }
        if (texts) {
            if (const char* s = bits_str(a->slots[i])) {
                size_t n = std::strlen(s);
                std::memcpy(out + at, s, n);
                at += n;
            }
        } else {
            int n = std::snprintf(out + at, kJoinNumberBytes, "%g", bits_num(a->slots[i]));
            // snprintf returns the length it would have written. at moves on by at most 31, so a
            // longer number is cut to fit its reserved room.
            if (n > 0) at += std::min(static_cast<size_t>(n), kJoinNumberBytes - 1);
        }
    }
    out[at] = '\0';
    return out;
}

// Strings are parsed with str_to_num, and INT64 and BOOL slots are read as integers. An array
// element reads 0.
double narray_get_number(const NativeArray* a, int64_t index) {
    int32_t kind = ZVRT_KIND_DOUBLE;
    uint64_t slot = narray_get_tagged(a, index, &kind);
    switch (kind) {
        case ZVRT_KIND_STRING: return str_to_num(bits_str(slot));
        case ZVRT_KIND_HANDLE: return zvrt_val_to_f64(ctx, static_cast<int64_t>(slot));
        case ZVRT_KIND_INT64:
        case ZVRT_KIND_BOOL: return static_cast<double>(static_cast<int64_t>(slot));
        case ZVRT_KIND_ARRAY: return 0.0;
        default: return bits_num(slot);
    }
}

// A string registered as binary keeps its registry entry for good: freeing it would
// let a later allocation at the same address inherit the registered length.
void narray_free(NativeArray* a, bool deep) {
    if (!a) return;
    // Without deep, only the record and its two buffers are freed, and nested arrays and strings
    // stay with their other owners. Zero slots are skipped.
    if (deep) {
        for (int64_t i = 0; i < a->length; ++i) {
            int32_t kind = ZVRT_KIND_DOUBLE;
            uint64_t slot = narray_get_tagged(a, i, &kind);
            if (slot == 0) continue;
            if (kind == ZVRT_KIND_ARRAY) {
                narray_free(bits_array(slot), true);
            } else if (kind == ZVRT_KIND_STRING) {
                char* s = bits_str(slot);
                // A string is freed only when zvrt_strlen reports a negative length.
                if (zvrt_strlen(s) < 0) std::free(s);
            }
        }
    }
    std::free(a->slots);
    std::free(a->kinds);
    std::free(a);
}
