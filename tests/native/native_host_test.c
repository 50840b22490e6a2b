/* A native host written in plain C against the installed interface only (zvrt.h and
 * libzvbrt.so): calls by name with every kind, arrays of arrays, strings with NUL
 * bytes, maps and handles across frames, the last error, records nested too deeply,
 * values that cannot be handed out, counts that no array backs, the event
 * dispatcher, asynchronous native calls, and a window, whose first call loads the
 * media module and which draws text with the default font beside the executable.
 * Prints each failed check and exits non-zero. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../host/c_host_checks.h"
#include "zvrt.h"

_Static_assert(sizeof(NativeArray) == 32, "NativeArray as the runtime reads it");
_Static_assert(sizeof(NativeMap) == 40, "NativeMap as the runtime reads it");

static uint64_t dbl(double d) {
    uint64_t s;
    memcpy(&s, &d, 8);
    return s;
}

static double as_dbl(uint64_t s) {
    double d;
    memcpy(&d, &s, 8);
    return d;
}

static uint64_t ptr(const void* p) { return (uint64_t)(uintptr_t)p; }

/* Releases a runtime-made NativeArray piece by piece. */
static void free_array(NativeArray* a) {
    if (!a) return;
    for (int64_t i = 0; i < a->length; ++i) {
        int kind = ZVRT_KIND_DOUBLE;
        if ((a->flags & ZVRT_ARRAY_KINDS) && a->kinds)
            kind = a->kinds[i];
        else if (a->flags & ZVRT_ARRAY_POINTERS)
            kind = (a->flags & ZVRT_ARRAY_STRINGS) ? ZVRT_KIND_STRING : ZVRT_KIND_ARRAY;
        if (kind == ZVRT_KIND_STRING) zvrt_free((void*)(uintptr_t)a->slots[i]);
        if (kind == ZVRT_KIND_ARRAY) free_array((NativeArray*)(uintptr_t)a->slots[i]);
    }
    zvrt_free(a->slots);
    zvrt_free(a->kinds);
    zvrt_free(a);
}

/* Runs program text in the context's machine. */
static void run(NativeContext* ctx, const char* text) {
    uint64_t arg = ptr(text);
    int32_t kind = ZVRT_KIND_STRING;
    zvrt_call_typed_void(ctx, "EXECUTE", &arg, &kind, 1);
    CHECK(zvrt_last_error(ctx) == NULL);
}

/* The type name of one argument of the given kind, as the program sees it. */
static int kind_arrives_as(NativeContext* ctx, uint64_t slot, int32_t kind, const char* type) {
    char* got = zvrt_call_typed_str(ctx, "KIND", &slot, &kind, 1);
    int same = strcmp(got, type) == 0;
    if (!same) fprintf(stderr, "kind %d arrived as %s, expected %s\n", kind, got, type);
    zvrt_free(got);
    return same;
}

