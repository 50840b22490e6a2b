/* The boundary of both C interfaces as host programmers meet it: values of every kind
 * crossing each way (integers past 2^53 and at the ends of int64, each NativeKind in
 * each container), null pointers given to every export that names what it does with
 * them, a host that shuts its handle or context down from inside a run, a registered
 * length whose buffer has gone, and a lent text read on another thread than the one
 * that asked for it. Written in C against the two public headers and the shared
 * library only; each group is one test, named by the first argument. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#include <math.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <dirent.h>
#include <sys/resource.h>

#include "c_host_checks.h"
#include "zvb_embed.h"
#include "zvrt.h"

static uint64_t dbl(double d) {
    uint64_t s;
    memcpy(&s, &d, 8);
    return s;
}

static uint64_t ptr(const void* p) { return (uint64_t)(uintptr_t)p; }

/* Runs program text in the context's machine. */
static void run(NativeContext* ctx, const char* text) {
    uint64_t arg = ptr(text);
    int32_t kind = ZVRT_KIND_STRING;
    zvrt_call_typed_void(ctx, "EXECUTE", &arg, &kind, 1);
    if (zvrt_last_error(ctx)) {
        fprintf(stderr, "EXECUTE failed: %s\n", zvrt_last_error(ctx));
        ++failures;
    }
}

/* ---- Values across both interfaces, both ways. */

static const int64_t kIntegers[] = {
    INT64_MIN,        INT64_MIN + 1,           -(INT64_C(1) << 53) - 1, -(INT64_C(1) << 53),
    -1,               0,                       1,                       (INT64_C(1) << 53) - 1,
    INT64_C(1) << 53, (INT64_C(1) << 53) + 1, INT64_MAX - 1,           INT64_MAX,
};
enum { kIntegerCount = sizeof kIntegers / sizeof kIntegers[0] };

/* A host function that hands its integer argument back as a new value. */
static int64_t echo_integer(EmbedHandle* h, int32_t argc, const int64_t* argv, void* user) {
    (void)argc, (void)user;
    return zvb_embed_make_int(h, zvb_embed_value_int(h, argv[0]));
}

/* The id holds the integer n, read as an integer and as text; the id is released. */
static void check_integer(EmbedHandle* h, int64_t id, int64_t n, const char* road) {
    char text[32];
    snprintf(text, sizeof text, "%lld", (long long)n);
    const int64_t got = zvb_embed_value_int(h, id);
    if (zvb_embed_value_tag(h, id) != 2 || got != n || strcmp(zvb_embed_value_string(h, id), text) != 0) {
        fprintf(stderr, "%s: %s came back as %lld (tag %d, text %s)\n", road, text, (long long)got,
                zvb_embed_value_tag(h, id), zvb_embed_value_string(h, id));
        ++failures;
    }
    zvb_embed_value_release(h, id);
}

static void embedded_integers(void) {
    EmbedHandle* h = zvb_embed_init();
    CHECK(zvb_embed_register_native(h, "HOST.ECHO", 1, 1, echo_integer, NULL) == 1);
    char* defined = zvb_embed_eval(h, "FUNCTION ECHO(X)\n  RETURN X\nEND FUNCTION\n");
    CHECK_COPY(defined, "");
    for (int i = 0; i < kIntegerCount; ++i) {
        const int64_t n = kIntegers[i];
        char text[64];
        const int64_t made = zvb_embed_make_int(h, n);
        check_integer(h, zvb_embed_make_int(h, n), n, "make_int");
        CHECK(zvb_embed_set_global_int(h, "V", n) == 1);
        check_integer(h, zvb_embed_get_global(h, "V"), n, "set_global_int, get_global");
        check_integer(h, zvb_embed_eval_expr(h, "V"), n, "eval_expr");
        check_integer(h, zvb_embed_call(h, "ECHO", &made, 1), n, "call");
        check_integer(h, zvb_embed_call(h, "HOST.ECHO", &made, 1), n, "a host function called by the host");
        check_integer(h, zvb_embed_eval_expr(h, "HOST.ECHO(V)"), n, "a host function called by the program");
        const int64_t array = zvb_embed_make_array(h, &made, 1);
        check_integer(h, zvb_embed_array_get(h, array, 0), n, "array element");
        const char* key = "k";
        const int64_t map = zvb_embed_make_map(h, &key, &made, 1);
        check_integer(h, zvb_embed_map_get(h, map, "k"), n, "map entry");
        check_integer(h, zvb_embed_map_value_at(h, map, 0), n, "map entry by place");
        /* The program sees the same number the host made. */
        snprintf(text, sizeof text, "TRUE %lld\n", (long long)n);
        CHECK_COPY(zvb_embed_eval(h, "PRINT HOST.ECHO(V) = V; \" \"; HOST.ECHO(V)"), text);
        zvb_embed_value_release(h, made);
        zvb_embed_value_release(h, array);
        zvb_embed_value_release(h, map);
    }
    /* Floats are read through the double: truncated toward zero. */
    const int64_t fraction = zvb_embed_make_double(h, -2.75);
    CHECK(zvb_embed_value_int(h, fraction) == -2);
    CHECK(zvb_embed_value_int(h, zvb_embed_make_bool(h, 1)) == 1);
    zvb_embed_shutdown(h);
}

