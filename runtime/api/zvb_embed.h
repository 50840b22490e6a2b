/* The embedding interface of libzvbrt: a host application runs zvBasic inside its own
 * process through one opaque handle per interpreter.
 *
 * Contract shared by every export:
 * - A null handle or a null required pointer is never an error: each export answers it
 *   with a fixed neutral result (NULL, 0, 0.0, "" or nothing) and changes nothing.
 *   An array passed with a count (argv, ids, keys) holds that many entries or is NULL
 *   (every entry NONE, or ""); a count below 1 means none. The count is checked before
 *   anything is made: one above 16777216 gives the neutral result and a last error
 *   naming it.
 * - No export lets a failure escape. The exports that run code or the front end
 *   (load, eval, eval_expr, call, recompile, recompile_source) start by emptying the
 *   handle's output buffer and last error and store any failure as the last error.
 * - Texts returned as `char*` are heap copies made with the C library's malloc; the
 *   host releases them with zvb_embed_free (the same operation as free). Texts
 *   returned as `const char*` are borrowed: the host never frees them, and each stays
 *   valid until the next export that changes what it points into.
 * - Texts cross as NUL-terminated strings: a text the host passes in ends at its first
 *   NUL, and one handed out that holds NUL bytes reads as ending at the first of them.
 * - Values cross the interface as 64-bit ids into the handle's value table; ids start
 *   at 1, are never reused, and 0 means nil. The host releases every id it receives.
 * - Names of zvBasic functions and globals are upper-cased before lookup; host natives
 *   are registered under their names exactly as given.
 * - A handle holds no lock: it is used from one thread at a time, normally the thread
 *   that created it. Hooks and host natives run on that thread, inside the run.
 * - Once zvb_embed_shutdown has freed a handle, no export may be given it again (a
 *   second zvb_embed_shutdown is ignored, as long as no new handle was made at its
 *   address since).
 *
 * Compiles as C and as C++. */
#ifndef ZVB_EMBED_H
#define ZVB_EMBED_H

#include <stdint.h>

#if defined(_WIN32)
#define ZVB_EMBED_API __declspec(dllexport)
#else
#define ZVB_EMBED_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct EmbedHandle EmbedHandle;

/* A host native: argv holds argc value ids, one per argument in call order (NULL when
 * argc is 0); the ids are valid only during the call. The result is a value id the
 * call consumes (the callback must not release it), 0 for nil. A call back into the
 * handle that fails at the machine's limit of 512 frames makes the native's own call
 * fail with that error when it returns, so host -> program -> host recursion ends in
 * an error of the outermost call. */
typedef int64_t (*EmbedNativeFn)(EmbedHandle* handle, int32_t argc, const int64_t* argv, void* user);
/* Called when the program stops; reason is "breakpoint" or "step". */
typedef void (*EmbedStopHook)(EmbedHandle* handle, int32_t line, const char* reason, void* user);
/* Asked before each new line while a stop hook is set; non-zero stops there. */
typedef int32_t (*EmbedLineHook)(EmbedHandle* handle, int32_t line, void* user);

/* ---- Handle and lifecycle. */
ZVB_EMBED_API EmbedHandle* zvb_embed_init(void);
/* Called from a host native or a debugger hook of the handle, it is refused (its machine
 * runs below them): the run fails where that host code returns, with "zvb_embed_shutdown:
 * refused while the handle runs code; shut it down after the run returns". */
ZVB_EMBED_API void zvb_embed_shutdown(EmbedHandle* handle);
/* NULL when the last run succeeded; "null embed handle" for a null handle. */
ZVB_EMBED_API const char* zvb_embed_last_error(EmbedHandle* handle);
/* The collected output, which is then emptied; NULL when there is none. */
ZVB_EMBED_API char* zvb_embed_take_output(EmbedHandle* handle);
/* Releases a heap copy returned by any export (defined with the native interface). */
ZVB_EMBED_API void zvb_embed_free(void* text);