static void every_kind(NativeContext* ctx) {
    run(ctx, "FUNCTION KIND(X)\nRETURN TYPEOF(X)\nEND FUNCTION\n");
    double nums[] = {1, 2, 3};
    uint64_t slots[] = {dbl(nums[0]), dbl(nums[1]), dbl(nums[2])};
    NativeArray arr = {slots, 3, 0, 0, NULL};
    int64_t h = zvrt_call_typed_obj(ctx, "KIND", slots, (int32_t[]){ZVRT_KIND_DOUBLE}, 1);

    CHECK(kind_arrives_as(ctx, (uint64_t)-5, ZVRT_KIND_INT64, "INT64"));
    CHECK(kind_arrives_as(ctx, dbl(1.5), ZVRT_KIND_DOUBLE, "FLOAT64"));
    CHECK(kind_arrives_as(ctx, ptr("text"), ZVRT_KIND_STRING, "STRING"));
    CHECK(kind_arrives_as(ctx, ptr(&arr), ZVRT_KIND_ARRAY, "ARRAY"));
    CHECK(kind_arrives_as(ctx, (uint64_t)h, ZVRT_KIND_HANDLE, "STRING"));
    CHECK(kind_arrives_as(ctx, (uint64_t)h, 4, "STRING"));
    CHECK(kind_arrives_as(ctx, 1, ZVRT_KIND_BOOL, "BOOLEAN"));
    CHECK(kind_arrives_as(ctx, 424242, ZVRT_KIND_HANDLE, "NONE"));

    /* Values, not only types, arrive intact. */
    int32_t k_int = ZVRT_KIND_INT64, k_dbl = ZVRT_KIND_DOUBLE, k_arr = ZVRT_KIND_ARRAY;
    uint64_t minus5 = (uint64_t)-5, sixteen = dbl(16.0), parr = ptr(&arr);
    CHECK(zvrt_call_typed_f64(ctx, "ABS", &minus5, &k_int, 1) == 5.0);
    CHECK(zvrt_call_typed_f64(ctx, "SQR", &sixteen, &k_dbl, 1) == 4.0);
    CHECK(zvrt_call_typed_f64(ctx, "SUM", &parr, &k_arr, 1) == 6.0);
    /* Untyped calls read every slot as a double. */
    CHECK(zvrt_call_f64(ctx, "SQR", &sixteen, 1) == 4.0);
}

static void arrays_of_arrays(NativeContext* ctx) {
    run(ctx,
        "FUNCTION PICK(M)\nRETURN M[0][1] * 10 + M[1][0]\nEND FUNCTION\n"
        "FUNCTION MIXED()\nRETURN [1, \"x\", [2, 3]]\nEND FUNCTION\n"
        "FUNCTION ECHO(M)\nRETURN M\nEND FUNCTION\n");
    uint64_t row0[] = {dbl(1), dbl(2)}, row1[] = {dbl(3)};
    NativeArray r0 = {row0, 2, 0, 0, NULL}, r1 = {row1, 1, 0, 0, NULL};
    uint64_t rows[] = {ptr(&r0), ptr(&r1)};
    NativeArray m = {rows, 2, ZVRT_ARRAY_POINTERS, 0, NULL};
    uint64_t pm = ptr(&m);
    int32_t k_arr = ZVRT_KIND_ARRAY;
    CHECK(zvrt_call_typed_f64(ctx, "PICK", &pm, &k_arr, 1) == 23.0);

    NativeArray* back = zvrt_call_typed_arr(ctx, "ECHO", &pm, &k_arr, 1);
    CHECK(back->length == 2 && back->flags == ZVRT_ARRAY_POINTERS && back->kinds == NULL);
    NativeArray* b1 = (NativeArray*)(uintptr_t)back->slots[1];
    CHECK(b1->length == 1 && as_dbl(b1->slots[0]) == 3.0);
    free_array(back);

    NativeArray* mixed = zvrt_call_typed_arr(ctx, "MIXED", NULL, NULL, 0);
    CHECK(mixed->length == 3);
    CHECK(mixed->flags == (ZVRT_ARRAY_POINTERS | ZVRT_ARRAY_STRINGS | ZVRT_ARRAY_KINDS));
    CHECK(mixed->kinds[0] == ZVRT_KIND_DOUBLE && mixed->kinds[1] == ZVRT_KIND_STRING &&
          mixed->kinds[2] == ZVRT_KIND_ARRAY);
    CHECK(strcmp((const char*)(uintptr_t)mixed->slots[1], "x") == 0);
    uint64_t out = 0;
    CHECK(zvrt_tagged_arr_get(ctx, ptr(mixed), ZVRT_KIND_ARRAY, 2, &out) == ZVRT_KIND_ARRAY);
    CHECK(((NativeArray*)(uintptr_t)out)->length == 2);
    free_array(mixed);
}