/* Doubles and texts that are hard to carry: each comes back bit for bit, byte for byte. */
static void embedded_doubles_and_texts(void) {
    static const double doubles[] = {-0.0, 5e-324, 0.1, 1e308, -1e308};
    static const char* const texts[] = {"", "h\xc3\xa9llo", "\xe6\x97\xa5\xf0\x9f\x98\x80", "\xff\xfe\xc3", "a b\tc"};
    EmbedHandle* h = zvb_embed_init();
    char* defined = zvb_embed_eval(h, "FUNCTION ECHO(X)\n  RETURN X\nEND FUNCTION\n");
    CHECK_COPY(defined, "");
    for (size_t i = 0; i < sizeof doubles / sizeof doubles[0] + 3; ++i) {
        const double d = i < 5 ? doubles[i] : i == 5 ? INFINITY : i == 6 ? -INFINITY : NAN;
        const int64_t made = zvb_embed_make_double(h, d);
        const int64_t back = zvb_embed_call(h, "ECHO", &made, 1);
        const double got = zvb_embed_value_double(h, back);
        CHECK(zvb_embed_value_tag(h, back) == 3);
        CHECK(isnan(d) ? isnan(got) : dbl(got) == dbl(d));
        zvb_embed_value_release(h, made);
        zvb_embed_value_release(h, back);
    }
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
        const int64_t made = zvb_embed_make_string(h, texts[i]);
        const int64_t back = zvb_embed_call(h, "ECHO", &made, 1);
        CHECK_STR(zvb_embed_value_string(h, back), texts[i]);
        CHECK(zvb_embed_set_global_string(h, "T", texts[i]) == 1);
        const int64_t global = zvb_embed_get_global(h, "T");
        CHECK_STR(zvb_embed_value_string(h, global), texts[i]);
        zvb_embed_value_release(h, made);
        zvb_embed_value_release(h, back);
        zvb_embed_value_release(h, global);
    }
    zvb_embed_shutdown(h);
}

/* The event's first slot and kind, as the dispatcher last saw them. */
static uint64_t event_slot;
static int32_t event_kind = -1;
static void record_event(const char* name, const uint64_t* values, const int32_t* kinds, int32_t count) {
    (void)name;
    event_slot = count > 0 ? values[0] : 0;
    event_kind = count > 0 ? kinds[0] : -1;
}

static void native_integers(void) {
    NativeContext* ctx = zvrt_init();
    run(ctx,
        "FUNCTION WRAP(X)\n  RETURN {\"v\": X}\nEND FUNCTION\n"
        "FUNCTION SEE$(X)\n  RETURN FORMAT$(\"{} {}\", TYPEOF(X), X)\nEND FUNCTION\n"
        "FUNCTION FIRST$(A)\n  RETURN SEE$(A[0])\nEND FUNCTION\n"
        "FUNCTION ENTRY$(M)\n  RETURN SEE$(M[\"k\"])\nEND FUNCTION\n"
        "SUB RAISE(X)\n  RAISEEVENT \"E\", X\nEND SUB\n"
        "SUB ON_E(ARGS)\nEND SUB\nON \"E\" CALL ON_E\n");
    zvrt_set_event_dispatcher(ctx, record_event);
    const int32_t k_int = ZVRT_KIND_INT64, k_arr = ZVRT_KIND_ARRAY, k_handle = ZVRT_KIND_HANDLE;
    for (int i = 0; i < kIntegerCount; ++i) {
        const int64_t mark = zvrt_frame_begin(ctx);
        uint64_t slot = (uint64_t)kIntegers[i], out = 0;
        char text[64];
        snprintf(text, sizeof text, "INT64 %lld", (long long)kIntegers[i]);
        /* A typed argument, an element of a NativeArray, an entry of a NativeMap. */
        CHECK_COPY(zvrt_call_typed_str(ctx, "SEE$", &slot, &k_int, 1), text);
        uint8_t byte_kind = ZVRT_KIND_INT64;
        NativeArray array = {&slot, 1, ZVRT_ARRAY_KINDS, 0, &byte_kind};
        uint64_t arg = ptr(&array);
        CHECK_COPY(zvrt_call_typed_str(ctx, "FIRST$", &arg, &k_arr, 1), text);
        char* key = "k";
        NativeMap map = {1, 1, &key, &slot, (int32_t*)&k_int};
        arg = (uint64_t)zvrt_map_to_handle(ctx, &map);
        CHECK_COPY(zvrt_call_typed_str(ctx, "ENTRY$", &arg, &k_handle, 1), text);
        CHECK(zvrt_obj_get_tagged(ctx, (int64_t)arg, "k", &out) == ZVRT_KIND_INT64 && out == slot);
        /* Back to the host: an entry read by kind, and an event's slot. */
        const int64_t wrapped = zvrt_call_typed_obj(ctx, "WRAP", &slot, &k_int, 1);
        CHECK(zvrt_obj_get_tagged(ctx, wrapped, "v", &out) == ZVRT_KIND_INT64 && out == slot);
        event_kind = -1;
        zvrt_call_typed_void(ctx, "RAISE", &slot, &k_int, 1);
        CHECK(event_kind == ZVRT_KIND_INT64 && event_slot == slot);
        zvrt_frame_end(ctx, mark);
    }
    zvrt_shutdown(ctx);
}

/* Every kind the header names, in every container that holds one: a typed argument,
 * an element of a NativeArray (by its kind byte), an entry of a NativeMap, and the two
 * nested in each other. The program shows what arrived. */
