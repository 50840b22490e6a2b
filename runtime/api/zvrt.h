/* zvrt.h: the native calling interface of the zvBasic runtime (libzvbrt).
 *
 * A program compiled to native code, or any C host, creates a context with
 * zvrt_init, calls builtins and user functions by name, exchanges values by handle
 * and through the NativeArray and NativeMap records, and ends with zvrt_shutdown:
 *
 *     NativeContext* ctx = zvrt_init();
 *     int64_t mark = zvrt_frame_begin(ctx);
 *     uint64_t slot; memcpy(&slot, &(double){16.0}, 8);
 *     int32_t kind = ZVRT_KIND_DOUBLE;
 *     double r = zvrt_call_typed_f64(ctx, "SQR", &slot, &kind, 1);
 *     if (zvrt_last_error(ctx)) ...;
 *     zvrt_frame_end(ctx, mark);
 *     zvrt_shutdown(ctx);
 *
 * Rules that hold for every export:
 * - No export throws or aborts. The calls by name and zvrt_map_to_handle report
 *   failure through zvrt_last_error and a neutral result; every other export
 *   answers a failure with a neutral result (0, 0.0, "", an all-zero record). A
 *   reader finding nothing (an unknown handle, a missing key or element) leaves the
 *   last error alone; one whose value cannot be handed out (its text or record
 *   cannot be made) also leaves the reason in the last error. A string or record
 *   promised is never null, unless memory runs out even for "" or an empty record.
 * - Null pointers: a null context gets the neutral result of every export and
 *   changes nothing (zvrt_last_error(NULL) is "null context"); a null name fails a
 *   call by name ("name is NULL"); a null out pointer makes a tagged read return 0
 *   and make nothing; a null key reads as "", a null NativeMap as the empty map, and
 *   among typed arguments a null NativeArray as the empty array and a null text as "".
 * - Every pointer-and-count pair passed in (args and kinds with argc, a
 *   NativeArray's slots and length, a NativeMap's keys and values with its count)
 *   is checked before anything is made from it: a negative count, a count above
 *   2147483647, and a null pointer with a positive count are refused with a message
 *   naming them ("args is NULL but argc is 2").
 * - A NativeKind means the same wherever it stands: a typed argument, a NativeArray
 *   element with kind bytes, a NativeMap entry, and records nested in each other; only
 *   a BOOL element of a NativeArray is read through a double, false for a zero of
 *   either sign and for NaN, where elsewhere every slot but 0 is true. A code that
 *   names no kind (5, 7, -1, ...) is refused with a message naming it ("NativeArray
 *   kinds[2] is 7, which is no NativeKind"), never read as a double.
 * - Records nested deeper than 10,000 levels, or that contain themselves, are
 *   refused with the error "value nested too deeply or contains itself".
 * - Every string and NativeArray an export returns is allocated with the C
 *   library's allocator and belongs to the caller, who releases it with zvrt_free;
 *   a NativeArray is released piece by piece (the record, its slots, its kind
 *   bytes, each string and nested record it points to).
 * - Records and strings that the caller passes in are only read, never kept.
 * - A context is used by one thread at a time. The binary-string registry and
 *   zvrt_async_spawn may be used from any thread.
 * - Integers cross exactly as ZVRT_KIND_INT64 slots: typed arguments, NativeArray
 *   elements with kind bytes, NativeMap entries, the tagged reads of map entries and
 *   the dispatcher's slots. The NativeArray records the runtime makes hold every
 *   number as a double, so an integer there beyond 2^53 comes back rounded.
 *
 * Handles: a value behind a handle lives in the context's handle table. Positive
 * handles are issued 1, 2, 3, ... and end with the frame they were made in (see
 * zvrt_frame_end) or with zvrt_release_value; negative handles, made by
 * zvrt_promote_handle, live until zvrt_release_value or zvrt_shutdown. Handles are
 * never reused within a context; 0 never denotes a value.
 */
#ifndef ZVRT_H
#define ZVRT_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(ZVRT_BUILDING)
#define ZVRT_API __declspec(dllexport)
#else
#define ZVRT_API __declspec(dllimport)
#endif
#else
#define ZVRT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The context: one machine with every builtin group, the last error and the
 * handle table. Opaque to the host. */