static void strings_with_nul(NativeContext* ctx) {
    run(ctx, "FUNCTION NULS$()\nRETURN \"a\" + CHR$(0) + \"b\"\nEND FUNCTION\n");
    char* s = zvrt_call_typed_str(ctx, "NULS$", NULL, NULL, 0);
    CHECK(zvrt_strlen(s) == 3 && memcmp(s, "a\0b", 4) == 0);
    /* Handed back, it keeps its length. */
    uint64_t arg = ptr(s);
    int32_t k_str = ZVRT_KIND_STRING;
    CHECK(zvrt_call_typed_f64(ctx, "LEN", &arg, &k_str, 1) == 3.0);
    zvrt_free(s);

    char buf[] = {'a', 0, 'b', 'c', 'd', 0};
    arg = ptr(buf);
    CHECK(zvrt_call_typed_f64(ctx, "LEN", &arg, &k_str, 1) == 1.0);
    zvrt_register_binary(buf, 5);
    CHECK(zvrt_strlen(buf) == 5);
    CHECK(zvrt_call_typed_f64(ctx, "LEN", &arg, &k_str, 1) == 5.0);
    zvrt_register_binary(buf, 0); /* forgets it again */
    CHECK(zvrt_strlen(buf) == -1);
}

static void maps_and_handles(NativeContext* ctx) {
    int64_t mark = zvrt_frame_begin(ctx);
    char* inner_keys[] = {"deep"};
    uint64_t inner_values[] = {7};
    NativeMap inner = {1, 1, inner_keys, inner_values, NULL};
    char* keys[] = {"n", "f", "s", "b", "m"};
    uint64_t values[] = {(uint64_t)-3, dbl(2.5), ptr("hi"), 1, ptr(&inner)};
    int32_t kinds[] = {ZVRT_KIND_INT64, ZVRT_KIND_DOUBLE, ZVRT_KIND_STRING, ZVRT_KIND_BOOL, ZVRT_KIND_MAP};
    NativeMap map = {5, 5, keys, values, kinds};
    int64_t h = zvrt_map_to_handle(ctx, &map);
    CHECK(h >= mark && zvrt_val_length(ctx, h) == 5);

    uint64_t out = 0;
    CHECK(zvrt_obj_get_tagged(ctx, h, "n", &out) == ZVRT_KIND_INT64 && (int64_t)out == -3);
    CHECK(zvrt_obj_get_tagged(ctx, h, "f", &out) == ZVRT_KIND_DOUBLE && as_dbl(out) == 2.5);
    CHECK(zvrt_obj_get_tagged(ctx, h, "b", &out) == ZVRT_KIND_BOOL && out == 1);
    CHECK(zvrt_obj_get_tagged(ctx, h, "s", &out) == ZVRT_KIND_STRING && strcmp((char*)(uintptr_t)out, "hi") == 0);
    zvrt_free((void*)(uintptr_t)out);
    CHECK(zvrt_obj_get_tagged(ctx, h, "m", &out) == ZVRT_KIND_HANDLE);
    CHECK(zvrt_obj_get_f64(ctx, (int64_t)out, "deep") == 7.0);
    CHECK(zvrt_obj_get_tagged(ctx, h, "absent", &out) == 0 && out == 0);
    CHECK(zvrt_tagged_get(ctx, ptr(&map), ZVRT_KIND_MAP, "b", &out) == ZVRT_KIND_BOOL && out == 1);

    /* The map goes back into the program and comes back changed. */
    run(ctx, "FUNCTION BUMP(M)\nM[\"n\"] = M[\"n\"] + 10\nRETURN M\nEND FUNCTION\n");
    uint64_t arg = (uint64_t)h;
    int32_t k_h = ZVRT_KIND_HANDLE;
    int64_t bumped = zvrt_call_typed_obj(ctx, "BUMP", &arg, &k_h, 1);
    CHECK(zvrt_obj_get_f64(ctx, bumped, "n") == 7.0);
    char* text = zvrt_obj_get_str(ctx, bumped, "s");
    CHECK(strcmp(text, "hi") == 0);
    zvrt_free(text);

    /* A promoted handle outlives its frame; the frame's own handles do not. */
    int64_t kept = zvrt_promote_handle(ctx, h);
    CHECK(kept < 0);
    zvrt_frame_end(ctx, mark);
    CHECK(zvrt_val_length(ctx, h) == 0 && zvrt_obj_exists(ctx, h, "n") == 0);
    CHECK(zvrt_obj_exists(ctx, kept, "n") == 1);
    CHECK(zvrt_frame_begin(ctx) > bumped);
    zvrt_release_value(ctx, kept);
    CHECK(zvrt_obj_exists(ctx, kept, "n") == 0);
}