static void native_kinds_in_containers(void) {
    NativeContext* ctx = zvrt_init();
    run(ctx,
        "FUNCTION SEE$(X)\n  RETURN FORMAT$(\"{} {}\", TYPEOF(X), X)\nEND FUNCTION\n"
        "FUNCTION FIRST$(A)\n  RETURN SEE$(A[0])\nEND FUNCTION\n"
        "FUNCTION ENTRY$(M)\n  RETURN SEE$(M[\"k\"])\nEND FUNCTION\n"
        "FUNCTION FIRST_OF_ENTRY$(M)\n  RETURN SEE$(M[\"k\"][0])\nEND FUNCTION\n"
        "FUNCTION ENTRY_OF_FIRST$(A)\n  RETURN SEE$(A[0][\"k\"])\nEND FUNCTION\n");
    const int64_t held = zvrt_call_typed_obj(ctx, "UCASE$", (uint64_t[]){ptr("held")}, (int32_t[]){2}, 1);
    uint64_t inner_slot = dbl(1.5);
    NativeArray inner_array = {&inner_slot, 1, 0, 0, NULL};
    char* deep_key = "deep";
    uint64_t deep_slot = 7;
    NativeMap inner_map = {1, 1, &deep_key, &deep_slot, NULL};
    static const struct {
        int32_t kind;
        const char* seen;
    } rows[] = {
        {ZVRT_KIND_INT64, "INT64 -7"},
        {ZVRT_KIND_DOUBLE, "FLOAT64 2.5"},
        {ZVRT_KIND_STRING, "STRING text"},
        {ZVRT_KIND_ARRAY, "ARRAY [1.5]"},
        {ZVRT_KIND_MAP, "OBJECT {\"deep\": 7}"}, /* a handle among typed arguments */
        {ZVRT_KIND_HANDLE, "STRING HELD"},
        {ZVRT_KIND_BOOL, "BOOLEAN TRUE"},
    };
    char* key = "k";
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const int32_t kind = rows[i].kind;
        uint64_t slot = 0;
        switch (kind) {
            case ZVRT_KIND_INT64: slot = (uint64_t)-7; break;
            case ZVRT_KIND_DOUBLE: slot = dbl(2.5); break;
            case ZVRT_KIND_STRING: slot = ptr("text"); break;
            case ZVRT_KIND_ARRAY: slot = ptr(&inner_array); break;
            case ZVRT_KIND_MAP: slot = ptr(&inner_map); break;
            case ZVRT_KIND_HANDLE: slot = (uint64_t)held; break;
            case ZVRT_KIND_BOOL: slot = 1; break;
        }
        const int64_t mark = zvrt_frame_begin(ctx);
        /* Among typed arguments, 4 is a handle, as 6 is. */
        if (kind == ZVRT_KIND_MAP) {
            const int64_t map_handle = zvrt_map_to_handle(ctx, &inner_map);
            uint64_t handle_slot = (uint64_t)map_handle;
            CHECK_COPY(zvrt_call_typed_str(ctx, "SEE$", &handle_slot, &kind, 1), rows[i].seen);
        } else {
            CHECK_COPY(zvrt_call_typed_str(ctx, "SEE$", &slot, &kind, 1), rows[i].seen);
        }
        uint8_t byte_kind = (uint8_t)kind;
        NativeArray array = {&slot, 1, ZVRT_ARRAY_KINDS, 0, &byte_kind};
        NativeMap map = {1, 1, &key, &slot, (int32_t*)&kind};
        uint64_t arg = ptr(&array);
        const int32_t k_arr = ZVRT_KIND_ARRAY, k_handle = ZVRT_KIND_HANDLE;
        CHECK_COPY(zvrt_call_typed_str(ctx, "FIRST$", &arg, &k_arr, 1), rows[i].seen);
        uint64_t map_handle = (uint64_t)zvrt_map_to_handle(ctx, &map);
        CHECK(map_handle != 0);
        CHECK_COPY(zvrt_call_typed_str(ctx, "ENTRY$", &map_handle, &k_handle, 1), rows[i].seen);
        /* The array inside a map, the map inside an array. */
        uint64_t array_slot = ptr(&array), map_slot = ptr(&map);
        const int32_t k_array_entry = ZVRT_KIND_ARRAY;
        NativeMap outer_map = {1, 1, &key, &array_slot, (int32_t*)&k_array_entry};
        uint8_t map_byte = ZVRT_KIND_MAP;
        NativeArray outer_array = {&map_slot, 1, ZVRT_ARRAY_KINDS, 0, &map_byte};
        uint64_t outer = (uint64_t)zvrt_map_to_handle(ctx, &outer_map);
        CHECK_COPY(zvrt_call_typed_str(ctx, "FIRST_OF_ENTRY$", &outer, &k_handle, 1), rows[i].seen);
        arg = ptr(&outer_array);
        CHECK_COPY(zvrt_call_typed_str(ctx, "ENTRY_OF_FIRST$", &arg, &k_arr, 1), rows[i].seen);
        /* The tagged readers of native records give every kind back as it is. */
        uint64_t out = 0;
        CHECK(zvrt_tagged_get(ctx, ptr(&map), ZVRT_KIND_MAP, "k", &out) == kind);
        if (kind == ZVRT_KIND_STRING) {
            CHECK_STR((const char*)(uintptr_t)out, "text");
            zvrt_free((void*)(uintptr_t)out);
        } else {
            CHECK(out == slot);
        }
        CHECK(zvrt_tagged_arr_get(ctx, ptr(&array), ZVRT_KIND_ARRAY, 0, &out) == kind && out == slot);
        CHECK(zvrt_last_error(ctx) == NULL);
        zvrt_frame_end(ctx, mark);
    }

    /* A code that names no kind is refused wherever it stands; nothing is guessed. */
    static const int32_t unknown[] = {5, 7, 99, -1};
    for (size_t i = 0; i < sizeof unknown / sizeof unknown[0]; ++i) {
        const int32_t kind = unknown[i];
        uint64_t slot = dbl(2.5), out = 1;
        char expected[96];
        CHECK_COPY(zvrt_call_typed_str(ctx, "SEE$", &slot, &kind, 1), "");
        snprintf(expected, sizeof expected, "kinds[0] is %d, which is no NativeKind", (int)kind);
        CHECK_STR(zvrt_last_error(ctx), expected);

        uint8_t byte_kind = (uint8_t)kind;
        NativeArray array = {&slot, 1, ZVRT_ARRAY_KINDS, 0, &byte_kind};
        uint64_t arg = ptr(&array);
        const int32_t k_arr = ZVRT_KIND_ARRAY;
        CHECK_COPY(zvrt_call_typed_str(ctx, "FIRST$", &arg, &k_arr, 1), "");
        snprintf(expected, sizeof expected, "NativeArray kinds[0] is %d, which is no NativeKind", (int)(int8_t)kind);
        CHECK_STR(zvrt_last_error(ctx), expected);
        zvrt_clear_last_error(ctx);
        CHECK(zvrt_tagged_arr_get(ctx, arg, ZVRT_KIND_ARRAY, 0, &out) == 0 && out == 0);
        CHECK_STR(zvrt_last_error(ctx), expected);

        NativeMap map = {1, 1, &key, &slot, (int32_t*)&kind};
        CHECK(zvrt_map_to_handle(ctx, &map) == 0);
        snprintf(expected, sizeof expected, "NativeMap kinds[0] is %d, which is no NativeKind", (int)kind);
        CHECK_STR(zvrt_last_error(ctx), expected);
        zvrt_clear_last_error(ctx);
        out = 1;
        CHECK(zvrt_tagged_get(ctx, ptr(&map), ZVRT_KIND_MAP, "k", &out) == 0 && out == 0);
        CHECK_STR(zvrt_last_error(ctx), expected);
    }
    zvrt_shutdown(ctx);
}