typedef struct NativeContext NativeContext;

/* NativeKind: the code beside each 8-byte slot that crosses the interface. */
typedef int32_t NativeKind;
#define ZVRT_KIND_INT64 0  /* a signed 64-bit integer */
#define ZVRT_KIND_DOUBLE 1 /* the bits of an IEEE-754 double */
#define ZVRT_KIND_STRING 2 /* a pointer to a NUL-terminated byte string */
#define ZVRT_KIND_ARRAY 3  /* a pointer to a NativeArray */
#define ZVRT_KIND_MAP 4    /* a pointer to a nested NativeMap (among typed call arguments: a handle) */
#define ZVRT_KIND_HANDLE 6 /* a handle of the context; typed call arguments also take 4 */
#define ZVRT_KIND_BOOL 8   /* a boolean: zero is false */

/* NativeArray flags. */
#define ZVRT_ARRAY_POINTERS 1 /* slots may hold pointers */
#define ZVRT_ARRAY_STRINGS 2  /* those pointers are strings, else nested NativeArray records */
#define ZVRT_ARRAY_BOOLS 4    /* the elements are booleans */
#define ZVRT_ARRAY_KINDS 8    /* kinds holds one NativeKind byte per element */

/* An array: one 8-byte slot per element (the bits of a double, or a pointer). 32
 * bytes, natural alignment. Arrays the runtime makes carry kind bytes whenever
 * their elements are not all of one sort (numbers, strings, nested arrays), so a
 * number is never taken for a pointer; without kind bytes a reader takes a slot of
 * a ZVRT_ARRAY_POINTERS array for a pointer when it lies in 1 .. 2^47-1. */
typedef struct NativeArray {
    uint64_t* slots;
    int64_t length;
    int32_t flags;
    int32_t reserved_; /* padding; 0 */
    uint8_t* kinds;    /* read only with ZVRT_ARRAY_KINDS set */
} NativeArray;

/* A map: count entries in three parallel arrays. 40 bytes, natural alignment. A
 * null key reads as ""; a null kinds pointer reads every entry as ZVRT_KIND_INT64.
 * capacity is the producer's own and never read by the runtime. */
typedef struct NativeMap {
    int64_t count;
    int64_t capacity;
    char** keys;
    uint64_t* values;
    int32_t* kinds;
} NativeMap;

/* Receives every event the machine raises once installed: name, count slots and
 * their kinds (ZVRT_KIND_INT64, _DOUBLE or _STRING). The arrays and strings belong
 * to the runtime and are valid only during the call. It runs on the machine's
 * thread and may call back into the same context, but is never re-entered: an event
 * raised meanwhile (a RAISEEVENT it runs) reaches it, in order, once it returns. */
typedef void (*NativeEventDispatcher)(const char* name, const uint64_t* values, const int32_t* kinds,
                                      int32_t count);

/* A function run by zvrt_async_spawn. It is called with argc double parameters (0
 * to 8) carrying the argument slots' bits, and its double result's bits are the raw
 * result: cast a function double f(double, ...) of that many parameters to this
 * type to pass it. */
typedef double (*NativeAsyncFunction)(void);

/* ---- Context and handles. */

/* A new context, or null when memory runs out. */
ZVRT_API NativeContext* zvrt_init(void);
/* Releases every handle, then destroys the machine and the context. Null: nothing.
 * Called from inside a call by name on the context (from the event dispatcher, or a
 * function the program calls back), it is refused: that call fails with
 * "zvrt_shutdown: refused while the context runs a call; shut it down after the call
 * returns". A second shutdown of a context is ignored, as long as no new context was
 * made at its address since; no other export may be given a context once shut down. */
ZVRT_API void zvrt_shutdown(NativeContext* ctx);
/* The message of the most recent failed call by name (or zvrt_map_to_handle, or
 * reader that could not hand a value out) since the last success or clear; null
 * when there is none; "null context" for a null context. Owned by the context,
 * valid until the next call that sets it or clear. */
ZVRT_API const char* zvrt_last_error(NativeContext* ctx);
ZVRT_API void zvrt_clear_last_error(NativeContext* ctx);
/* Releases a string or record piece the runtime returned (null: nothing). Also
 * exported as zvb_embed_free. */