static void last_error(NativeContext* ctx) {
    CHECK(zvrt_call_typed_f64(ctx, "NO_SUCH_FUNCTION", NULL, NULL, 0) == 0.0);
    CHECK(zvrt_last_error(ctx) && strcmp(zvrt_last_error(ctx), "Undefined function: NO_SUCH_FUNCTION") == 0);
    NativeArray* none = zvrt_call_typed_arr(ctx, "len", NULL, NULL, 0);
    CHECK(none->slots == NULL && none->length == 0 && none->flags == 0);
    zvrt_free(none);
    CHECK(strcmp(zvrt_last_error(ctx), "Undefined function: len") == 0);
    zvrt_call_typed_void(ctx, "AI.LOAD", NULL, NULL, 0);
    CHECK(strcmp(zvrt_last_error(ctx), "AI requires ONNX build (build.bat ONNX)") == 0);
    CHECK(zvrt_call_typed_f64(ctx, "PI", NULL, NULL, 0) > 3.14);
    CHECK(zvrt_last_error(ctx) == NULL);
    zvrt_call_typed_void(ctx, "NO_SUCH_FUNCTION", NULL, NULL, 0);
    zvrt_clear_last_error(ctx);
    CHECK(zvrt_last_error(ctx) == NULL);
}

/* Records nested past the engine's limit, or that contain themselves, make the call
 * fail with the engine's nesting error instead of exhausting the stack; so do program
 * values too deep to become records. */
static const char kNesting[] = "value nested too deeply or contains itself";

static int last_error_is(NativeContext* ctx, const char* text) {
    const char* got = zvrt_last_error(ctx);
    if (got && strcmp(got, text) == 0) return 1;
    fprintf(stderr, "last error: %s, expected: %s\n", got ? got : "(none)", text);
    return 0;
}

enum { kDeep = 1000000 };