/* ---- Running code. */
/* The output of the run, or NULL on failure (see zvb_embed_last_error). */
ZVB_EMBED_API char* zvb_embed_load(EmbedHandle* handle, const char* path);
ZVB_EMBED_API char* zvb_embed_eval(EmbedHandle* handle, const char* source);
/* The id of the expression's value; 0 on failure. */
ZVB_EMBED_API int64_t zvb_embed_eval_expr(EmbedHandle* handle, const char* expr);
/* Calls a builtin, host native or zvBasic function with the values of argc ids; the
 * id of its result (NONE for a SUB), 0 on failure. argv may be NULL: every argument is
 * then NONE. An argc above 16777216 fails the call ("argc is 2147483647, more than
 * 16777216"). Called from a debugger hook, the call is debugged as a run of its own:
 * its breakpoints stop it, and the paused run goes on as the host left it. */
ZVB_EMBED_API int64_t zvb_embed_call(EmbedHandle* handle, const char* name, const int64_t* argv, int32_t argc);
/* NULL when the source parses, else a heap copy of the error text. */
ZVB_EMBED_API char* zvb_embed_check_standalone(const char* source);

/* ---- Values. */
ZVB_EMBED_API int64_t zvb_embed_make_nil(EmbedHandle* handle);
ZVB_EMBED_API int64_t zvb_embed_make_bool(EmbedHandle* handle, int32_t b);
ZVB_EMBED_API int64_t zvb_embed_make_int(EmbedHandle* handle, int64_t n);
ZVB_EMBED_API int64_t zvb_embed_make_double(EmbedHandle* handle, double d);
ZVB_EMBED_API int64_t zvb_embed_make_string(EmbedHandle* handle, const char* text);
/* An array of the values of count ids, a map of count keys (a NULL key, or NULL keys,
 * read as "") and ids, a key given twice being one entry in its first place with the last
 * value; an unknown id, 0 or NULL ids give NONE. A count above 16777216
 * gives 0 and a last error naming it ("count is 2147483647, more than 16777216"). */
ZVB_EMBED_API int64_t zvb_embed_make_array(EmbedHandle* handle, const int64_t* ids, int32_t count);
ZVB_EMBED_API int64_t zvb_embed_make_map(EmbedHandle* handle, const char* const* keys, const int64_t* ids,
                                         int32_t count);

/* 0 nil or unknown, 1 boolean, 2 integer, 3 float, 4 string, 5 map, 6 array or tensor. */
ZVB_EMBED_API int32_t zvb_embed_value_tag(EmbedHandle* handle, int64_t id);
ZVB_EMBED_API int32_t zvb_embed_value_bool(EmbedHandle* handle, int64_t id);
ZVB_EMBED_API double zvb_embed_value_double(EmbedHandle* handle, int64_t id);
/* An integer as it is (all 64 bits); a boolean 1 or 0; a float truncated toward zero
 * (NaN and values outside the int64 range give INT64_MIN); 0 for anything else. */
ZVB_EMBED_API int64_t zvb_embed_value_int(EmbedHandle* handle, int64_t id);
/* A string's own bytes, valid while the id is held; or the display text of any other
 * value, kept with the id: valid until the id is released or the handle shut down,
 * whichever thread asked, and unchanged by asking again unless the value (an array or
 * map changed in place) shows differently by then. */
ZVB_EMBED_API const char* zvb_embed_value_string(EmbedHandle* handle, int64_t id);
ZVB_EMBED_API void zvb_embed_value_release(EmbedHandle* handle, int64_t id);

ZVB_EMBED_API int32_t zvb_embed_map_size(EmbedHandle* handle, int64_t id);
ZVB_EMBED_API const char* zvb_embed_map_key_at(EmbedHandle* handle, int64_t id, int32_t index);
ZVB_EMBED_API int64_t zvb_embed_map_value_at(EmbedHandle* handle, int64_t id, int32_t index);
ZVB_EMBED_API int64_t zvb_embed_map_get(EmbedHandle* handle, int64_t id, const char* key);
ZVB_EMBED_API int32_t zvb_embed_array_len(EmbedHandle* handle, int64_t id);
ZVB_EMBED_API int64_t zvb_embed_array_get(EmbedHandle* handle, int64_t id, int32_t index);
ZVB_EMBED_API int32_t zvb_embed_array_is_numeric(EmbedHandle* handle, int64_t id);