ZVRT_API void zvrt_free(void* p);
ZVRT_API void zvb_embed_free(void* p);
/* A frame mark: every positive handle made after it ends with zvrt_frame_end. */
ZVRT_API int64_t zvrt_frame_begin(NativeContext* ctx);
/* Drops every positive handle >= mark (a mark <= 0 drops them all); negative
 * handles stay. */
ZVRT_API void zvrt_frame_end(NativeContext* ctx, int64_t mark);
/* A new negative handle sharing the value of a live positive handle h; h itself
 * when h is not positive or not live. */
ZVRT_API int64_t zvrt_promote_handle(NativeContext* ctx, int64_t h);
/* Drops one handle of either sign; an unknown handle is ignored. */
ZVRT_API void zvrt_release_value(NativeContext* ctx, int64_t h);

/* ---- Strings with NUL bytes. */

/* Records that the string at p is len bytes long, for typed string arguments: an
 * argument at p is then the len bytes there at the time of the call. The registration
 * holds while the text at p begins as it did when registered (the same bytes up to its
 * first NUL); once it does not, a new text has taken the address, the registration is
 * dropped and the text at p read up to its NUL (so register again after changing bytes
 * before the first NUL). A length that is not positive, or equals what a NUL scan finds,
 * forgets any registration for p; releasing a string with zvrt_free forgets it too.
 * Forget it so before freeing the buffer in any other way: a new text at p that begins
 * as the old one did (the empty text, when those bytes began with NUL) cannot be told
 * from it, and would be read for len bytes. */
ZVRT_API void zvrt_register_binary(const char* p, int64_t len);
/* The registered length of p while its registration holds; -1 when there is none;
 * 0 for null. */
ZVRT_API int64_t zvrt_strlen(const char* p);

/* ---- Calls by name (builtins first, then user functions; names are exact).
 * Typed calls take one kind per argument; untyped calls read every slot as a
 * double. On failure the last error holds the message and the result is neutral;
 * on success the last error is emptied. Typed f64, str and void calls deliver
 * pending input events afterwards. */

/* The result as a new NativeArray (length 0, slots null when it is not an array);
 * an all-zero record on failure. */
ZVRT_API NativeArray* zvrt_call_typed_arr(NativeContext* ctx, const char* name, const uint64_t* args,
                                          const int32_t* kinds, int32_t argc);
/* The result's numeric value; 0.0 for non-numbers and on failure. */
ZVRT_API double zvrt_call_typed_f64(NativeContext* ctx, const char* name, const uint64_t* args,
                                    const int32_t* kinds, int32_t argc);
/* A new positive handle holding the result; 0 on failure. */
ZVRT_API int64_t zvrt_call_typed_obj(NativeContext* ctx, const char* name, const uint64_t* args,
                                     const int32_t* kinds, int32_t argc);
/* A new string: a text result whole (its length recorded when it holds NUL bytes,
 * see zvrt_strlen), else the display text; "" on failure. */
ZVRT_API char* zvrt_call_typed_str(NativeContext* ctx, const char* name, const uint64_t* args,
                                   const int32_t* kinds, int32_t argc);
ZVRT_API void zvrt_call_typed_void(NativeContext* ctx, const char* name, const uint64_t* args,
                                   const int32_t* kinds, int32_t argc);
/* The runtime's own array object of an array result, else null. It is held by a
 * new positive handle, so it stays valid until the current frame ends
 * (zvrt_frame_end) or the context is shut down; the caller never frees it. Its
 * layout is private to the runtime: use it only as an opaque token. */
ZVRT_API void* zvrt_call_arr(NativeContext* ctx, const char* name, const uint64_t* args, int32_t argc);
ZVRT_API double zvrt_call_f64(NativeContext* ctx, const char* name, const uint64_t* args, int32_t argc);
/* A new string holding the result's display text up to its first NUL. */
ZVRT_API char* zvrt_call_str(NativeContext* ctx, const char* name, const uint64_t* args, int32_t argc);
ZVRT_API void zvrt_call_void(NativeContext* ctx, const char* name, const uint64_t* args, int32_t argc);