static void deep_records(NativeContext* ctx) {
    int32_t k_arr = ZVRT_KIND_ARRAY;
    /* An array nested kDeep levels: each level's one slot points to the next. */
    NativeArray* levels = calloc(kDeep, sizeof *levels);
    uint64_t* links = calloc(kDeep, sizeof *links);
    CHECK(levels && links);
    for (int i = 0; i < kDeep; ++i) {
        levels[i].slots = &links[i];
        levels[i].length = i + 1 < kDeep ? 1 : 0;
        levels[i].flags = ZVRT_ARRAY_POINTERS;
        if (i + 1 < kDeep) links[i] = ptr(&levels[i + 1]);
    }
    uint64_t arg = ptr(levels);
    CHECK(zvrt_call_typed_f64(ctx, "LEN", &arg, &k_arr, 1) == 0.0);
    CHECK(last_error_is(ctx, kNesting));

    /* An array whose one element is itself, marked by a kind byte. */
    uint8_t array_kind = ZVRT_KIND_ARRAY;
    uint64_t self_slot = 0;
    NativeArray self = {&self_slot, 1, ZVRT_ARRAY_POINTERS | ZVRT_ARRAY_KINDS, 0, &array_kind};
    self_slot = ptr(&self);
    arg = ptr(&self);
    CHECK(zvrt_call_typed_obj(ctx, "LEN", &arg, &k_arr, 1) == 0);
    CHECK(last_error_is(ctx, kNesting));
    CHECK(zvrt_call_typed_f64(ctx, "PI", NULL, NULL, 0) > 3.14 && zvrt_last_error(ctx) == NULL);

    /* A map nested kDeep levels, and one that holds itself. */
    NativeMap* maps = calloc(kDeep, sizeof *maps);
    uint64_t* map_links = calloc(kDeep, sizeof *map_links);
    char* key[] = {"next"};
    int32_t map_kind[] = {ZVRT_KIND_MAP};
    CHECK(maps && map_links);
    for (int i = 0; i < kDeep; ++i) {
        maps[i] = (NativeMap){i + 1 < kDeep ? 1 : 0, 1, key, &map_links[i], map_kind};
        if (i + 1 < kDeep) map_links[i] = ptr(&maps[i + 1]);
    }
    int64_t mark = zvrt_frame_begin(ctx);
    CHECK(zvrt_map_to_handle(ctx, maps) == 0);
    CHECK(last_error_is(ctx, kNesting));
    uint64_t me_slot = 0;
    NativeMap me = {1, 1, key, &me_slot, map_kind};
    me_slot = ptr(&me);
    CHECK(zvrt_map_to_handle(ctx, &me) == 0);
    CHECK(last_error_is(ctx, kNesting));
    /* A readable map succeeds and empties the last error. */
    CHECK(zvrt_map_to_handle(ctx, &maps[kDeep - 1]) > 0 && zvrt_last_error(ctx) == NULL);
    zvrt_frame_end(ctx, mark);

    /* A program value nested past the limit cannot become a record. */
    run(ctx, "FUNCTION DEEP()\nA = []\nFOR I = 1 TO 20000\nA = [A]\nNEXT I\nRETURN A\nEND FUNCTION\n");
    NativeArray* none = zvrt_call_typed_arr(ctx, "DEEP", NULL, NULL, 0);
    CHECK(none->length == 0 && none->slots == NULL);
    CHECK(last_error_is(ctx, kNesting));
    zvrt_free(none);
    free(levels);
    free(links);
    free(maps);
    free(map_links);
}

/* A value that cannot be handed out (an array that contains itself, one nested past
 * the limit) reads as the neutral result, never null, with the reason as the last
 * error; what can be read still reads, and a missing entry leaves the last error. */
static void unreadable_values(NativeContext* ctx) {
    run(ctx, "SELF = [1]\nPUSH SELF, SELF\n"
             "FUNCTION HOLDER()\nD = []\nFOR I = 1 TO 20000\nD = [D]\nNEXT I\n"
             "RETURN {\"self\": SELF, \"deep\": D, \"n\": 2}\nEND FUNCTION\n");
    int64_t mark = zvrt_frame_begin(ctx);
    int64_t h = zvrt_call_typed_obj(ctx, "HOLDER", NULL, NULL, 0);
    CHECK(h > 0);
    static const char* const arrays[] = {"self", "deep"};
    for (int i = 0; i < 2; ++i) {
        zvrt_clear_last_error(ctx);
        NativeArray* record = zvrt_obj_get_arr(ctx, h, arrays[i]);
        CHECK(record && !record->slots && record->length == 0 && record->flags == 0 && !record->kinds);
        CHECK(last_error_is(ctx, kNesting));
        zvrt_free(record);
    }
    uint64_t out = 0;
    CHECK(zvrt_obj_get_tagged(ctx, h, "deep", &out) == ZVRT_KIND_HANDLE);
    char* texts[2];
    zvrt_clear_last_error(ctx);
    texts[0] = zvrt_obj_get_str(ctx, h, "deep");
    CHECK(last_error_is(ctx, kNesting));
    zvrt_clear_last_error(ctx);
    texts[1] = zvrt_val_to_str(ctx, (int64_t)out);
    CHECK(last_error_is(ctx, kNesting));
    for (int i = 0; i < 2; ++i) {
        CHECK(texts[i] && strcmp(texts[i], "") == 0);
        zvrt_free(texts[i]);
    }
    zvrt_clear_last_error(ctx);
    CHECK(zvrt_obj_get_f64(ctx, h, "n") == 2.0);
    NativeArray* missing = zvrt_obj_get_arr(ctx, h, "absent");
    CHECK(missing && missing->length == 0);
    zvrt_free(missing);
    CHECK(zvrt_last_error(ctx) == NULL);
    zvrt_frame_end(ctx, mark);
    run(ctx, "X = POP(SELF)\n"); /* cycles are never collected: this one is undone */
}