static void test_values(void) {
    embedded_integers();
    embedded_doubles_and_texts();
    native_integers();
    native_kinds_in_containers();
}

/* ---- Null pointers: every export answers them as its header says. */

static double never_run(void) { return 0.0; }

static void test_null_pointers(void) {
    /* A null context: neutral results, nothing happens, and the last error says why. */
    NativeContext* none = NULL;
    uint64_t out = 1;
    zvrt_shutdown(none);
    CHECK_STR(zvrt_last_error(none), "null context");
    zvrt_clear_last_error(none);
    CHECK(zvrt_frame_begin(none) == 0);
    zvrt_frame_end(none, 0);
    CHECK(zvrt_promote_handle(none, 3) == 3);
    zvrt_release_value(none, 3);
    NativeArray* record = zvrt_call_typed_arr(none, "PI", NULL, NULL, 0);
    CHECK(record && !record->slots && record->length == 0 && record->flags == 0 && !record->kinds);
    zvrt_free(record);
    CHECK(zvrt_call_typed_f64(none, "PI", NULL, NULL, 0) == 0.0);
    CHECK(zvrt_call_typed_obj(none, "PI", NULL, NULL, 0) == 0);
    CHECK_COPY(zvrt_call_typed_str(none, "PI", NULL, NULL, 0), "");
    zvrt_call_typed_void(none, "PI", NULL, NULL, 0);
    CHECK(zvrt_call_arr(none, "PI", NULL, 0) == NULL);
    CHECK(zvrt_call_f64(none, "PI", NULL, 0) == 0.0);
    CHECK_COPY(zvrt_call_str(none, "PI", NULL, 0), "");
    zvrt_call_void(none, "PI", NULL, 0);
    CHECK(zvrt_val_to_f64(none, 1) == 0.0);
    CHECK_COPY(zvrt_val_to_str(none, 1), "");
    CHECK(zvrt_val_length(none, 1) == 0);
    CHECK(zvrt_val_arr_get(none, 1, 0) == 0);
    CHECK(zvrt_obj_exists(none, 1, "k") == 0);
    CHECK(zvrt_obj_get_f64(none, 1, "k") == 0.0);
    CHECK_COPY(zvrt_obj_get_str(none, 1, "k"), "");
    CHECK(zvrt_obj_get_obj(none, 1, "k") == 0);
    record = zvrt_obj_get_arr(none, 1, "k");
    CHECK(record && !record->slots && record->length == 0);
    zvrt_free(record);
    CHECK(zvrt_obj_get_tagged(none, 1, "k", &out) == 0 && out == 0);
    out = 1;
    CHECK(zvrt_tagged_get(none, 1, ZVRT_KIND_HANDLE, "k", &out) == 0 && out == 0);
    out = 1;
    CHECK(zvrt_tagged_arr_get(none, 1, ZVRT_KIND_HANDLE, 0, &out) == 0 && out == 0);
    CHECK(zvrt_map_to_handle(none, NULL) == 0);
    zvrt_set_event_dispatcher(none, record_event);
    /* The context is not used by an asynchronous call. */
    CHECK(zvrt_async_spawn(none, never_run, NULL, 0, -1) > 0);
    zvrt_register_binary(NULL, 3);
    CHECK(zvrt_strlen(NULL) == 0);
    zvrt_free(NULL);

    /* A live context: a null name fails the call; a null out pointer reads nothing and
     * makes nothing; a null key reads as "", a null map as the empty map, a null
     * NativeArray argument as the empty array and a null text as "". */
    NativeContext* ctx = zvrt_init();
    const int64_t mark = zvrt_frame_begin(ctx);
    CHECK(zvrt_call_typed_f64(ctx, NULL, NULL, NULL, 0) == 0.0);
    CHECK_STR(zvrt_last_error(ctx), "name is NULL");
    zvrt_clear_last_error(ctx);
    CHECK_COPY(zvrt_call_str(ctx, NULL, NULL, 0), "");
    CHECK_STR(zvrt_last_error(ctx), "name is NULL");
    run(ctx, "FUNCTION HOLDER()\n  RETURN {\"\": \"blank\", \"s\": \"text\", \"a\": [1]}\nEND FUNCTION\n");
    const int64_t h = zvrt_call_typed_obj(ctx, "HOLDER", NULL, NULL, 0);
    CHECK(zvrt_obj_get_tagged(ctx, h, "s", NULL) == 0);
    CHECK(zvrt_obj_get_tagged(ctx, h, "a", NULL) == 0);
    CHECK(zvrt_tagged_get(ctx, (uint64_t)h, ZVRT_KIND_HANDLE, "s", NULL) == 0);
    CHECK(zvrt_tagged_arr_get(ctx, (uint64_t)h, ZVRT_KIND_HANDLE, 0, NULL) == 0);
    CHECK_COPY(zvrt_obj_get_str(ctx, h, NULL), "blank");
    CHECK(zvrt_obj_exists(ctx, h, NULL) == 1);
    const int64_t empty = zvrt_map_to_handle(ctx, NULL);
    CHECK(empty > 0 && zvrt_val_length(ctx, empty) == 0);
    CHECK_COPY(zvrt_val_to_str(ctx, empty), "{}");
    run(ctx, "FUNCTION SEE$(X)\n  RETURN FORMAT$(\"{} [{}]\", TYPEOF(X), X)\nEND FUNCTION\n");
    uint64_t null_slot = 0;
    const int32_t k_arr = ZVRT_KIND_ARRAY, k_str = ZVRT_KIND_STRING;
    CHECK_COPY(zvrt_call_typed_str(ctx, "SEE$", &null_slot, &k_arr, 1), "ARRAY [[]]");
    CHECK_COPY(zvrt_call_typed_str(ctx, "SEE$", &null_slot, &k_str, 1), "STRING []");
    /* The text of a dropped handle is "". */
    zvrt_frame_end(ctx, mark);
    CHECK_COPY(zvrt_val_to_str(ctx, h), "");
    CHECK_COPY(zvrt_obj_get_str(ctx, h, "s"), "");
    CHECK(zvrt_last_error(ctx) == NULL);
    zvrt_shutdown(ctx);
}