/* ---- Reading values behind handles. Strings returned are new, cut at their first
 * NUL; handles returned are new positive handles of the current frame. */

ZVRT_API double zvrt_val_to_f64(NativeContext* ctx, int64_t h);
ZVRT_API char* zvrt_val_to_str(NativeContext* ctx, int64_t h);
/* Bytes of a string, entries of a map, elements of an array; 0 otherwise. */
ZVRT_API int64_t zvrt_val_length(NativeContext* ctx, int64_t h);
/* A handle to element index of an array; 0 when out of range or not an array. */
ZVRT_API int64_t zvrt_val_arr_get(NativeContext* ctx, int64_t h, int64_t index);
ZVRT_API int32_t zvrt_obj_exists(NativeContext* ctx, int64_t h, const char* key);
ZVRT_API double zvrt_obj_get_f64(NativeContext* ctx, int64_t h, const char* key);
ZVRT_API char* zvrt_obj_get_str(NativeContext* ctx, int64_t h, const char* key);
ZVRT_API int64_t zvrt_obj_get_obj(NativeContext* ctx, int64_t h, const char* key);
ZVRT_API NativeArray* zvrt_obj_get_arr(NativeContext* ctx, int64_t h, const char* key);
/* Writes a map entry into *out and returns its kind: BOOL (0 or 1), INT64, STRING
 * (a new string), HANDLE (maps, and arrays holding strings, maps or arrays), ARRAY
 * (a new NativeArray of scalars), else DOUBLE. A missing entry: 0 with *out 0. A
 * null out: 0, and nothing is made. */
ZVRT_API int32_t zvrt_obj_get_tagged(NativeContext* ctx, int64_t h, const char* key, uint64_t* out);
/* As zvrt_obj_get_tagged for source kind HANDLE; otherwise source is a NativeMap*
 * whose entry's slot is written as stored and returned with its own kind (a STRING
 * as a new copy); a code that names no kind gives 0 and the reason as the last error. */
ZVRT_API int32_t zvrt_tagged_get(NativeContext* ctx, uint64_t source, int32_t source_kind, const char* key,
                                 uint64_t* out);
/* Element index of a handle's array (a new handle, kind HANDLE) or of a
 * NativeArray* (the slot as stored, with its kind; a kind byte that names no kind
 * gives 0 and the reason as the last error). Out of range: 0, *out 0. */
ZVRT_API int32_t zvrt_tagged_arr_get(NativeContext* ctx, uint64_t source, int32_t source_kind, int64_t index,
                                     uint64_t* out);
/* A new handle holding the map as a runtime map (a later duplicate key replaces
 * the value of the first); INT64 and BOOL entries keep their kinds. A null map gives
 * the handle of an empty map. Like a call by name it sets the last error: 0 with the
 * reason when the map cannot be read (a code that names no kind; nested arrays or
 * maps deeper than 10,000 levels or containing themselves: "value nested too deeply
 * or contains itself"), emptied on success. */
ZVRT_API int64_t zvrt_map_to_handle(NativeContext* ctx, const NativeMap* map);

/* ---- Events and asynchronous calls. */

/* Sends every event the machine raises for a name the program handles (ON ...)
 * to the dispatcher instead of the program's handler. Null drops them: once a
 * dispatcher was set, also a null one, the program's handlers are not called. */
ZVRT_API void zvrt_set_event_dispatcher(NativeContext* ctx, NativeEventDispatcher dispatcher);
/* Runs fn on a thread of its own with argc argument slots (copied) and returns a
 * task id that AWAIT, THREAD.ISDONE and THREAD.GETRESULT accept. return_kind: -1
 * nothing, 0 or 8 an integer, 2 a string, 3 a NativeArray*, else a double. The
 * runtime never frees what fn returns. ctx is not used; fn must not use a context
 * another thread is using. A null fn, a negative argc, or args NULL with argc above 0
 * start no thread: the task ends at once with "ERROR: " and the reason. */
ZVRT_API int64_t zvrt_async_spawn(NativeContext* ctx, NativeAsyncFunction fn, const uint64_t* args, int32_t argc,
                                  int32_t return_kind);

#ifdef __cplusplus
}
#endif

#endif /* ZVRT_H */