static double add2(double a, double b);

/* Every pointer-and-count pair is checked before anything is made from it. */
static void counts_checked(NativeContext* ctx) {
    uint64_t slot = dbl(1.0);
    int32_t k_arr = ZVRT_KIND_ARRAY;
    CHECK(zvrt_call_typed_f64(ctx, "LEN", NULL, NULL, 3) == 0.0);
    CHECK(last_error_is(ctx, "args is NULL but argc is 3"));
    CHECK(zvrt_call_typed_f64(ctx, "LEN", &slot, NULL, 1) == 0.0);
    CHECK(last_error_is(ctx, "kinds is NULL but argc is 1"));
    CHECK(zvrt_call_f64(ctx, "SQR", NULL, INT32_MAX) == 0.0);
    CHECK(last_error_is(ctx, "args is NULL but argc is 2147483647"));
    static const struct {
        NativeArray array;
        const char* error;
    } records[] = {
        {{NULL, 4, 0, 0, NULL}, "NativeArray slots is NULL but NativeArray length is 4"},
        {{NULL, -2, 0, 0, NULL}, "NativeArray length is negative (-2)"},
        {{NULL, INT64_MAX, 0, 0, NULL}, "NativeArray length is 9223372036854775807, more than 2147483647"},
    };
    for (size_t i = 0; i < sizeof records / sizeof records[0]; ++i) {
        NativeArray array = records[i].array;
        if (array.length == INT64_MAX) array.slots = &slot; /* slots there, but not that many */
        uint64_t arg = ptr(&array);
        CHECK(zvrt_call_typed_f64(ctx, "LEN", &arg, &k_arr, 1) == 0.0);
        CHECK(last_error_is(ctx, records[i].error));
        zvrt_clear_last_error(ctx);
        if (array.length > 0 && !array.slots) {
            CHECK(zvrt_tagged_arr_get(ctx, arg, ZVRT_KIND_ARRAY, 1, &slot) == 0 && slot == 0);
            CHECK(last_error_is(ctx, records[i].error));
            slot = dbl(1.0);
        }
    }
    char* keys[] = {"a", "b"};
    NativeMap no_values = {2, 2, keys, NULL, NULL}, no_keys = {2, 2, NULL, &slot, NULL};
    CHECK(zvrt_map_to_handle(ctx, &no_values) == 0);
    CHECK(last_error_is(ctx, "NativeMap values is NULL but NativeMap count is 2"));
    CHECK(zvrt_map_to_handle(ctx, &no_keys) == 0);
    CHECK(last_error_is(ctx, "NativeMap keys is NULL but NativeMap count is 2"));
    zvrt_clear_last_error(ctx);
    CHECK(zvrt_tagged_get(ctx, ptr(&no_keys), ZVRT_KIND_MAP, "a", &slot) == 0 && slot == 0);
    CHECK(last_error_is(ctx, "NativeMap keys is NULL but NativeMap count is 2"));
    /* An asynchronous call's task ends at once with the reason. */
    uint64_t id = (uint64_t)zvrt_async_spawn(ctx, (NativeAsyncFunction)(void (*)(void))add2, NULL, 2,
                                             ZVRT_KIND_DOUBLE);
    int32_t k_int = ZVRT_KIND_INT64;
    char* got = zvrt_call_typed_str(ctx, "AWAIT", &id, &k_int, 1);
    CHECK(strcmp(got, "ERROR: args is NULL but argc is 2") == 0);
    zvrt_free(got);
}

static char event_name[32];
static int32_t event_count = -1;
static int32_t event_kinds[4];
static int64_t event_int;
static char event_text[32];