ZVB_EMBED_API int64_t zvb_embed_get_global(EmbedHandle* handle, const char* name);
ZVB_EMBED_API int32_t zvb_embed_set_global_bool(EmbedHandle* handle, const char* name, int32_t b);
ZVB_EMBED_API int32_t zvb_embed_set_global_int(EmbedHandle* handle, const char* name, int64_t n);
ZVB_EMBED_API int32_t zvb_embed_set_global_double(EmbedHandle* handle, const char* name, double d);
ZVB_EMBED_API int32_t zvb_embed_set_global_string(EmbedHandle* handle, const char* name, const char* text);

/* ---- Host natives. A negative max_args means no maximum. 1 when registered; 0 when
 * min_args is above a maximum (no call could be made), with the reason as the last
 * error. */
ZVB_EMBED_API int32_t zvb_embed_register_native(EmbedHandle* handle, const char* name, int32_t min_args,
                                                int32_t max_args, EmbedNativeFn fn, void* user);

/* ---- Hot reload: installs the functions of the text without running its main
 * program. A heap copy of "added=N updated=M", or NULL on failure. */
ZVB_EMBED_API char* zvb_embed_recompile(EmbedHandle* handle, const char* path);
ZVB_EMBED_API char* zvb_embed_recompile_source(EmbedHandle* handle, const char* source);

/* ---- Debugger. Breakpoints and line hooks take effect while a stop hook is set. */
ZVB_EMBED_API int32_t zvb_embed_debug_enable(EmbedHandle* handle);
ZVB_EMBED_API void zvb_embed_debug_set_hook(EmbedHandle* handle, EmbedStopHook hook, void* user);
ZVB_EMBED_API void zvb_embed_debug_set_line_hook(EmbedHandle* handle, EmbedLineHook hook, void* user);
ZVB_EMBED_API void zvb_embed_debug_set_breakpoint(EmbedHandle* handle, int32_t line);
ZVB_EMBED_API void zvb_embed_debug_clear_breakpoint(EmbedHandle* handle, int32_t line);
ZVB_EMBED_API void zvb_embed_debug_clear_all(EmbedHandle* handle);
ZVB_EMBED_API void zvb_embed_debug_continue(EmbedHandle* handle);
ZVB_EMBED_API void zvb_embed_debug_step_in(EmbedHandle* handle);
ZVB_EMBED_API void zvb_embed_debug_step_over(EmbedHandle* handle);
ZVB_EMBED_API void zvb_embed_debug_step_out(EmbedHandle* handle);
ZVB_EMBED_API int32_t zvb_embed_debug_current_line(EmbedHandle* handle);
/* Each count export takes a snapshot that the getters beside it read. */
ZVB_EMBED_API int32_t zvb_embed_debug_stack_count(EmbedHandle* handle);
ZVB_EMBED_API const char* zvb_embed_debug_stack_function(EmbedHandle* handle, int32_t index);
ZVB_EMBED_API int32_t zvb_embed_debug_stack_line(EmbedHandle* handle, int32_t index);
ZVB_EMBED_API int32_t zvb_embed_debug_locals_count(EmbedHandle* handle, int32_t frame);
ZVB_EMBED_API const char* zvb_embed_debug_local_name(EmbedHandle* handle, int32_t index);
ZVB_EMBED_API const char* zvb_embed_debug_local_value(EmbedHandle* handle, int32_t index);
ZVB_EMBED_API int32_t zvb_embed_debug_globals_count(EmbedHandle* handle);
ZVB_EMBED_API const char* zvb_embed_debug_global_name(EmbedHandle* handle, int32_t index);
ZVB_EMBED_API const char* zvb_embed_debug_global_value(EmbedHandle* handle, int32_t index);
/* The display text of the expression's value, "<error>" when it fails. */
ZVB_EMBED_API const char* zvb_embed_debug_eval(EmbedHandle* handle, const char* expr);

#ifdef __cplusplus
}
#endif

#endif