/* ---- A host that shuts its handle or context down while it runs code. */

static int64_t shut_down_from_inside(EmbedHandle* h, int32_t argc, const int64_t* argv, void* user) {
    (void)argc, (void)argv, (void)user;
    zvb_embed_shutdown(h);
    return zvb_embed_make_int(h, 1); /* the handle is still there */
}

static void shut_down_at_stop(EmbedHandle* h, int32_t line, const char* reason, void* user) {
    (void)line, (void)reason;
    ++*(int*)user;
    zvb_embed_shutdown(h);
    zvb_embed_debug_continue(h);
}

static const char kRefusedEmbed[] =
    "zvb_embed_shutdown: refused while the handle runs code; shut it down after the run returns";
static const char kRefusedNative[] =
    "zvrt_shutdown: refused while the context runs a call; shut it down after the call returns";

static int64_t host_one(EmbedHandle* h, int32_t argc, const int64_t* argv, void* user) {
    (void)argc, (void)argv, (void)user;
    return zvb_embed_make_int(h, 1);
}

/* Shuts down, then calls back into a function that calls a host function: that call is
 * none of the shutdown's business and succeeds. */
static int64_t shut_down_then_call_back(EmbedHandle* h, int32_t argc, const int64_t* argv, void* user) {
    (void)argc, (void)argv, (void)user;
    zvb_embed_shutdown(h);
    const int64_t one = zvb_embed_call(h, "VIA_HOST", NULL, 0);
    CHECK(one != 0 && zvb_embed_value_int(h, one) == 1);
    CHECK(zvb_embed_last_error(h) == NULL);
    zvb_embed_value_release(h, one);
    return zvb_embed_make_int(h, 1);
}

static NativeContext* dispatching;
static void shut_down_in_dispatcher(const char* name, const uint64_t* values, const int32_t* kinds, int32_t count) {
    (void)name, (void)values, (void)kinds, (void)count;
    zvrt_shutdown(dispatching);
    if (strcmp(name, "BYE_AND_CALL") != 0) return;
    CHECK(zvrt_call_typed_f64(dispatching, "ABS", (uint64_t[]){dbl(-2)}, (int32_t[]){ZVRT_KIND_DOUBLE}, 1) == 2.0);
    CHECK(zvrt_last_error(dispatching) == NULL);
}