static void dispatcher(const char* name, const uint64_t* values, const int32_t* kinds, int32_t count) {
    snprintf(event_name, sizeof event_name, "%s", name);
    event_count = count;
    for (int32_t i = 0; i < count && i < 4; ++i) event_kinds[i] = kinds[i];
    if (count >= 2) {
        event_int = (int64_t)values[0];
        snprintf(event_text, sizeof event_text, "%s", (const char*)(uintptr_t)values[1]);
    }
}

/* Raises B while it handles A (installing itself again first, when asked); records the
 * order, ">" marking where A's handling ends, and how deep the dispatcher was ever
 * entered. */
static NativeContext* raising_ctx;
static int raising_depth, raising_deepest, raising_reinstalls;
static char raised_order[16];

static void raising_dispatcher(const char* name, const uint64_t* values, const int32_t* kinds, int32_t count) {
    (void)values, (void)kinds, (void)count;
    if (++raising_depth > raising_deepest) raising_deepest = raising_depth;
    strncat(raised_order, name, sizeof raised_order - strlen(raised_order) - 1);
    if (strcmp(name, "A") == 0) {
        if (raising_reinstalls) zvrt_set_event_dispatcher(raising_ctx, raising_dispatcher);
        run(raising_ctx, "RAISEEVENT \"B\"\n");
        strncat(raised_order, ">", sizeof raised_order - strlen(raised_order) - 1);
    }
    --raising_depth;
}

static void events(NativeContext* ctx) {
    run(ctx, "SUB ON_PING(A)\nPRINT \"program handler ran\"\nEND SUB\nON \"PING\" CALL ON_PING\n");
    zvrt_set_event_dispatcher(ctx, dispatcher);
    run(ctx, "RAISEEVENT \"PING\", 7, \"y\"\n");
    CHECK(strcmp(event_name, "PING") == 0 && event_count == 2);
    CHECK(event_kinds[0] == ZVRT_KIND_INT64 && event_kinds[1] == ZVRT_KIND_STRING);
    CHECK(event_int == 7 && strcmp(event_text, "y") == 0);
    /* A name without a handler never reaches the dispatcher. */
    event_count = -1;
    run(ctx, "RAISEEVENT \"UNHANDLED\", 1\n");
    CHECK(event_count == -1);

    /* An event the dispatcher raises itself comes after the one it is handling. */
    run(ctx, "ON \"A\" CALL ON_PING\nON \"B\" CALL ON_PING\n");
    raising_ctx = ctx;
    zvrt_set_event_dispatcher(ctx, raising_dispatcher);
    run(ctx, "RAISEEVENT \"A\"\nRAISEEVENT \"A\"\n");
    CHECK(strcmp(raised_order, "A>BA>B") == 0 && raising_deepest == 1);
    raising_reinstalls = 1;
    raised_order[0] = '\0';
    run(ctx, "RAISEEVENT \"A\"\nRAISEEVENT \"A\"\n");
    CHECK(strcmp(raised_order, "A>BA>B") == 0 && raising_deepest == 1);

    /* A null dispatcher drops the events: the program's handler does not run either. */
    run(ctx, "POKES = 0\nSUB ON_POKE(A)\nPOKES = POKES + 1\nEND SUB\nON \"POKE\" CALL ON_POKE\n"
             "FUNCTION POKED()\nRETURN POKES\nEND FUNCTION\n");
    zvrt_set_event_dispatcher(ctx, NULL);
    run(ctx, "RAISEEVENT \"POKE\"\n");
    CHECK(zvrt_call_typed_f64(ctx, "POKED", NULL, NULL, 0) == 0.0);
}

static double add2(double a, double b) { return a + b; }

static double greeting(void) {
    static const char text[] = "done";
    uint64_t bits = ptr(text);
    return as_dbl(bits);
}