static void test_shutdown_inside_a_run(void) {
    EmbedHandle* h = zvb_embed_init();
    CHECK(zvb_embed_register_native(h, "HOST.QUIT", 0, 0, shut_down_from_inside, NULL) == 1);
    /* Refused: the run fails at the host function with the reason, and TRY catches it. */
    CHECK(zvb_embed_eval(h, "X = HOST.QUIT()\nPRINT \"never\"") == NULL);
    CHECK_STR(zvb_embed_last_error(h), kRefusedEmbed);
    CHECK(zvb_embed_call(h, "HOST.QUIT", NULL, 0) == 0);
    CHECK_STR(zvb_embed_last_error(h), kRefusedEmbed);
    char* caught = zvb_embed_eval(h, "TRY\n  X = HOST.QUIT()\nCATCH\n  PRINT \"caught\"\nENDTRY\nPRINT \"on\"");
    CHECK_COPY(caught, "caught\non\n");
    /* The call that fails is the one whose host function shut down, not a call made after
     * the shutdown from inside it. */
    CHECK(zvb_embed_register_native(h, "HOST.ONE", 0, 0, host_one, NULL) == 1);
    CHECK(zvb_embed_register_native(h, "HOST.QUIT_AND_CALL", 0, 0, shut_down_then_call_back, NULL) == 1);
    CHECK_COPY(zvb_embed_eval(h, "FUNCTION VIA_HOST()\n  RETURN HOST.ONE()\nEND FUNCTION"), "");
    CHECK(zvb_embed_call(h, "HOST.QUIT_AND_CALL", NULL, 0) == 0);
    CHECK_STR(zvb_embed_last_error(h), kRefusedEmbed);
    /* From a debugger stop, likewise. */
    int stops = 0;
    zvb_embed_debug_set_hook(h, shut_down_at_stop, &stops);
    zvb_embed_debug_set_breakpoint(h, 2);
    CHECK(zvb_embed_eval(h, "Y = 1\nY = 2\nPRINT \"never\"") == NULL);
    CHECK(stops == 1);
    CHECK_STR(zvb_embed_last_error(h), kRefusedEmbed);
    zvb_embed_debug_set_hook(h, NULL, NULL);
    /* The handle lives on (the stop came before line 2 ran); shut down after the run, it
     * goes; a second shutdown of it is refused while another handle lives on. */
    char* after = zvb_embed_eval(h, "PRINT Y");
    CHECK_COPY(after, "1\n");
    EmbedHandle* other = zvb_embed_init();
    zvb_embed_shutdown(h);
    zvb_embed_shutdown(h);
    char* still = zvb_embed_eval(other, "PRINT 3");
    CHECK_COPY(still, "3\n");
    zvb_embed_shutdown(other);

    /* The native calling interface: a dispatcher that shuts its context down. */
    NativeContext* ctx = zvrt_init();
    dispatching = ctx;
    run(ctx, "SUB H(E)\nEND SUB\nON \"BYE\" CALL H\n");
    zvrt_set_event_dispatcher(ctx, shut_down_in_dispatcher);
    uint64_t arg = ptr("RAISEEVENT \"BYE\"\n");
    const int32_t k_str = ZVRT_KIND_STRING;
    zvrt_call_typed_void(ctx, "EXECUTE", &arg, &k_str, 1);
    CHECK_STR(zvrt_last_error(ctx), kRefusedNative);
    CHECK(zvrt_call_typed_f64(ctx, "ABS", (uint64_t[]){dbl(-2)}, (int32_t[]){ZVRT_KIND_DOUBLE}, 1) == 2.0);
    run(ctx, "ON \"BYE_AND_CALL\" CALL H\n");
    arg = ptr("RAISEEVENT \"BYE_AND_CALL\"\n");
    zvrt_call_typed_void(ctx, "EXECUTE", &arg, &k_str, 1);
    CHECK_STR(zvrt_last_error(ctx), kRefusedNative);
    NativeContext* next = zvrt_init();
    zvrt_shutdown(ctx);
    zvrt_shutdown(ctx);
    CHECK(zvrt_call_typed_f64(next, "ABS", (uint64_t[]){dbl(-3)}, (int32_t[]){ZVRT_KIND_DOUBLE}, 1) == 3.0);
    zvrt_shutdown(next);

    /* A second shutdown through either interface leaves alone what the other made at the
     * address since (the allocator here gives the freed address back). */
    EmbedHandle* gone = zvb_embed_init();
    zvb_embed_shutdown(gone);
    NativeContext* at_gone = zvrt_init();
    zvb_embed_shutdown(gone);
    CHECK(zvrt_call_typed_f64(at_gone, "ABS", (uint64_t[]){dbl(-4)}, (int32_t[]){ZVRT_KIND_DOUBLE}, 1) == 4.0);
    zvrt_shutdown(at_gone);
    EmbedHandle* at_ctx = zvb_embed_init();
    zvrt_shutdown(at_gone);
    CHECK_COPY(zvb_embed_eval(at_ctx, "PRINT 5"), "5\n");
    zvb_embed_shutdown(at_ctx);
}

/* ---- A length registered for a buffer is the length of the bytes registered there:
 * a later text at that address is read by its own NUL. */

static void test_stale_binary_length(void) {
    NativeContext* ctx = zvrt_init();
    const int32_t k_str = ZVRT_KIND_STRING;
    char buf[8];
    uint64_t arg = ptr(buf);
    memcpy(buf, "ab\0cd", 6);
    zvrt_register_binary(buf, 5);
    CHECK(zvrt_strlen(buf) == 5);
    CHECK(zvrt_call_typed_f64(ctx, "LEN", &arg, &k_str, 1) == 5.0);
    /* The buffer freed and its address given to a new text, here written in place. */
    memcpy(buf, "xy", 3);
    CHECK(zvrt_call_typed_f64(ctx, "LEN", &arg, &k_str, 1) == 2.0);
    CHECK(zvrt_strlen(buf) == -1);
    /* A new text with a NUL of its own is registered anew. */
    memcpy(buf, "q\0rstu", 7);
    CHECK(zvrt_call_typed_f64(ctx, "LEN", &arg, &k_str, 1) == 1.0);
    zvrt_register_binary(buf, 6);
    CHECK_COPY(zvrt_call_typed_str(ctx, "MID$", (uint64_t[]){arg, 2, 3}, (int32_t[]){2, 0, 0}, 3), "rst");

    /* In the real allocator: a buffer of the host's, registered and released with plain
     * free(), and one the runtime made, released with zvrt_free; the next text the
     * allocator places there (often at that very address) is read by its own NUL. */
    run(ctx, "FUNCTION NULS$()\n  RETURN \"a\" + CHR$(0) + \"bcd\"\nEND FUNCTION\n");
    for (int i = 0; i < 100; ++i) {
        for (int road = 0; road < 2; ++road) {
            if (road == 0) {
                char* own = malloc(6);
                memcpy(own, "ab\0cd", 6);
                zvrt_register_binary(own, 5);
                free(own);
            } else {
                char* made = zvrt_call_typed_str(ctx, "NULS$", NULL, NULL, 0);
                CHECK(zvrt_strlen(made) == 5);
                zvrt_free(made);
            }
            char* next = malloc(6);
            memcpy(next, "xyz", 4);
            arg = ptr(next);
            CHECK(zvrt_call_typed_f64(ctx, "LEN", &arg, &k_str, 1) == 3.0);
            CHECK(zvrt_strlen(next) == -1);
            free(next);
        }
    }
    zvrt_shutdown(ctx);
}

/* A registration records a length, read at the address at the time of each call: the
 * bytes after the first NUL may change in place, and registering costs nothing by the
 * length registered, however many buffers a host registers and frees. */
static void test_binary_length_read_live(void) {
    NativeContext* ctx = zvrt_init();
    const int32_t kinds[3] = {ZVRT_KIND_STRING, ZVRT_KIND_INT64, ZVRT_KIND_INT64};
    char packet[8] = {'\0', 'a', 'b', 'c', 'd', 'e', 'f', '\0'};
    zvrt_register_binary(packet, 7);
    uint64_t args[3] = {ptr(packet), 1, 3};
    CHECK_COPY(zvrt_call_typed_str(ctx, "MID$", args, kinds, 3), "abc");
    memcpy(packet + 1, "xyz", 3);
    CHECK_COPY(zvrt_call_typed_str(ctx, "MID$", args, kinds, 3), "xyz");
    CHECK(zvrt_strlen(packet) == 7);

    /* Sixteen registrations of 16 MB each at addresses whose pages were never written
     * (they read as zero bytes and take no memory until written). */
    enum { kMb = 1024 * 1024, kCount = 16 };
    char* region = malloc(32 * kMb);
    CHECK(region != NULL);
    if (region) {
        region[0] = '\0';
        const long before = resident_mb();
        for (int i = 0; i < kCount; ++i) zvrt_register_binary(region + i * 4096, 16 * kMb);
        const long grown_mb = resident_mb() - before;
        if (grown_mb > 32) {
            fprintf(stderr, "registering %d lengths of 16 MB took %ld MB\n", kCount, grown_mb);
            ++failures;
        }
        CHECK(zvrt_strlen(region + 4096) == 16 * kMb);
        for (int i = 0; i < kCount; ++i) zvrt_register_binary(region + i * 4096, 0);
        CHECK(zvrt_strlen(region + 4096) == -1);
        free(region);
    }
    zvrt_shutdown(ctx);
}

/* ---- The text zvb_embed_value_string lends for a value that is no string lives with
 * its id, not with the thread that asked for it. */

struct lend {
    EmbedHandle* h;
    int64_t id;
    const char* text;
};

static void* lend_on_thread(void* p) {
    struct lend* l = p;
    l->text = zvb_embed_value_string(l->h, l->id);
    return NULL;
}

static void test_lent_text(void) {
    EmbedHandle* h = zvb_embed_init();
    struct lend lends[4];
    for (int i = 0; i < 4; ++i) {
        lends[i] = (struct lend){h, i % 2 ? zvb_embed_make_int(h, 1000 + i) : zvb_embed_make_double(h, i + 0.5), NULL};
        pthread_t t;
        CHECK(pthread_create(&t, NULL, lend_on_thread, &lends[i]) == 0);
        CHECK(pthread_join(t, NULL) == 0);
    }
    /* Each thread has ended; the texts stay, and reading one again changes none. */
    CHECK_STR(lends[0].text, "0.5");
    CHECK_STR(lends[1].text, "1001");
    CHECK(zvb_embed_value_string(h, lends[1].id) == lends[1].text);
    CHECK_STR(lends[2].text, "2.5");
    CHECK_STR(lends[3].text, "1003");
    /* An array changed in place gets a new text; until then the old one stands. */
    const int64_t list = zvb_embed_eval_expr(h, "[1, 2]");
    const char* before = zvb_embed_value_string(h, list);
    const int64_t three = zvb_embed_make_int(h, 3);
    const int64_t pair[2] = {list, three};
    zvb_embed_value_release(h, zvb_embed_call(h, "PUSH", pair, 2));
    CHECK_STR(before, "[1, 2]");
    CHECK_STR(zvb_embed_value_string(h, list), "[1, 2, 3]");
    zvb_embed_shutdown(h);
}

/* ---- Hosts that run program after program in one process. */

/* The descriptors the process has open. */
static int open_descriptors(void) {
    int count = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    for (struct dirent* e; (e = readdir(d)) != NULL;)
        if (e->d_name[0] != '.') ++count;
    closedir(d);
    return count - 1; /* the listing's own */
}

/* Writes the file; 0 (a failed check) when it cannot. */
static int write_text(const char* path, const char* text) {
    FILE* f = fopen(path, "w");
    CHECK(f != NULL);
    if (!f) return 0;
    fputs(text, f);
    fclose(f);
    return 1;
}

/* A program that leaves behind all it can: a line file, a followed file stream, a
 * channel open with a value in it and one closed with one, an output capture and a
 * task nobody collects; then it fails. */
static const char* const kLeavingProgram =
    "ASYNC FUNCTION DONE(N)\n  RETURN [N, \"result\"]\nEND FUNCTION\n"
    "H = FILE.OPEN_LINES(\"lines.txt\")\n"
    "S = CHAN.OPEN(1)\nFILE.STREAM_TAIL \"lines.txt\", S\n"
    "C = CHAN.OPEN(2)\nCHAN.SEND C, [1, 2]\n"
    "D = CHAN.OPEN(1)\nCHAN.SEND D, \"x\"\nCHAN.CLOSE D\n"
    "T = DONE(7)\n"
    "OUTPUT.CAPTURE_BEGIN\n"
    "X = 1 / 0\n";