static void async_calls(NativeContext* ctx) {
    uint64_t args[9] = {dbl(2.0), dbl(3.5)};
    int64_t sum = zvrt_async_spawn(ctx, (NativeAsyncFunction)(void (*)(void))add2, args, 2, ZVRT_KIND_DOUBLE);
    int64_t text = zvrt_async_spawn(ctx, (NativeAsyncFunction)greeting, NULL, 0, ZVRT_KIND_STRING);
    int64_t too_many = zvrt_async_spawn(ctx, (NativeAsyncFunction)(void (*)(void))add2, args, 9, ZVRT_KIND_DOUBLE);
    int64_t no_function = zvrt_async_spawn(ctx, NULL, NULL, 0, ZVRT_KIND_DOUBLE);
    CHECK(sum > 0 && text == sum + 1 && too_many == text + 1 && no_function == too_many + 1);
    int32_t k_int = ZVRT_KIND_INT64;
    uint64_t id = (uint64_t)sum;
    CHECK(zvrt_call_typed_f64(ctx, "AWAIT", &id, &k_int, 1) == 5.5);
    id = (uint64_t)text;
    char* got = zvrt_call_typed_str(ctx, "THREAD.GETRESULT", &id, &k_int, 1);
    CHECK(strcmp(got, "done") == 0);
    zvrt_free(got);
    id = (uint64_t)too_many;
    got = zvrt_call_typed_str(ctx, "AWAIT", &id, &k_int, 1);
    CHECK(strcmp(got, "ERROR: ASYNC FUNC native dispatch supports up to 8 args") == 0);
    zvrt_free(got);
    /* Refused like a bad count: no thread calls through a null pointer. */
    id = (uint64_t)no_function;
    got = zvrt_call_typed_str(ctx, "AWAIT", &id, &k_int, 1);
    CHECK(strcmp(got, "ERROR: fn is NULL") == 0);
    zvrt_free(got);
}

/* Whether the media module is in the process. */
static int module_mapped(void) {
    void* handle = dlopen("libzvbmedia.so", RTLD_LAZY | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != NULL;
}

/* The media module is loaded by the first media call, not at start; through it the
 * host opens a window and reads its size back. */
static void window(NativeContext* ctx) {
    CHECK(!module_mapped());
    uint64_t size[2] = {64, 48};
    int32_t kinds[2] = {ZVRT_KIND_INT64, ZVRT_KIND_INT64};
    zvrt_call_typed_void(ctx, "SCREEN", size, kinds, 2);
    CHECK(zvrt_last_error(ctx) == NULL);
    CHECK(module_mapped());
    CHECK(zvrt_call_typed_f64(ctx, "SCREENWIDTH", NULL, NULL, 0) == 64);
    CHECK(zvrt_call_typed_f64(ctx, "SCREENHEIGHT", NULL, NULL, 0) == 48);
    /* TEXT finds the default font beside the executable. */
    uint64_t text[3] = {2, 2, ptr("hi")};
    int32_t text_kinds[3] = {ZVRT_KIND_INT64, ZVRT_KIND_INT64, ZVRT_KIND_STRING};
    zvrt_call_typed_void(ctx, "TEXT", text, text_kinds, 3);
    CHECK(zvrt_last_error(ctx) == NULL);
    zvrt_call_typed_void(ctx, "GFX.CLOSE", NULL, NULL, 0);
    CHECK(zvrt_last_error(ctx) == NULL);
}

int main(void) {
    NativeContext* ctx = zvrt_init();
    CHECK(ctx != NULL);
    CHECK(zvrt_last_error(ctx) == NULL);
    CHECK(zvrt_frame_begin(ctx) == 1);
    every_kind(ctx);
    arrays_of_arrays(ctx);
    strings_with_nul(ctx);
    maps_and_handles(ctx);
    last_error(ctx);
    deep_records(ctx);
    unreadable_values(ctx);
    counts_checked(ctx);
    events(ctx);
    async_calls(ctx);
    window(ctx);
    zvrt_shutdown(ctx);
    zvrt_shutdown(NULL);
    if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