/* The program's channel ids, as "[S, C, D]". */
static void channels_of(EmbedHandle* h, char* ids, size_t size) {
    int64_t id = zvb_embed_eval_expr(h, "[S, C, D]");
    snprintf(ids, size, "%s", id ? zvb_embed_value_string(h, id) : "");
    zvb_embed_value_release(h, id);
}

/* A handle's and a context's programs open files, streams, channels, captures and
 * tasks and fail, 300 times each under a limit of 64 descriptors: where their shutdown
 * left the files open, the thirtieth would find none left ("cannot open"). The
 * channels of the handle shut down last answer as closed and empty. */
static void test_programs_leave_nothing(void) {
    struct rlimit saved, low;
    CHECK(getrlimit(RLIMIT_NOFILE, &saved) == 0);
    low = saved;
    low.rlim_cur = 64;
    CHECK(setrlimit(RLIMIT_NOFILE, &low) == 0);
    if (!write_text("lines.txt", "one\ntwo\n")) return;
    const int before = open_descriptors();
    char previous[128] = "";
    for (int round = 0; round < 300 && failures == 0; ++round) {
        EmbedHandle* h = zvb_embed_init();
        CHECK(zvb_embed_eval(h, kLeavingProgram) == NULL);
        CHECK(strstr(zvb_embed_last_error(h) ? zvb_embed_last_error(h) : "", "Division by zero") != NULL);
        if (previous[0]) {
            char question[300];
            snprintf(question, sizeof question,
                     "SELECT(LAMBDA I -> [CHAN.IS_CLOSED(I), CHAN.LEN(I), CHAN.CAP(I)], %s)", previous);
            CHECK_STR(shown(h, question), "[[TRUE, 0, 0], [TRUE, 0, 0], [TRUE, 0, 0]]");
        }
        channels_of(h, previous, sizeof previous);
        zvb_embed_shutdown(h);

        NativeContext* ctx = zvrt_init();
        uint64_t arg = ptr(kLeavingProgram);
        int32_t kind = ZVRT_KIND_STRING;
        zvrt_call_typed_void(ctx, "EXECUTE", &arg, &kind, 1);
        CHECK(zvrt_last_error(ctx) != NULL);
        zvrt_shutdown(ctx);
    }
    CHECK(open_descriptors() == before);
    remove("lines.txt");
    CHECK(setrlimit(RLIMIT_NOFILE, &saved) == 0);
}

/* A task that its handle's shutdown wakes (its channel G closes) and that then opens a
 * line file and a channel holding a value, and writes the channel's id to a file. */
static const char* const kOutlivingTask =
    "ASYNC FUNCTION LATE(G)\n"
    "  X = CHAN.RECV(G)\n"
    "  H = FILE.OPEN_LINES(\"outliving.txt\")\n"
    "  CH = CHAN.OPEN(2)\n  CHAN.SEND CH, [1, 2]\n"
    "  TXTWRITER \"late.txt\", STR$(CH)\n"
    "  RETURN H\n"
    "END FUNCTION\n"
    "G = CHAN.OPEN(1)\nT = LATE(G)\n";

/* The text of a file, or "" while it is missing. */
static void file_text(const char* path, char* text, size_t size) {
    text[0] = 0;
    FILE* f = fopen(path, "r");
    if (!f) return;
    size_t n = fread(text, 1, size - 1, f);
    text[n] = 0;
    fclose(f);
}

/* What a handle's tasks open after its shutdown, while they still run, is given back
 * when the last of them ends: its descriptors come back and its channels answer as
 * closed and empty. */
static void test_tasks_outliving_their_handle(void) {
    if (!write_text("outliving.txt", "one\n")) return;
    const int before = open_descriptors();
    for (int round = 0; round < 20 && failures == 0; ++round) {
        remove("late.txt");
        EmbedHandle* h = zvb_embed_init();
        zvb_embed_free(zvb_embed_eval(h, kOutlivingTask));
        CHECK(zvb_embed_last_error(h) == NULL);
        zvb_embed_shutdown(h);
        /* The task ends once it has written the id; its file goes as it ends. */
        char id[64] = "";
        int waited = 0;
        for (; waited < 20000 && (!id[0] || open_descriptors() != before); waited += 5) {
            nanosleep(&(struct timespec){0, 5000000}, NULL);
            file_text("late.txt", id, sizeof id);
        }
        CHECK(id[0] != 0);
        CHECK(open_descriptors() == before);
        char question[128];
        snprintf(question, sizeof question, "[CHAN.IS_CLOSED(%s), CHAN.LEN(%s)]", id, id);
        EmbedHandle* next = zvb_embed_init();
        CHECK_STR(shown(next, question), "[TRUE, 0]");
        zvb_embed_shutdown(next);
    }
    remove("late.txt");
    remove("outliving.txt");
}

int main(int argc, char** argv) {
    static const struct test_group groups[] = {
        {"values", test_values},
        {"null_pointers", test_null_pointers},
        {"shutdown_inside_a_run", test_shutdown_inside_a_run},
        {"stale_binary_length", test_stale_binary_length},
        {"binary_length_read_live", test_binary_length_read_live},
        {"lent_text", test_lent_text},
        {"programs_leave_nothing", test_programs_leave_nothing},
        {"tasks_outliving_their_handle", test_tasks_outliving_their_handle},
    };
    return run_group(groups, sizeof groups / sizeof groups[0], argc, argv);
}
