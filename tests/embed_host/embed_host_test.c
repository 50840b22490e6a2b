/* A host application of the embedding interface, written in C and linked against the
 * shared runtime as a real host is. Each group of cases is one test: the group's name
 * is the first argument. Heap copies are released with free or zvb_embed_free (the same
 * allocator). */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../host/c_host_checks.h"
#include "zvb_embed.h"

/* Whether the text begins with the prefix. */
static int starts_with(const char* text, const char* prefix) {
    return text && strncmp(text, prefix, strlen(prefix)) == 0;
}

static int contains(const char* text, const char* part) { return text && strstr(text, part) != NULL; }

static void write_file(const char* path, const char* text) {
    FILE* f = fopen(path, "wb");
    if (!f) {
        fprintf(stderr, "cannot write %s\n", path);
        ++failures;
        return;
    }
    fputs(text, f);
    fclose(f);
}

/* Runs the group in a fresh temporary working directory, removed afterwards. */
static char work_dir[64];
static void enter_work_dir(void) {
    strcpy(work_dir, "/tmp/zvb_embed_XXXXXX");
    if (!mkdtemp(work_dir) || chdir(work_dir) != 0) {
        fprintf(stderr, "cannot make a working directory\n");
        exit(2);
    }
}
static void leave_work_dir(void) {
    char command[128];
    if (chdir("/") != 0) return;
    snprintf(command, sizeof command, "rm -rf '%s'", work_dir);
    if (system(command) != 0) fprintf(stderr, "cannot remove %s\n", work_dir);
}

/* ---- Null handles and null pointers: every export answers with its fixed result. */

static int64_t never_called_native(EmbedHandle* h, int32_t argc, const int64_t* argv, void* user) {
    (void)h, (void)argc, (void)argv, (void)user;
    ++failures;
    return 0;
}

static void test_null_handle(void) {
    EmbedHandle* n = NULL;
    int64_t ids[1] = {1};
    const char* keys[1] = {"k"};
    zvb_embed_shutdown(n);
    zvb_embed_free(NULL);
    zvb_embed_value_release(n, 1);
    CHECK_STR(zvb_embed_last_error(n), "null embed handle");
    CHECK(zvb_embed_take_output(n) == NULL);
    CHECK(zvb_embed_load(n, "x.zvb") == NULL);
    CHECK(zvb_embed_eval(n, "PRINT 1") == NULL);
    CHECK(zvb_embed_recompile(n, "x.zvb") == NULL);
    CHECK(zvb_embed_recompile_source(n, "FUNC F()\nRETURN 1\nENDFUNC\n") == NULL);
    CHECK_COPY(zvb_embed_check_standalone(NULL), "source is null");
    CHECK(zvb_embed_eval_expr(n, "1") == 0);
    CHECK(zvb_embed_call(n, "LEN", NULL, 0) == 0);
    CHECK(zvb_embed_get_global(n, "X") == 0);
    CHECK(zvb_embed_make_nil(n) == 0);
    CHECK(zvb_embed_make_bool(n, 1) == 0);
    CHECK(zvb_embed_make_int(n, 1) == 0);
    CHECK(zvb_embed_make_double(n, 1.0) == 0);
    CHECK(zvb_embed_make_string(n, "a") == 0);
    CHECK(zvb_embed_make_array(n, ids, 1) == 0);
    CHECK(zvb_embed_make_map(n, keys, ids, 1) == 0);
    CHECK(zvb_embed_map_get(n, 1, "k") == 0);
    CHECK(zvb_embed_map_value_at(n, 1, 0) == 0);
    CHECK(zvb_embed_array_get(n, 1, 0) == 0);
    CHECK(zvb_embed_set_global_bool(n, "X", 1) == 0);
    CHECK(zvb_embed_set_global_double(n, "X", 1.0) == 0);
    CHECK(zvb_embed_set_global_int(n, "X", 1) == 0);
    CHECK(zvb_embed_set_global_string(n, "X", "a") == 0);
    CHECK(zvb_embed_register_native(n, "F", 0, -1, never_called_native, NULL) == 0);
    CHECK(zvb_embed_debug_enable(n) == 0);
    CHECK(zvb_embed_value_bool(n, 1) == 0);
    CHECK(zvb_embed_value_int(n, 1) == 0);
    CHECK(zvb_embed_value_tag(n, 1) == 0);
    CHECK(zvb_embed_map_size(n, 1) == 0);
    CHECK(zvb_embed_array_len(n, 1) == 0);
    CHECK(zvb_embed_array_is_numeric(n, 1) == 0);
    CHECK(zvb_embed_value_double(n, 1) == 0.0);
    CHECK_STR(zvb_embed_value_string(n, 1), "");
    CHECK_STR(zvb_embed_map_key_at(n, 1, 0), "");
    CHECK_STR(zvb_embed_debug_eval(n, "1"), "");
    CHECK_STR(zvb_embed_debug_global_name(n, 0), "");
    CHECK_STR(zvb_embed_debug_global_value(n, 0), "");
    CHECK_STR(zvb_embed_debug_local_name(n, 0), "");
    CHECK_STR(zvb_embed_debug_local_value(n, 0), "");
    CHECK_STR(zvb_embed_debug_stack_function(n, 0), "");
    CHECK(zvb_embed_debug_current_line(n) == 0);
    CHECK(zvb_embed_debug_stack_line(n, 0) == 0);
    CHECK(zvb_embed_debug_globals_count(n) == 0);
    CHECK(zvb_embed_debug_locals_count(n, 0) == 0);
    CHECK(zvb_embed_debug_stack_count(n) == 0);
    zvb_embed_debug_set_hook(n, NULL, NULL);
    zvb_embed_debug_set_line_hook(n, NULL, NULL);
    zvb_embed_debug_set_breakpoint(n, 1);
    zvb_embed_debug_clear_breakpoint(n, 1);
    zvb_embed_debug_clear_all(n);
    zvb_embed_debug_continue(n);
    zvb_embed_debug_step_in(n);
    zvb_embed_debug_step_over(n);
    zvb_embed_debug_step_out(n);

    /* Null pointer arguments on a live handle: the same fixed results, nothing cleared. */
    EmbedHandle* h = zvb_embed_init();
    CHECK(h != NULL);
    CHECK(zvb_embed_eval(h, "PRINT 1 / \"\"\nX = ") == NULL);
    const char* error = zvb_embed_last_error(h);
    CHECK(error != NULL);
    CHECK(zvb_embed_load(h, NULL) == NULL);
    CHECK(zvb_embed_eval(h, NULL) == NULL);
    CHECK(zvb_embed_eval_expr(h, NULL) == 0);
    CHECK(zvb_embed_call(h, NULL, NULL, 0) == 0);
    CHECK(zvb_embed_recompile(h, NULL) == NULL);
    CHECK(zvb_embed_recompile_source(h, NULL) == NULL);
    CHECK(zvb_embed_last_error(h) == error);
    CHECK(zvb_embed_make_string(h, NULL) == 0);
    CHECK(zvb_embed_map_get(h, zvb_embed_make_map(h, NULL, NULL, 0), NULL) == 0);
    CHECK(zvb_embed_get_global(h, NULL) == 0);
    CHECK(zvb_embed_set_global_int(h, NULL, 1) == 0);
    CHECK(zvb_embed_set_global_string(h, "S", NULL) == 0);
    CHECK(zvb_embed_get_global(h, "S") == 0);
    CHECK(zvb_embed_register_native(h, NULL, 0, -1, never_called_native, NULL) == 0);
    CHECK(zvb_embed_register_native(h, "LEN", 0, -1, NULL, NULL) == 0);
    CHECK_STR(shown(h, "LEN(\"abc\")"), "3");
    CHECK_STR(zvb_embed_debug_eval(h, NULL), "");
    zvb_embed_shutdown(h);
}

/* ---- Handle, output buffer and last error. */

static void test_lifecycle(void) {
    EmbedHandle* h = zvb_embed_init();
    CHECK(h != NULL);
    CHECK(zvb_embed_last_error(h) == NULL);
    CHECK(zvb_embed_take_output(h) == NULL);

    /* The returned copy does not empty the buffer; taking it does. */
    CHECK_COPY(zvb_embed_eval(h, "PRINT 1"), "1\n");
    CHECK_COPY(zvb_embed_take_output(h), "1\n");
    CHECK(zvb_embed_take_output(h) == NULL);
    CHECK_COPY(zvb_embed_eval(h, "X = 1"), "");
    CHECK(zvb_embed_take_output(h) == NULL);

    /* A failing run keeps what it printed; the next run clears both. */
    CHECK(zvb_embed_eval(h, "PRINT \"before\"\nTHROW \"boom\"\nPRINT \"after\"\n") == NULL);
    CHECK(contains(zvb_embed_last_error(h), "boom"));
    CHECK_COPY(zvb_embed_take_output(h), "before\n");
    CHECK_COPY(zvb_embed_eval(h, "PRINT 2"), "2\n");
    CHECK(zvb_embed_last_error(h) == NULL);

    /* An embedded machine has no graphics builtins, and EVAL gives NONE. */
    CHECK(zvb_embed_eval(h, "I = GFX.LOADIMAGE(\"a.png\")") == NULL);
    CHECK(contains(zvb_embed_last_error(h), "GFX.LOADIMAGE"));
    CHECK_COPY(zvb_embed_eval(h, "PRINT EVAL(\"1 + 2\")"), "NONE\n");

    /* The language-model stubs. */
    CHECK_COPY(zvb_embed_eval(h, "TRY\n  M = AI.LOAD(\"model.onnx\")\nCATCH\n  PRINT ERRMSG$\nENDTRY"),
               "AI requires ONNX build (build.bat ONNX)\n");
    CHECK(zvb_embed_call(h, "AI.LOAD_LLM", NULL, 0) == 0);
    CHECK_STR(zvb_embed_last_error(h), "AI.LOAD_LLM: expected at least 1 argument(s), got 0");
    int64_t model = zvb_embed_make_string(h, "model.gguf");
    CHECK(zvb_embed_call(h, "AI.LOAD_LLM", &model, 1) == 0);
    CHECK_STR(zvb_embed_last_error(h), "AI.LOAD_LLM requires LLM build (build.bat LLM)");

    /* The machine keeps its state from one export to the next. */
    CHECK_COPY(zvb_embed_eval(h, "FUNC TWICE(N)\n  RETURN N * 2\nENDFUNC\nCOUNT = 20"), "");
    CHECK_STR(shown(h, "TWICE(COUNT) + 2"), "42");
    zvb_embed_shutdown(h);
}

/* ---- Running files and text, evaluating, calling by name, checking. */

static void test_run(void) {
    EmbedHandle* h = zvb_embed_init();
    enter_work_dir();

    /* A final newline makes no difference. */
    CHECK_COPY(zvb_embed_eval(h, "PRINT \"a\"\n"), "a\n");
    CHECK_COPY(zvb_embed_eval(h, "PRINT \"a\""), "a\n");
    CHECK_COPY(zvb_embed_eval(h, ""), "");

    /* Loading a file: CR LF reads as LF; a missing file names its path. */
    write_file("prog.zvb", "PRINT \"loaded\"\r\nFUNC SQUARE(N)\r\n  RETURN N * N\r\nENDFUNC\r\nSUB HELLO(WHO$)\r\n  PRINT \"hi \"; WHO$\r\nENDSUB\r\n");
    CHECK_COPY(zvb_embed_load(h, "prog.zvb"), "loaded\n");
    CHECK(zvb_embed_load(h, "missing.zvb") == NULL);
    CHECK_STR(zvb_embed_last_error(h), "Cannot read missing.zvb");
    CHECK(zvb_embed_take_output(h) == NULL);

    /* Evaluating leaves the value in __ZVB_EMBED_RET too. */
    int64_t three = zvb_embed_eval_expr(h, "1 + 2");
    CHECK(zvb_embed_value_tag(h, three) == 2);
    CHECK(zvb_embed_value_int(h, three) == 3);
    int64_t ret = zvb_embed_get_global(h, "__zvb_embed_ret");
    CHECK(zvb_embed_value_int(h, ret) == 3);
    CHECK(zvb_embed_eval_expr(h, "(1 +") == 0);
    CHECK(starts_with(zvb_embed_last_error(h), "Parse error at line 1"));
    CHECK(zvb_embed_eval_expr(h, "1 / 0") == 0);
    CHECK(zvb_embed_last_error(h) != NULL);
    /* What the expression prints stays in the buffer. */
    CHECK(zvb_embed_eval_expr(h, "SQUARE(4)") != 0);
    CHECK(zvb_embed_take_output(h) == NULL);

    /* Calls by name: names are upper-cased; id 0 passes NONE; a SUB gives NONE. */
    int64_t four = zvb_embed_make_int(h, 4);
    int64_t sixteen = zvb_embed_call(h, "square", &four, 1);
    CHECK(zvb_embed_value_int(h, sixteen) == 16);
    CHECK_COPY(zvb_embed_eval(h, "FUNC BOTH$(A, B)\n  RETURN STR$(A) + \"/\" + STR$(B)\nENDFUNC"), "");
    int64_t nils[2] = {0, 0};
    int64_t nones = zvb_embed_call(h, "BOTH$", nils, 2);
    CHECK_STR(zvb_embed_value_string(h, nones), "NONE/NONE");
    /* NULL argv passes NONE; the count is checked before anything is made. */
    CHECK_STR(zvb_embed_value_string(h, zvb_embed_call(h, "BOTH$", NULL, 2)), "NONE/NONE");
    CHECK(zvb_embed_call(h, "LEN", NULL, INT32_MAX) == 0);
    CHECK_STR(zvb_embed_last_error(h), "argc is 2147483647, more than 16777216");
    CHECK(zvb_embed_call(h, "LEN", nils, INT32_MAX) == 0);
    CHECK_STR(zvb_embed_last_error(h), "argc is 2147483647, more than 16777216");
    int64_t who = zvb_embed_make_string(h, "there");
    int64_t sub_result = zvb_embed_call(h, "Hello", &who, 1);
    CHECK(sub_result != 0);
    CHECK(zvb_embed_value_tag(h, sub_result) == 0);
    CHECK_COPY(zvb_embed_take_output(h), "hi there\n");
    int64_t text = zvb_embed_make_string(h, "abcd");
    CHECK(zvb_embed_value_int(h, zvb_embed_call(h, "len", &text, 1)) == 4);
    CHECK(zvb_embed_call(h, "NO_SUCH", NULL, 0) == 0);
    CHECK(contains(zvb_embed_last_error(h), "Undefined function: NO_SUCH"));

    /* A SUB that an earlier text defined, named before ":", is called, not taken for a
     * label. */
    CHECK_COPY(zvb_embed_eval(h, "SUB KNOCK()\n  PRINT \"knock\"\nENDSUB"), "");
    CHECK_COPY(zvb_embed_eval(h, "KNOCK: KNOCK"), "knock\nknock\n");

    /* END ends the run; a later call by name starts afresh (the machine clears the
     * abort state at every outermost call). */
    CHECK_COPY(zvb_embed_eval(h, "PRINT \"bye\"\nEND\nPRINT \"never\""), "bye\n");
    CHECK(zvb_embed_value_int(h, zvb_embed_call(h, "SQUARE", &four, 1)) == 16);

    /* EXECUTE raises parse errors in the caller; ZVB.CHECK$ returns them. */
    CHECK_COPY(zvb_embed_eval(h, "TRY\n  EXECUTE \"PRINT (1 +\"\nCATCH\n  PRINT \"caught\"\nENDTRY\nEXECUTE \"PRINT 7\""),
               "caught\n7\n");
    CHECK_COPY(zvb_embed_eval(h, "PRINT LEFT$(ZVB.CHECK$(\"PRINT (1 +\"), 11)\nPRINT \"[\" + ZVB.CHECK$(\"PRINT 1\") + \"]\""),
               "Parse error\n[]\n");

    /* A task has EXECUTE and ZVB.CHECK$ as the handle's machine has them, in a machine
     * of its own, and no EVAL either; what it prints goes to standard output. */
    write_file("tmod.zvb", "EXPORT FUNC SEVEN()\n  RETURN 7\nENDFUNC\n");
    CHECK_COPY(zvb_embed_eval(h, "ASYNC FUNC WORK()\n"
                                 "  EXECUTE \"X = 6 * 7\"\n"
                                 "  EXECUTE \"IMPORT TMOD\"\n"
                                 "  RETURN [ZVB.GLOBAL_GET(\"X\"), TMOD.SEVEN(), ISNONE(EVAL(\"1\")), LEFT$(ZVB.CHECK$(\"PRINT (1 +\"), 11)]\n"
                                 "ENDFUNC\n"
                                 "PRINT AWAIT(WORK()), ISNONE(X)"),
               "[42, 7, TRUE, Parse error] TRUE\n");

    /* The parse-only check: compile errors are not found; IMPORT is resolved. */
    CHECK(zvb_embed_check_standalone("PRINT 1") == NULL);
    CHECK(zvb_embed_check_standalone("GOTO NOWHERE") == NULL);
    char* error = zvb_embed_check_standalone("X = (1 + 2");
    CHECK(starts_with(error, "Parse error at line"));
    free(error);
    error = zvb_embed_check_standalone("IMPORT NOTHING_HERE");
    CHECK(contains(error, "cannot load module 'NOTHING_HERE'"));
    free(error);

    leave_work_dir();
    zvb_embed_shutdown(h);
}

/* ---- Values by id. */

static void test_values(void) {
    EmbedHandle* h = zvb_embed_init();
    /* Ids start at 1 and are never reused. */
    int64_t s = zvb_embed_make_string(h, "str");
    CHECK(s == 1);
    zvb_embed_value_release(h, s);
    zvb_embed_value_release(h, s);
    zvb_embed_value_release(h, 0);
    s = zvb_embed_make_string(h, "str");
    CHECK(s == 2);

    /* Tags and readers, row by row. */
    static const struct {
        const char* expr;
        int32_t tag;
        int32_t as_bool;
        int64_t as_int;
        const char* text;
    } rows[] = {
        {"TRUE", 1, 1, 1, "TRUE"},
        {"7", 2, 1, 7, "7"},
        {"-2.75", 3, 1, -2, "-2.75"},
        {"\"1\"", 4, 0, 0, "1"},
        {"NONE", 0, 0, 0, "NONE"},
        {"[1, \"x\"]", 6, 0, 0, "[1, x]"},
        {"9007199254740993", 2, 1, 9007199254740993LL, "9007199254740993"},
        {"1e19", 3, 1, INT64_MIN, "10000000000000000000"},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        int64_t id = zvb_embed_eval_expr(h, rows[i].expr);
        if (!id) {
            fprintf(stderr, "row %zu: %s failed: %s\n", i, rows[i].expr, zvb_embed_last_error(h));
            ++failures;
            continue;
        }
        if (zvb_embed_value_tag(h, id) != rows[i].tag || zvb_embed_value_bool(h, id) != rows[i].as_bool ||
            zvb_embed_value_int(h, id) != rows[i].as_int || strcmp(zvb_embed_value_string(h, id), rows[i].text) != 0) {
            fprintf(stderr, "row %zu (%s): tag %d bool %d int %lld text %s\n", i, rows[i].expr,
                    zvb_embed_value_tag(h, id), zvb_embed_value_bool(h, id), (long long)zvb_embed_value_int(h, id),
                    zvb_embed_value_string(h, id));
            ++failures;
        }
        zvb_embed_value_release(h, id);
    }
    CHECK(zvb_embed_value_double(h, zvb_embed_make_double(h, 2.5)) == 2.5);
    CHECK(zvb_embed_value_double(h, s) == 0.0);
    CHECK(zvb_embed_value_tag(h, 999) == 0);
    CHECK_STR(zvb_embed_value_string(h, 999), "");
    CHECK(zvb_embed_value_bool(h, zvb_embed_make_bool(h, 5)) == 1);
    CHECK(zvb_embed_value_tag(h, zvb_embed_make_nil(h)) == 0);

    /* Arrays: 0 and unknown ids become NONE. */
    int64_t parts[3] = {0, 12345, s};
    int64_t array = zvb_embed_make_array(h, parts, 3);
    CHECK(zvb_embed_array_len(h, array) == 3);
    CHECK_STR(zvb_embed_value_string(h, array), "[NONE, NONE, str]");
    int64_t third = zvb_embed_array_get(h, array, 2);
    CHECK(third != s && third != 0);
    CHECK_STR(zvb_embed_value_string(h, third), "str");
    CHECK(zvb_embed_array_get(h, array, 3) == 0);
    CHECK(zvb_embed_array_get(h, array, -1) == 0);
    /* NULL ids give NONE, a count below 1 none; counts are checked before anything is made. */
    CHECK_STR(zvb_embed_value_string(h, zvb_embed_make_array(h, NULL, 2)), "[NONE, NONE]");
    CHECK(zvb_embed_array_len(h, zvb_embed_make_array(h, parts, -4)) == 0);
    CHECK(zvb_embed_make_array(h, NULL, INT32_MAX) == 0);
    CHECK_STR(zvb_embed_last_error(h), "count is 2147483647, more than 16777216");
    CHECK(zvb_embed_array_len(h, zvb_embed_make_array(h, NULL, 0)) == 0);

    /* Numeric arrays: empty qualifies; strings, NONE and nested arrays do not. */
    CHECK(zvb_embed_array_is_numeric(h, zvb_embed_make_array(h, NULL, 0)) == 1);
    CHECK(zvb_embed_array_is_numeric(h, zvb_embed_eval_expr(h, "[1, 2.5, TRUE]")) == 1);
    CHECK(zvb_embed_array_is_numeric(h, zvb_embed_eval_expr(h, "[1, [2]]")) == 0);
    CHECK(zvb_embed_array_is_numeric(h, array) == 0);
    CHECK(zvb_embed_array_is_numeric(h, s) == 0);

    /* Tensors are arrays by tag but have no elements here. */
    int64_t dims[2] = {zvb_embed_make_int(h, 2), zvb_embed_make_int(h, 3)};
    int64_t tensor = zvb_embed_call(h, "TENSOR", dims, 2);
    CHECK(zvb_embed_value_tag(h, tensor) == 6);
    CHECK(zvb_embed_array_len(h, tensor) == 0);

    /* A key given twice is one entry, in its first place, with the last value: as the map
     * literal {"a": 1, "b": 0, "a": 2} reads. */
    const char* keys[4] = {"a", "b", "a", NULL};
    int64_t values[4] = {zvb_embed_make_int(h, 1), zvb_embed_make_int(h, 0), zvb_embed_make_int(h, 2),
                         zvb_embed_make_int(h, 3)};
    int64_t map = zvb_embed_make_map(h, keys, values, 4);
    CHECK(zvb_embed_value_tag(h, map) == 5);
    CHECK(zvb_embed_map_size(h, map) == 3);
    CHECK(zvb_embed_value_int(h, zvb_embed_map_get(h, map, "a")) == 2);
    CHECK_STR(zvb_embed_map_key_at(h, map, 0), "a");
    CHECK_STR(zvb_embed_map_key_at(h, map, 1), "b");
    CHECK_STR(zvb_embed_map_key_at(h, map, 2), "");
    CHECK_STR(zvb_embed_map_key_at(h, map, 3), "");
    CHECK(zvb_embed_value_int(h, zvb_embed_map_value_at(h, map, 0)) == 2);
    CHECK(zvb_embed_value_int(h, zvb_embed_map_value_at(h, map, 2)) == 3);
    CHECK(zvb_embed_map_value_at(h, map, 3) == 0);
    CHECK(zvb_embed_map_get(h, map, "c") == 0);
    CHECK_COPY(zvb_embed_eval(h, "PRINT {\"a\": 1, \"b\": 0, \"a\": 2}"), "{\"a\": 2, \"b\": 0}\n");
    CHECK(zvb_embed_map_size(h, array) == 0);
    int64_t blank = zvb_embed_make_map(h, NULL, values, 2);
    CHECK(zvb_embed_map_size(h, blank) == 1);
    CHECK(zvb_embed_value_int(h, zvb_embed_map_get(h, blank, "")) == 0);
    CHECK(zvb_embed_make_map(h, keys, NULL, INT32_MAX) == 0);
    CHECK_STR(zvb_embed_last_error(h), "count is 2147483647, more than 16777216");
    CHECK(zvb_embed_map_size(h, zvb_embed_make_map(h, NULL, NULL, 0)) == 0);

    /* An id shares the array: in-place changes show, reassignment does not. */
    CHECK_COPY(zvb_embed_eval(h, "LIST = [1, 2]"), "");
    int64_t list = zvb_embed_get_global(h, "list");
    CHECK_COPY(zvb_embed_eval(h, "PUSH LIST, 3"), "");
    CHECK(zvb_embed_array_len(h, list) == 3);
    CHECK_COPY(zvb_embed_eval(h, "LIST = 0"), "");
    CHECK(zvb_embed_array_len(h, list) == 3);

    /* A value passed to a call comes back through the program unchanged. */
    CHECK_COPY(zvb_embed_eval(h, "FUNC ECHO(V)\n  RETURN V\nENDFUNC"), "");
    int64_t echoed = zvb_embed_call(h, "ECHO", &map, 1);
    CHECK(zvb_embed_value_int(h, zvb_embed_map_get(h, echoed, "a")) == 2);
    zvb_embed_shutdown(h);
}

/* ---- Globals by name. */

static void test_globals(void) {
    EmbedHandle* h = zvb_embed_init();
    CHECK_COPY(zvb_embed_eval(h, "X = 41"), "");
    CHECK(zvb_embed_value_int(h, zvb_embed_get_global(h, "x")) == 41);
    CHECK(zvb_embed_get_global(h, "NEVER_ASSIGNED") == 0);
    CHECK(zvb_embed_set_global_int(h, "fresh", 5) == 1);
    CHECK(zvb_embed_set_global_double(h, "Half", 0.5) == 1);
    CHECK(zvb_embed_set_global_bool(h, "FLAG", 3) == 1);
    CHECK(zvb_embed_set_global_string(h, "name$", "zed") == 1);
    CHECK_COPY(zvb_embed_eval(h, "PRINT FRESH; \" \"; HALF; \" \"; FLAG; \" \"; NAME$"), "5 0.5 TRUE zed\n");
    /* Constants are overwritten without complaint. */
    CHECK_COPY(zvb_embed_eval(h, "CONST LIMIT = 1"), "");
    CHECK(zvb_embed_set_global_int(h, "LIMIT", 2) == 1);
    CHECK_COPY(zvb_embed_eval(h, "PRINT LIMIT"), "2\n");
    zvb_embed_shutdown(h);
}

/* ---- Host natives. */

struct native_log {
    int calls;
    int32_t argc;
    int32_t first_tag;
    int64_t ids[4];
};

/* Records its call and returns its argument count. */
static int64_t record_native(EmbedHandle* h, int32_t argc, const int64_t* argv, void* user) {
    struct native_log* log = (struct native_log*)user;
    ++log->calls;
    log->argc = argc;
    log->first_tag = argc > 0 ? zvb_embed_value_tag(h, argv[0]) : -1;
    for (int32_t i = 0; i < argc && i < 4; ++i) log->ids[i] = argv[i];
    return zvb_embed_make_int(h, argc);
}

static int64_t return_first(EmbedHandle* h, int32_t argc, const int64_t* argv, void* user) {
    (void)h, (void)user;
    return argc > 0 ? argv[0] : 0;
}

static int64_t return_nil(EmbedHandle* h, int32_t argc, const int64_t* argv, void* user) {
    (void)h, (void)argc, (void)argv, (void)user;
    return 0;
}

/* The sum of its arguments plus the global BONUS. */
static int64_t sum_native(EmbedHandle* h, int32_t argc, const int64_t* argv, void* user) {
    (void)user;
    double sum = 0;
    for (int32_t i = 0; i < argc; ++i) sum += zvb_embed_value_double(h, argv[i]);
    int64_t bonus = zvb_embed_get_global(h, "BONUS");
    sum += zvb_embed_value_double(h, bonus);
    zvb_embed_value_release(h, bonus);
    return zvb_embed_make_double(h, sum);
}

/* Calls DOWN one level deeper; a failed call gives NONE, as a host that checks
 * nothing would. */
static int64_t deeper(EmbedHandle* h, int32_t argc, const int64_t* argv, void* user) {
    (void)argc, (void)user;
    int64_t next = zvb_embed_make_int(h, zvb_embed_value_int(h, argv[0]));
    int64_t result = zvb_embed_call(h, "DOWN", &next, 1);
    zvb_embed_value_release(h, next);
    return result;
}

static void test_natives(void) {
    EmbedHandle* h = zvb_embed_init();
    struct native_log log = {0};
    CHECK(zvb_embed_register_native(h, "HOST.ONE", 1, 1, record_native, &log) == 1);
    CHECK(zvb_embed_eval(h, "PRINT HOST.ONE(1, 2)") == NULL);
    CHECK(contains(zvb_embed_last_error(h), "HOST.ONE: expected at most 1 argument(s), got 2"));
    CHECK(zvb_embed_eval(h, "PRINT HOST.ONE()") == NULL);
    CHECK(contains(zvb_embed_last_error(h), "HOST.ONE: expected at least 1 argument(s), got 0"));
    CHECK(log.calls == 0);

    /* An ARRAY argument arrives whole, in one call. */
    CHECK_COPY(zvb_embed_eval(h, "PRINT HOST.ONE([1, 2, 3])"), "1\n");
    CHECK(log.calls == 1);
    CHECK(log.first_tag == 6);

    /* Argument ids are consecutive and gone after the call. */
    CHECK(zvb_embed_register_native(h, "HOST.ANY", 0, -1, record_native, &log) == 1);
    CHECK_COPY(zvb_embed_eval(h, "PRINT HOST.ANY(\"a\", 2, 3)"), "3\n");
    CHECK(log.ids[1] == log.ids[0] + 1 && log.ids[2] == log.ids[1] + 1);
    CHECK(zvb_embed_value_tag(h, log.ids[0]) == 0);
    CHECK_STR(zvb_embed_value_string(h, log.ids[0]), "");
    CHECK_COPY(zvb_embed_eval(h, "PRINT HOST.ANY()"), "0\n");

    /* Nil results and returned argument ids give NONE. */
    CHECK(zvb_embed_register_native(h, "HOST.NIL", 0, -1, return_nil, NULL) == 1);
    CHECK(zvb_embed_register_native(h, "HOST.FIRST", 0, -1, return_first, NULL) == 1);
    CHECK_COPY(zvb_embed_eval(h, "PRINT HOST.NIL(1); \" \"; HOST.FIRST(5)"), "NONE NONE\n");

    /* Natives use the handle during the call. */
    CHECK(zvb_embed_register_native(h, "HOST.SUM", 0, -1, sum_native, NULL) == 1);
    CHECK_COPY(zvb_embed_eval(h, "BONUS = 100\nPRINT HOST.SUM(1, 2.5)"), "103.5\n");
    int64_t one = zvb_embed_make_int(h, 1);
    CHECK(zvb_embed_value_double(h, zvb_embed_call(h, "host.sum", &one, 1)) == 101.0);

    /* Names are registered exactly as given: a mixed-case one is unreachable. */
    CHECK(zvb_embed_register_native(h, "Host.Mixed", 0, -1, return_nil, NULL) == 1);
    CHECK(zvb_embed_eval(h, "X = HOST.MIXED()") == NULL);
    CHECK(zvb_embed_call(h, "Host.Mixed", NULL, 0) == 0);

    /* A host function is a builtin of the handle: code may not define a function of its
     * name, on any road (a run, a hot reload), and a name that loaded code already
     * defines is not registered, since calls would reach the host function instead. */
    CHECK(zvb_embed_register_native(h, "GREETING", 0, -1, return_nil, NULL) == 1);
    CHECK(zvb_embed_eval(h, "FUNCTION GREETING(A)\n  RETURN 0\nEND FUNCTION") == NULL);
    CHECK(contains(zvb_embed_last_error(h), "line 1: FUNCTION GREETING: a builtin has that name"));
    CHECK(zvb_embed_recompile_source(h, "X = 1\nSUB GREETING()\nEND SUB") == NULL);
    CHECK(contains(zvb_embed_last_error(h), "line 2: SUB GREETING: a builtin has that name"));
    CHECK_COPY(zvb_embed_eval(h, "FUNCTION LATE()\n  RETURN \"the function\"\nEND FUNCTION"), "");
    CHECK(zvb_embed_register_native(h, "LATE", 0, -1, never_called_native, NULL) == 0);
    CHECK(contains(zvb_embed_last_error(h), "LATE: the code loaded in this or another handle defines a function"));
    CHECK_STR(shown(h, "LATE()"), "the function");

    /* A minimum above the maximum could never be met: refused, with the reason. */
    CHECK(zvb_embed_register_native(h, "HOST.NEVER", 3, 1, never_called_native, NULL) == 0);
    CHECK_STR(zvb_embed_last_error(h), "HOST.NEVER: at least 3 argument(s) but at most 1: no call could be made");
    CHECK(zvb_embed_eval(h, "X = HOST.NEVER(1, 2, 3)") == NULL);
    CHECK(contains(zvb_embed_last_error(h), "HOST.NEVER"));
    CHECK(zvb_embed_register_native(h, "HOST.EXACT", 2, 2, return_nil, NULL) == 1);

    /* Host -> program -> host recursion ends at the machine's frame limit, and the
     * outermost call fails with it, whatever each host function made of its inner
     * call's failure. */
    CHECK(zvb_embed_register_native(h, "HOST.DEEPER", 1, 1, deeper, NULL) == 1);
    CHECK_COPY(zvb_embed_eval(h, "FUNCTION DOWN(N)\n  RETURN HOST.DEEPER(N + 1)\nEND FUNCTION"), "");
    int64_t start = zvb_embed_make_int(h, 0);
    CHECK(zvb_embed_call(h, "DOWN", &start, 1) == 0);
    CHECK_STR(zvb_embed_last_error(h), "Call stack overflow (max 512 frames)");
    CHECK(zvb_embed_eval(h, "PRINT DOWN(0)") == NULL);
    CHECK(contains(zvb_embed_last_error(h), "Call stack overflow (max 512 frames)"));
    CHECK_COPY(zvb_embed_eval(h, "TRY\n  PRINT DOWN(0)\nCATCH\n  PRINT ERRMSG$\nENDTRY"),
               "Call stack overflow (max 512 frames)\n");
    CHECK_COPY(zvb_embed_eval(h, "PRINT LEN(\"still\")"), "5\n");

    /* Replacing a core builtin affects this machine only. */
    EmbedHandle* other = zvb_embed_init();
    CHECK(zvb_embed_register_native(h, "LEN", 0, -1, return_nil, NULL) == 1);
    CHECK_COPY(zvb_embed_eval(h, "PRINT LEN(\"abc\")"), "NONE\n");
    CHECK_COPY(zvb_embed_eval(other, "PRINT LEN(\"abc\")"), "3\n");
    /* Names are the process's: calls of a host function's name are bound to it in every
     * handle, so no handle may define a function of that name, and one that did not
     * register it fails the call. */
    CHECK(zvb_embed_eval(other, "FUNCTION GREETING()\nEND FUNCTION") == NULL);
    CHECK(contains(zvb_embed_last_error(other), "FUNCTION GREETING: a builtin has that name"));
    CHECK(zvb_embed_eval(other, "PRINT GREETING()") == NULL);
    CHECK(contains(zvb_embed_last_error(other), "native 'GREETING' not available in this VM"));
    /* And the other way round: a name that the code of any live handle defines as a
     * function (run or hot-reloaded) is registered in none, so no handle is cut off
     * from its own function; once that handle is gone, the name is free. */
    CHECK_COPY(zvb_embed_eval(other, "FUNCTION SHARED_N()\n  RETURN \"its own\"\nEND FUNCTION"), "");
    CHECK_COPY(zvb_embed_recompile_source(other, "FUNCTION SHARED_R()\nEND FUNCTION"), "added=1 updated=0");
    CHECK(zvb_embed_register_native(h, "SHARED_N", 0, -1, never_called_native, NULL) == 0);
    CHECK(contains(zvb_embed_last_error(h), "SHARED_N: the code loaded in this or another handle defines a function"));
    CHECK(zvb_embed_register_native(h, "SHARED_R", 0, -1, never_called_native, NULL) == 0);
    CHECK_COPY(zvb_embed_eval(other, "EXECUTE \"FUNCTION SHARED_X()\" + CHR$(10) + \"RETURN 7\" + CHR$(10) + \"END FUNCTION\""), "");
    CHECK(zvb_embed_register_native(h, "SHARED_X", 0, -1, never_called_native, NULL) == 0);
    CHECK_STR(shown(other, "SHARED_X()"), "7");
    CHECK_STR(shown(other, "SHARED_N()"), "its own");
    CHECK_COPY(zvb_embed_eval(other, "FUNCTION LATER()\n  RETURN SHARED_N()\nEND FUNCTION\nPRINT LATER()"),
               "its own\n");
    zvb_embed_shutdown(other);
    CHECK(zvb_embed_register_native(h, "SHARED_N", 0, -1, return_nil, NULL) == 1);
    CHECK_COPY(zvb_embed_eval(h, "PRINT SHARED_N()"), "NONE\n");
    zvb_embed_shutdown(h);
}

/* ---- Modules: the built-in EBM module over mock host natives, and module files. */

static int64_t ebm_call(EmbedHandle* h, int32_t argc, const int64_t* argv, void* user) {
    char text[256];
    const char* method = zvb_embed_value_string(h, argv[1]);
    (void)user;
    if (strcmp(method, "get_ticks_usec") == 0) return zvb_embed_make_int(h, 2000000);
    snprintf(text, sizeof text, "%s.%s/%d", zvb_embed_value_string(h, argv[0]), method, (int)argc - 2);
    return zvb_embed_make_string(h, text);
}

/* EBM.GET, EBM.SET, EBM.SINGLETON and EBM.REF: a text naming the call. */
static int64_t ebm_describe(EmbedHandle* h, int32_t argc, const int64_t* argv, void* user) {
    char text[256];
    snprintf(text, sizeof text, "%s(%s%s%s%s%s)", (const char*)user, zvb_embed_value_string(h, argv[0]),
             argc > 1 ? " " : "", argc > 1 ? zvb_embed_value_string(h, argv[1]) : "", argc > 2 ? " " : "",
             argc > 2 ? zvb_embed_value_string(h, argv[2]) : "");
    return zvb_embed_make_string(h, text);
}

static void write_module(const char* path, const char* which) {
    char text[128];
    snprintf(text, sizeof text, "EXPORT FUNC WHICH()\n  RETURN \"%s\"\nENDFUNC\n", which);
    write_file(path, text);
}

static void test_modules(void) {
    EmbedHandle* h = zvb_embed_init();
    enter_work_dir();
    /* A file named after the built-in module is never consulted. */
    write_file("EBM.zvb", "THIS IS NOT ZVBASIC (\n");
    write_file("ebm.zvb", "THIS IS NOT ZVBASIC (\n");

    /* Without the host's natives the import works; the first call fails. */
    CHECK_COPY(zvb_embed_eval(h, "IMPORT ebm\nPRINT EBM.V2_DOT([1, 2], [3, 4])"), "11\n");
    CHECK(zvb_embed_eval(h, "PRINT EBM.GET_TEXT(\"label\")") == NULL);
    CHECK(contains(zvb_embed_last_error(h), "EBM.GET"));

    zvb_embed_register_native(h, "EBM.CALL", 2, -1, ebm_call, NULL);
    zvb_embed_register_native(h, "EBM.GET", 2, 2, ebm_describe, "get");
    zvb_embed_register_native(h, "EBM.SET", 3, 3, ebm_describe, "set");
    zvb_embed_register_native(h, "EBM.SINGLETON", 1, 1, ebm_describe, "singleton");
    zvb_embed_register_native(h, "EBM.REF", 1, 1, ebm_describe, "ref");
    CHECK_COPY(zvb_embed_eval(h, "IMPORT Ebm\n"
                                 "PRINT EBM.MOVE_AND_SLIDE(\"player\")\n"
                                 "PRINT EBM.FIND_CHILD(\"root\", \"x*\")\n"
                                 "PRINT EBM.QUIT(\"root\")\n"
                                 "PRINT EBM.SET_POS(\"player\", [1, 2, 3])\n"
                                 "PRINT EBM.IS_VISIBLE(\"player\")\n"
                                 "PRINT EBM.TIME_MS()\n"
                                 "PRINT EBM.TWEEN_TO_EASE(\"node\", \"modulate\", 1, 0.5, 2, 3)\n"),
               "player.move_and_slide/0\n"
               "root.find_child/3\n"
               "root.get_tree/0.quit/0\n"
               "set(player position [1, 2, 3])\n"
               "get(player visible)\n"
               "singleton(Time).get_ticks_msec/0\n"
               "node.create_tween/0\n");
    /* TIME_SEC divides by a float literal: a float even from an integer count. */
    int64_t seconds = zvb_embed_eval_expr(h, "EBM.TIME_SEC()");
    CHECK(zvb_embed_value_tag(h, seconds) == 3);
    CHECK(zvb_embed_value_double(h, seconds) == 2.0);

    /* The vector helpers. */
    CHECK_STR(shown(h, "EBM.V3_CROSS([1, 0, 0], [0, 1, 0])"), "[0, 0, 1]");
    CHECK_STR(shown(h, "EBM.V3_LEN([2, 3, 6])"), "7");
    CHECK_STR(shown(h, "EBM.V3_DIST([1, 1, 1], [3, 4, 7])"), "7");
    CHECK_STR(shown(h, "EBM.V3_DOT([1, 2, 3], [4, 5, 6])"), "32");
    CHECK_STR(shown(h, "EBM.V3_NORM([0, 3, 4])"), "[0, 0.6, 0.8]");
    CHECK_STR(shown(h, "EBM.V3_LERP([0, 0, 0], [2, 4, 8], 0.5)"), "[1, 2, 4]");
    CHECK_STR(shown(h, "EBM.V3_DIR_TO([1, 1, 1], [1, 1, 3])"), "[0, 0, 1]");
    CHECK_STR(shown(h, "EBM.V2_LEN([3, 4])"), "5");
    CHECK_STR(shown(h, "EBM.V2_DIST([0, 0], [3, 4])"), "5");
    CHECK_STR(shown(h, "EBM.V2_NORM([0, 2])"), "[0, 1]");
    CHECK_STR(shown(h, "EBM.V2_LERP([0, 0], [10, 20], 0.25)"), "[2.5, 5]");
    /* Zero vectors: V3_NORM gives its argument back; V3_DIR_TO gives float zeros. */
    int64_t zero = zvb_embed_eval_expr(h, "EBM.V3_NORM([0, 0, 0])");
    CHECK_STR(zvb_embed_value_string(h, zero), "[0, 0, 0]");
    CHECK(zvb_embed_value_tag(h, zvb_embed_array_get(h, zero, 0)) == 2);
    int64_t none = zvb_embed_eval_expr(h, "EBM.V3_DIR_TO([1, 2, 3], [1, 2, 3])");
    CHECK_STR(zvb_embed_value_string(h, none), "[0, 0, 0]");
    CHECK(zvb_embed_value_tag(h, zvb_embed_array_get(h, none, 0)) == 3);
    CHECK_STR(shown(h, "EBM.V2_NORM([0, 0])"), "[0, 0]");

    /* Module files: NAME.zvb, name.zvb, modules/NAME.zvb, modules/name.zvb, in order. */
    if (mkdir("modules", 0700) != 0) ++failures;
    write_module("UTIL.zvb", "UTIL.zvb");
    write_module("util.zvb", "util.zvb");
    write_module("modules/UTIL.zvb", "modules/UTIL.zvb");
    write_module("modules/util.zvb", "modules/util.zvb");
    static const char* const order[] = {"UTIL.zvb", "util.zvb", "modules/UTIL.zvb", "modules/util.zvb"};
    for (size_t i = 0; i < 4; ++i) {
        char expected[64];
        snprintf(expected, sizeof expected, "%s\n", order[i]);
        CHECK_COPY(zvb_embed_eval(h, "IMPORT util\nPRINT UTIL.WHICH()"), expected);
        unlink(order[i]);
    }
    /* An empty module file reads as no module. */
    write_file("util.zvb", "");
    CHECK(zvb_embed_eval(h, "IMPORT util") == NULL);
    CHECK(contains(zvb_embed_last_error(h), "cannot load module 'UTIL'"));

    leave_work_dir();
    zvb_embed_shutdown(h);
}

/* ---- Source files: every file read as source (a loaded or reloaded file, an
 * IMPORTed module) is a regular file within the limit, or refused at once: a FIFO
 * would hold the open until a writer came, /dev/zero never ends, and a file over the
 * limit would be read whole first. */

static void test_source_files(void) {
    EmbedHandle* h = zvb_embed_init();
    enter_work_dir();
    CHECK(mkfifo("FIFO.zvb", 0600) == 0);
    FILE* big = fopen("BIG.zvb", "wb"); /* sparse: 64 MB and one byte, of nothing */
    CHECK(big && ftruncate(fileno(big), (64 << 20) + 1) == 0);
    if (big) fclose(big);
    static const struct {
        const char* path;
        const char* module;
        const char* error;
    } refused[] = {
        {"/dev/zero", NULL, "cannot read '/dev/zero': not a regular file"},
        {"FIFO.zvb", "FIFO", "cannot read 'FIFO.zvb': not a regular file"},
        {"BIG.zvb", "BIG", "cannot read 'BIG.zvb': larger than 64 MB, too large for program text"},
    };
    for (size_t i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
        CHECK(zvb_embed_load(h, refused[i].path) == NULL);
        CHECK_STR(zvb_embed_last_error(h), refused[i].error);
        CHECK(zvb_embed_recompile(h, refused[i].path) == NULL);
        CHECK_STR(zvb_embed_last_error(h), refused[i].error);
        if (!refused[i].module) continue;
        char program[64];
        snprintf(program, sizeof program, "IMPORT %s", refused[i].module);
        CHECK(zvb_embed_eval(h, program) == NULL);
        CHECK(contains(zvb_embed_last_error(h), refused[i].error));
    }
    /* A regular file within the limit still loads. */
    write_file("SMALL.zvb", "PRINT \"small\"\n");
    CHECK_COPY(zvb_embed_load(h, "SMALL.zvb"), "small\n");
    leave_work_dir();
    zvb_embed_shutdown(h);
}

/* ---- The debugger. */

enum { GO_ON, STEP_IN, STEP_OVER, STEP_OUT, STAY, INSPECT, MAIN_VIEW };

/* A stop hook that records each stop and answers it with the next scripted action. */
struct debug_script {
    int actions[8];
    int stops;
    int lines[8];
    char reasons[8][16];
    int inspected;
};

static void inspect_add(EmbedHandle* h, struct debug_script* script);

/* A script of four actions (later stops continue). */
static struct debug_script script_of(int a0, int a1, int a2, int a3) {
    struct debug_script script;
    memset(&script, 0, sizeof script);
    script.actions[0] = a0;
    script.actions[1] = a1;
    script.actions[2] = a2;
    script.actions[3] = a3;
    return script;
}

static void scripted_stop(EmbedHandle* h, int32_t line, const char* reason, void* user) {
    struct debug_script* script = (struct debug_script*)user;
    int n = script->stops++;
    if (n >= 8) {
        zvb_embed_debug_continue(h);
        return;
    }
    script->lines[n] = line;
    snprintf(script->reasons[n], sizeof script->reasons[n], "%s", reason);
    CHECK(zvb_embed_debug_current_line(h) == line);
    switch (script->actions[n]) {
        case STEP_IN: zvb_embed_debug_step_in(h); break;
        case STEP_OVER: zvb_embed_debug_step_over(h); break;
        case STEP_OUT: zvb_embed_debug_step_out(h); break;
        case STAY: break;
        case INSPECT:
            inspect_add(h, script);
            zvb_embed_debug_continue(h);
            break;
        case MAIN_VIEW: /* paused in the main program: no frames listed, no locals */
            ++script->inspected;
            CHECK(zvb_embed_debug_stack_count(h) == 0);
            CHECK(zvb_embed_debug_locals_count(h, 0) == 0);
            zvb_embed_debug_continue(h);
            break;
        default: zvb_embed_debug_continue(h); break;
    }
}

/* A stop hook that, at its first stop, calls ADD(1, 1) by name (optionally after
 * choosing step over for the paused run), and records where each stop was and whether
 * it came inside that call. */
struct call_in_stop {
    int step_over_first;
    int calling;
    int stops;
    int lines[4];
    int nested[4];
    char reasons[4][16];
};

static void call_add_at_stop(EmbedHandle* h, int32_t line, const char* reason, void* user) {
    struct call_in_stop* c = (struct call_in_stop*)user;
    const int n = c->stops++;
    if (n < 4) {
        c->lines[n] = line;
        c->nested[n] = c->calling;
        snprintf(c->reasons[n], sizeof c->reasons[n], "%s", reason);
    }
    if (n == 0) {
        if (c->step_over_first) zvb_embed_debug_step_over(h);
        int64_t args[2] = {zvb_embed_make_int(h, 1), zvb_embed_make_int(h, 1)};
        c->calling = 1;
        int64_t sum = zvb_embed_call(h, "ADD", args, 2);
        c->calling = 0;
        CHECK(zvb_embed_value_int(h, sum) == 2);
        CHECK(zvb_embed_debug_current_line(h) == line);
        zvb_embed_value_release(h, sum);
        zvb_embed_value_release(h, args[0]);
        zvb_embed_value_release(h, args[1]);
        if (c->step_over_first) return;
    }
    zvb_embed_debug_continue(h);
}

/* Lines:            1             2                  3            4 */
static const char* const kDebugProgram =
    "FUNC ADD(X, Y)\n  DIM S = X + Y\n  RETURN S\nENDFUNC\n"
    /* 5             6                    7 */
    "TOTAL = 0\nTOTAL = ADD(2, 3)\nPRINT TOTAL\n";

/* Paused on line 2 inside ADD called from line 6. */
static void inspect_add(EmbedHandle* h, struct debug_script* script) {
    ++script->inspected;
    CHECK(zvb_embed_debug_stack_count(h) == 1);
    CHECK_STR(zvb_embed_debug_stack_function(h, 0), "ADD");
    CHECK(zvb_embed_debug_stack_line(h, 0) == 2);
    CHECK_STR(zvb_embed_debug_stack_function(h, 1), "");
    CHECK(zvb_embed_debug_stack_line(h, 1) == 0);

    int32_t locals = zvb_embed_debug_locals_count(h, 0);
    int found_x = 0;
    for (int32_t i = 0; i < locals; ++i)
        if (strcmp(zvb_embed_debug_local_name(h, i), "ADD_X") == 0)
            found_x = strcmp(zvb_embed_debug_local_value(h, i), "2") == 0;
    CHECK(found_x);
    CHECK_STR(zvb_embed_debug_local_name(h, locals), "");
    CHECK(zvb_embed_debug_locals_count(h, 1) == 0); /* the main program's frame */
    CHECK(zvb_embed_debug_locals_count(h, -1) == 0);
    CHECK(zvb_embed_debug_locals_count(h, 5) == 0);

    int32_t globals = zvb_embed_debug_globals_count(h);
    int found_total = 0, found_reserved = 0;
    for (int32_t i = 0; i < globals; ++i) {
        const char* name = zvb_embed_debug_global_name(h, i);
        if (strcmp(name, "TOTAL") == 0) found_total = strcmp(zvb_embed_debug_global_value(h, i), "0") == 0;
        if (strstr(name, "__")) found_reserved = 1;
    }
    CHECK(found_total);
    CHECK(!found_reserved);
    CHECK_STR(zvb_embed_debug_global_value(h, globals), "");

    /* Evaluation sees globals, not the paused function's locals. */
    CHECK_STR(zvb_embed_debug_eval(h, "TOTAL + 1"), "1");
    CHECK_STR(zvb_embed_debug_eval(h, "X"), "100");
    CHECK_STR(zvb_embed_debug_eval(h, "(1 +"), "<error>");
    CHECK(starts_with(zvb_embed_last_error(h), "Parse error"));
}

/* Runs the program with the script; the lines and reasons of its stops. */
static void run_script(EmbedHandle* h, struct debug_script* script, const char* program, const char* expected_output) {
    script->stops = 0;
    zvb_embed_debug_set_hook(h, scripted_stop, script);
    CHECK_COPY(zvb_embed_eval(h, program), expected_output);
}

#define CHECK_STOP(script, n, line_, reason_)                       \
    do {                                                            \
        CHECK((script).stops > (n));                                \
        CHECK((script).lines[n] == (line_));                        \
        CHECK_STR((script).reasons[n], (reason_));                  \
    } while (0)

static int32_t stop_on_seven(EmbedHandle* h, int32_t line, void* user) {
    (void)h, (void)user;
    return line == 7;
}

/* Lines:                                 1              2            3 */
static const char* const kUnshowableProgram = "FUNC F()\n  DIM A = []\n  FOR I = 1 TO 20000\n"
    /* 4          5          6              7           8 */
    "    A = [A]\n  NEXT I\n  DIM B = 7\n  RETURN 0\nENDFUNC\n"
    /* 9      10                    11         12       13      14 */
    "D = []\nFOR I = 1 TO 20000\n  D = [D]\nNEXT I\nN = 5\nX = F()\n";

static const char kNestingError[] = "value nested too deeply or contains itself";

/* The value text of the entry named `name` in a snapshot; NULL when not listed. */
static const char* listed(int32_t count, const char* (*name_at)(EmbedHandle*, int32_t),
                          const char* (*value_at)(EmbedHandle*, int32_t), EmbedHandle* h, const char* name) {
    for (int32_t i = 0; i < count; ++i)
        if (strcmp(name_at(h, i), name) == 0) return value_at(h, i);
    return NULL;
}

/* Stopped on line 7 of kUnshowableProgram: a value nested too deeply to show takes a
 * placeholder, and every other entry is still listed. */
static void inspect_unshowable(EmbedHandle* h, int32_t line, const char* reason, void* user) {
    (void)line, (void)reason;
    ++*(int*)user;
    static const char placeholder[] = "<error: value nested too deeply or contains itself>";
    int32_t globals = zvb_embed_debug_globals_count(h);
    CHECK_STR(listed(globals, zvb_embed_debug_global_name, zvb_embed_debug_global_value, h, "N"), "5");
    CHECK_STR(listed(globals, zvb_embed_debug_global_name, zvb_embed_debug_global_value, h, "D"), placeholder);
    int32_t locals = zvb_embed_debug_locals_count(h, 0);
    CHECK_STR(listed(locals, zvb_embed_debug_local_name, zvb_embed_debug_local_value, h, "F_B"), "7");
    CHECK_STR(listed(locals, zvb_embed_debug_local_name, zvb_embed_debug_local_value, h, "F_A"), placeholder);
    /* Evaluation gives "<error>" and says why. */
    CHECK_STR(zvb_embed_debug_eval(h, "D"), "<error>");
    CHECK_STR(zvb_embed_last_error(h), kNestingError);
    CHECK_STR(zvb_embed_debug_eval(h, "N + 1"), "6");
    CHECK(zvb_embed_last_error(h) == NULL);
    zvb_embed_debug_continue(h);
}

/* Lines:               1                   2                  3                    4 */
static const char* const kTwoFramesProgram =
    "FUNC OUTSIDE(A)\n  DIM O = A + 1\n  RETURN INSIDE(O)\nENDFUNC\n"
    /* 5                 6                 7          8 */
    "FUNC INSIDE(B)\n  RETURN B * 2\nENDFUNC\nPRINT OUTSIDE(1)\n";

/* Stopped on line 6, in INSIDE called by OUTSIDE: the stack counts from the outermost
 * frame, the locals' frames from the innermost. */
static void inspect_two_frames(EmbedHandle* h, int32_t line, const char* reason, void* user) {
    (void)line, (void)reason;
    ++*(int*)user;
    CHECK(zvb_embed_debug_stack_count(h) == 2);
    CHECK_STR(zvb_embed_debug_stack_function(h, 0), "OUTSIDE");
    CHECK(zvb_embed_debug_stack_line(h, 0) == 3);
    CHECK_STR(zvb_embed_debug_stack_function(h, 1), "INSIDE");
    CHECK(zvb_embed_debug_stack_line(h, 1) == 6);
    CHECK(zvb_embed_debug_locals_count(h, 0) == 1);
    CHECK_STR(zvb_embed_debug_local_name(h, 0), "INSIDE_B");
    CHECK(zvb_embed_debug_locals_count(h, 1) == 2);
    CHECK_STR(zvb_embed_debug_local_name(h, 0), "OUTSIDE_A");
    zvb_embed_debug_continue(h);
}

static void test_debugger(void) {
    EmbedHandle* h = zvb_embed_init();
    CHECK(zvb_embed_set_global_int(h, "X", 100) == 1);
    CHECK(zvb_embed_eval_expr(h, "1") != 0); /* defines __ZVB_EMBED_RET */
    CHECK(zvb_embed_debug_enable(h) == 1);
    CHECK(zvb_embed_debug_current_line(h) == 0);

    /* Breakpoints take effect only with a stop hook. */
    zvb_embed_debug_set_breakpoint(h, 2);
    CHECK_COPY(zvb_embed_eval(h, kDebugProgram), "5\n");

    /* Breakpoint in a function: stack, locals, globals, evaluation, continue. */
    struct debug_script script = script_of(INSPECT, GO_ON, GO_ON, GO_ON);
    run_script(h, &script, kDebugProgram, "5\n");
    CHECK(script.stops == 1);
    CHECK_STOP(script, 0, 2, "breakpoint");
    CHECK(script.inspected == 1);
    CHECK(zvb_embed_debug_current_line(h) == 0);

    /* Step over never stops inside the called function: from the call line it stops at
     * the next line, once (the call's return is no new arrival on its line). */
    zvb_embed_debug_clear_all(h);
    zvb_embed_debug_set_breakpoint(h, 5);
    struct debug_script over = script_of(STEP_OVER, STEP_OVER, STEP_OVER, GO_ON);
    run_script(h, &over, kDebugProgram, "5\n");
    CHECK(over.stops == 3);
    CHECK_STOP(over, 0, 5, "breakpoint");
    CHECK_STOP(over, 1, 6, "step");
    CHECK_STOP(over, 2, 7, "step");

    /* Step in enters the function. */
    struct debug_script in = script_of(STEP_IN, STEP_IN, GO_ON, GO_ON);
    run_script(h, &in, kDebugProgram, "5\n");
    CHECK_STOP(in, 1, 6, "step");
    CHECK_STOP(in, 2, 2, "step");

    /* Step out of the function stops next in the caller. */
    zvb_embed_debug_clear_breakpoint(h, 5);
    zvb_embed_debug_clear_breakpoint(h, 5);
    zvb_embed_debug_set_breakpoint(h, 3);
    struct debug_script out = script_of(STEP_OUT, GO_ON, GO_ON, GO_ON);
    run_script(h, &out, kDebugProgram, "5\n");
    CHECK(out.stops == 2);
    CHECK_STOP(out, 0, 3, "breakpoint");
    CHECK_STOP(out, 1, 6, "step");

    /* A hook that picks no step stops again at the next line. */
    zvb_embed_debug_clear_all(h);
    zvb_embed_debug_set_breakpoint(h, 5);
    struct debug_script stay = script_of(STAY, GO_ON, GO_ON, GO_ON);
    run_script(h, &stay, kDebugProgram, "5\n");
    CHECK_STOP(stay, 0, 5, "breakpoint");
    CHECK_STOP(stay, 1, 6, "step");

    /* The line hook asks for stops of its own. */
    zvb_embed_debug_clear_all(h);
    zvb_embed_debug_set_line_hook(h, stop_on_seven, NULL);
    struct debug_script asked = script_of(MAIN_VIEW, GO_ON, GO_ON, GO_ON);
    run_script(h, &asked, kDebugProgram, "5\n");
    CHECK(asked.stops == 1);
    CHECK(asked.inspected == 1);
    CHECK_STOP(asked, 0, 7, "breakpoint");
    zvb_embed_debug_set_line_hook(h, NULL, NULL);

    /* Breakpoints at line 0 or below never fire. */
    zvb_embed_debug_set_breakpoint(h, 0);
    zvb_embed_debug_set_breakpoint(h, -3);
    struct debug_script never = script_of(GO_ON, GO_ON, GO_ON, GO_ON);
    run_script(h, &never, kDebugProgram, "5\n");
    CHECK(never.stops == 0);

    /* A breakpoint on a line that loops onto itself stops once. */
    zvb_embed_debug_clear_all(h);
    zvb_embed_debug_set_breakpoint(h, 2);
    struct debug_script loop = script_of(GO_ON, GO_ON, GO_ON, GO_ON);
    run_script(h, &loop, "N = 0\nFOR I = 1 TO 3: N = N + I: NEXT I\nPRINT N", "6\n");
    CHECK(loop.stops == 1);

    /* A breakpoint on line 1 stops in every run, also when the last run ended there. */
    zvb_embed_debug_clear_all(h);
    zvb_embed_debug_set_breakpoint(h, 1);
    struct debug_script first = script_of(GO_ON, GO_ON, GO_ON, GO_ON);
    run_script(h, &first, "PRINT 1", "1\n");
    CHECK(first.stops == 1);
    run_script(h, &first, "PRINT 2", "2\n");
    CHECK(first.stops == 1);

    /* A breakpoint in a function a host calls by name. */
    zvb_embed_debug_clear_all(h);
    zvb_embed_debug_set_breakpoint(h, 3);
    struct debug_script called = script_of(GO_ON, GO_ON, GO_ON, GO_ON);
    zvb_embed_debug_set_hook(h, scripted_stop, &called);
    int64_t args[2] = {zvb_embed_make_int(h, 20), zvb_embed_make_int(h, 22)};
    CHECK(zvb_embed_value_int(h, zvb_embed_call(h, "ADD", args, 2)) == 42);
    CHECK(called.stops == 1);
    CHECK_STOP(called, 0, 3, "breakpoint");

    /* A call by name from inside a stop hook is a run of its own: it stops at its own
     * breakpoints, even on the line the program is paused at, and the paused line is
     * not stopped at again when the hook returns; a step chosen before the call holds. */
    zvb_embed_debug_clear_all(h);
    zvb_embed_debug_set_breakpoint(h, 2);
    for (int step_first = 0; step_first < 2; ++step_first) {
        struct call_in_stop calling = {0};
        calling.step_over_first = step_first;
        zvb_embed_debug_set_hook(h, call_add_at_stop, &calling);
        CHECK_COPY(zvb_embed_eval(h, kDebugProgram), "5\n");
        CHECK(calling.stops == 2 + step_first);
        CHECK(calling.lines[0] == 2 && !calling.nested[0]);
        CHECK(calling.lines[1] == 2 && calling.nested[1] && strcmp(calling.reasons[1], "breakpoint") == 0);
        if (step_first) CHECK(calling.lines[2] == 3 && !calling.nested[2] && strcmp(calling.reasons[2], "step") == 0);
    }

    /* Values whose display text cannot be made. */
    zvb_embed_debug_clear_all(h);
    zvb_embed_debug_set_breakpoint(h, 7);
    int inspected = 0;
    zvb_embed_debug_set_hook(h, inspect_unshowable, &inspected);
    CHECK_COPY(zvb_embed_eval(h, kUnshowableProgram), "");
    CHECK(inspected == 1);
    zvb_embed_debug_clear_all(h);

    /* Two functions deep. */
    zvb_embed_debug_set_breakpoint(h, 6);
    inspected = 0;
    zvb_embed_debug_set_hook(h, inspect_two_frames, &inspected);
    CHECK_COPY(zvb_embed_eval(h, kTwoFramesProgram), "4\n");
    CHECK(inspected == 1);
    zvb_embed_debug_clear_all(h);

    /* Without a hook nothing stops; step exports outside a run save depth 0. */
    zvb_embed_debug_set_hook(h, NULL, NULL);
    zvb_embed_debug_step_over(h);
    CHECK_COPY(zvb_embed_eval(h, kDebugProgram), "5\n");
    zvb_embed_shutdown(h);
}

/* ---- Hot reload. */

/* Redefines WORK, the function that calls it, while WORK runs. */
static int64_t reload_work(EmbedHandle* h, int32_t argc, const int64_t* argv, void* user) {
    (void)argc, (void)argv, (void)user;
    char* counts = zvb_embed_recompile_source(h, "FUNC WORK()\n  RETURN \"new\"\nENDFUNC\n");
    CHECK_STR(counts, "added=0 updated=1");
    free(counts);
    return 0;
}

static void test_reload(void) {
    EmbedHandle* h = zvb_embed_init();
    enter_work_dir();
    CHECK_COPY(zvb_embed_eval(h, "FUNC F()\n  RETURN 1\nENDFUNC\nFUNC G()\n  RETURN F() + 10\nENDFUNC\nCOUNT = 5"), "");
    CHECK_STR(shown(h, "G()"), "11");

    /* New functions are added, known ones replaced; the main program does not run. */
    static const char* const edited = "FUNC F()\n  RETURN 2\nENDFUNC\nFUNC H()\n  RETURN 3\nENDFUNC\nCOUNT = 99\nPRINT \"x\"\n";
    CHECK_COPY(zvb_embed_recompile_source(h, edited), "added=1 updated=1");
    CHECK(zvb_embed_take_output(h) == NULL);
    CHECK(zvb_embed_last_error(h) == NULL);
    CHECK_STR(shown(h, "G()"), "12");
    CHECK_STR(shown(h, "H()"), "3");
    CHECK_STR(shown(h, "COUNT"), "5");
    CHECK_COPY(zvb_embed_recompile_source(h, edited), "added=0 updated=2");

    /* Top-level statements alone change nothing. */
    CHECK_COPY(zvb_embed_recompile_source(h, "FRESH = 1\nPRINT \"x\""), "added=0 updated=0");
    CHECK(zvb_embed_get_global(h, "FRESH") == 0);

    /* A text that does not compile installs nothing. */
    CHECK(zvb_embed_recompile_source(h, "FUNC F()\n  RETURN 4\nENDFUNC\nFUNC BROKEN(\n") == NULL);
    CHECK(starts_with(zvb_embed_last_error(h), "Parse error"));
    CHECK_STR(shown(h, "F()"), "2");

    /* From a file (CR LF read as LF); a missing file names its path. */
    write_file("edit.zvb", "FUNC F()\r\n  RETURN 5\r\nENDFUNC\r\n");
    CHECK_COPY(zvb_embed_recompile(h, "edit.zvb"), "added=0 updated=1");
    CHECK_STR(shown(h, "G()"), "15");
    CHECK(zvb_embed_recompile(h, "gone.zvb") == NULL);
    CHECK_STR(zvb_embed_last_error(h), "Cannot read gone.zvb");

    /* A function replaced while it runs finishes on its old code, which stays alive
     * until it returns; the next call runs the new code. */
    zvb_embed_register_native(h, "HOST.RELOAD", 0, 0, reload_work, NULL);
    CHECK_COPY(zvb_embed_eval(h, "FUNC WORK()\n  HOST.RELOAD()\n  DIM A = [1, 2, 3]\n"
                                 "  RETURN \"old \" + STR$(LEN(A))\nENDFUNC\n"
                                 "PRINT WORK()\nPRINT WORK()"),
               "old 3\nnew\n");
    CHECK(zvb_embed_last_error(h) == NULL);
    CHECK_COPY(zvb_embed_eval(h, "FUNC WORK()\n  HOST.RELOAD()\n  RETURN \"old\"\nENDFUNC"), "");
    int64_t result = zvb_embed_call(h, "WORK", NULL, 0);
    CHECK_STR(zvb_embed_value_string(h, result), "old");
    CHECK_STR(shown(h, "WORK()"), "new");

    /* A reload that makes a FUNCTION ASYNC: every call the program makes, also through
     * a function value or a builtin, starts its task, which sees none of the program's
     * variables; a host's call by name runs it in the machine. A reloaded function
     * calls the machine's SUB named before ":". */
    CHECK_COPY(zvb_embed_eval(h, "FUNC W(X)\n  RETURN [X * 3, LIMIT]\nENDFUNC\nFUNC START(F, X)\n  RETURN F(X)\nENDFUNC\n"
                                 "LIMIT = 7\nWV = W@\nPRINT W(1), START(W@, 2), WV(3), SELECT(W@, [4])"),
               "[3, 7] [6, 7] [9, 7] [[12, 7]]\n");
    CHECK_COPY(zvb_embed_recompile_source(h, "ASYNC FUNC W(X)\n  RETURN [X * 3, LIMIT]\nENDFUNC\nLIMIT = 0\n"),
               "added=0 updated=1");
    CHECK_COPY(zvb_embed_eval(h, "T = [W(1), START(W@, 2), WV(3), SELECT(W@, [4])[0]]\n"
                                 "PRINT SELECT(\"TYPEOF\", T)\nPRINT SELECT(\"AWAIT\", T)"),
               "[INT64, INT64, INT64, INT64]\n[[3, NONE], [6, NONE], [9, NONE], [12, NONE]]\n");
    int64_t five = zvb_embed_make_int(h, 5);
    int64_t here = zvb_embed_call(h, "W", &five, 1);
    CHECK(zvb_embed_array_len(h, here) == 2);
    CHECK(zvb_embed_value_int(h, zvb_embed_array_get(h, here, 0)) == 15);
    CHECK(zvb_embed_value_int(h, zvb_embed_array_get(h, here, 1)) == 7);
    CHECK_COPY(zvb_embed_eval(h, "SUB KNOCK()\n  PRINT \"knock\";\nENDSUB"), "");
    CHECK_COPY(zvb_embed_recompile_source(h, "FUNC TWICE()\n  KNOCK: KNOCK\nENDFUNC\n"), "added=1 updated=0");
    CHECK_COPY(zvb_embed_eval(h, "TWICE()\nPRINT"), "knockknock\n");

    leave_work_dir();
    zvb_embed_shutdown(h);
}

/* ---- Two handles on one thread. */

/* Runs the body after a type RES whose finaliser prints who closes it (types are
 * known to the code compiled with them). */
static char* with_resource(EmbedHandle* h, const char* who, const char* body) {
    char program[512];
    snprintf(program, sizeof program,
             "TYPE RES\n  NAME$\n  SUB DISPOSE()\n    PRINT \"%s closes \"; THIS.NAME$\n  END SUB\nENDTYPE\n%s\n",
             who, body);
    return zvb_embed_eval(h, program);
}

static void test_two_handles(void) {
    EmbedHandle* a = zvb_embed_init();
    EmbedHandle* b = zvb_embed_init();
    CHECK(a != b);
    CHECK(zvb_embed_set_global_int(a, "X", 1) == 1);
    CHECK(zvb_embed_set_global_int(b, "X", 2) == 1);
    CHECK_STR(shown(a, "X"), "1");
    CHECK_STR(shown(b, "X"), "2");

    /* Converted texts are kept per handle and id: equal ids of two handles do not
     * overwrite each other's texts. */
    int64_t in_a = zvb_embed_make_int(a, 111);
    int64_t in_b = zvb_embed_make_int(b, 222);
    CHECK(in_a == in_b);
    const char* text_a = zvb_embed_value_string(a, in_a);
    const char* text_b = zvb_embed_value_string(b, in_b);
    CHECK_STR(text_a, "111");
    CHECK_STR(text_b, "222");
    CHECK_STR(zvb_embed_value_string(b, in_b), "222");
    CHECK_STR(text_a, "111");

    /* A finaliser runs in the machine that owns the instance, not in the newest
     * machine of the thread, even when that one has a type of the same name. */
    CHECK_COPY(with_resource(b, "B", "PRINT \"b\""), "b\n");
    CHECK_COPY(zvb_embed_take_output(b), "b\n");
    CHECK_COPY(with_resource(a, "A", "DIM KEEP AS RES\nKEEP.NAME$ = \"held\""), "");
    int64_t held = zvb_embed_get_global(a, "KEEP");
    CHECK_COPY(zvb_embed_eval(a, "KEEP = 0"), "");
    zvb_embed_value_release(a, held);
    CHECK_COPY(zvb_embed_take_output(a), "A closes held\n");
    CHECK(zvb_embed_take_output(b) == NULL);
    CHECK_COPY(with_resource(b, "B", "DIM T AS RES\nT.NAME$ = \"t\"\nT = 0\nPRINT \"end\""), "B closes t\nend\n");

    /* Instances a machine holds when it is shut down go with it, unfinalised. */
    CHECK_COPY(with_resource(a, "A", "DIM LAST AS RES\nLAST.NAME$ = \"last\""), "");
    held = zvb_embed_get_global(a, "LAST");
    zvb_embed_shutdown(a);
    CHECK_COPY(zvb_embed_eval(b, "PRINT 1"), "1\n");
    CHECK_STR(zvb_embed_value_string(b, in_b), "222");
    zvb_embed_shutdown(b);
}

/* ---- Exports that run code, called while a run is in progress. */

/* Runs code through the handle from inside a run. */
static int64_t run_inside(EmbedHandle* h, int32_t argc, const int64_t* argv, void* user) {
    (void)argc, (void)argv, (void)user;
    CHECK_COPY(zvb_embed_eval(h, "PRINT \"inner\""), "inner\n");
    CHECK(zvb_embed_eval(h, "THROW \"inner failure\"") == NULL);
    CHECK(contains(zvb_embed_last_error(h), "inner failure"));
    int64_t shout = zvb_embed_call(h, "SHOUT", NULL, 0);
    zvb_embed_value_release(h, shout);
    return zvb_embed_make_string(h, "done");
}

static void debug_eval_stop(EmbedHandle* h, int32_t line, const char* reason, void* user) {
    (void)line, (void)reason;
    ++*(int*)user;
    CHECK_STR(zvb_embed_debug_eval(h, "SHOUT()"), "7");
    CHECK_STR(zvb_embed_debug_eval(h, "(1 +"), "<error>");
    zvb_embed_debug_continue(h);
}

/* Takes the output while a run goes on; what it took is kept for the test. */
static char taken[64];
static int64_t take_output(EmbedHandle* h, int32_t argc, const int64_t* argv, void* user) {
    (void)argc, (void)argv, (void)user;
    char* text = zvb_embed_take_output(h);
    snprintf(taken, sizeof taken, "%s", text ? text : "");
    free(text);
    return 0;
}

/* Runs code that takes the output part-way, from inside a run: the inner run returns
 * what it printed after the take, whether that is shorter or longer than what the
 * buffer held when the inner run began. */
static int64_t run_with_take(EmbedHandle* h, int32_t argc, const int64_t* argv, void* user) {
    (void)argc, (void)argv, (void)user;
    CHECK_COPY(zvb_embed_eval(h, "PRINT \"a\"\nHOST.TAKE()\nPRINT \"b\""), "b\n");
    CHECK_STR(taken, "before\na\n");
    CHECK_COPY(zvb_embed_eval(h, "PRINT \"c\"\nHOST.TAKE()\nPRINT \"a longer line\""), "a longer line\n");
    CHECK_STR(taken, "b\nc\n");
    CHECK(zvb_embed_last_error(h) == NULL);
    return 0;
}

static void test_nested(void) {
    EmbedHandle* h = zvb_embed_init();
    CHECK_COPY(zvb_embed_eval(h, "FUNC SHOUT()\n  PRINT \"!\"\n  RETURN 7\nENDFUNC"), "");

    /* A host native that runs code keeps the outer run's output and error state. */
    zvb_embed_register_native(h, "HOST.RUN", 0, 0, run_inside, NULL);
    CHECK_COPY(zvb_embed_eval(h, "PRINT \"before\"\nPRINT HOST.RUN()\nPRINT \"after\""),
               "before\ninner\n!\ndone\nafter\n");
    CHECK(zvb_embed_last_error(h) == NULL);
    CHECK_COPY(zvb_embed_take_output(h), "before\ninner\n!\ndone\nafter\n");

    /* A run nested in another returns its own output, also after a take. */
    zvb_embed_register_native(h, "HOST.TAKE", 0, 0, take_output, NULL);
    zvb_embed_register_native(h, "HOST.TAKING_RUN", 0, 0, run_with_take, NULL);
    CHECK_COPY(zvb_embed_eval(h, "PRINT \"before\"\nHOST.TAKING_RUN()\nPRINT \"after\""),
               "a longer line\nafter\n");
    CHECK(zvb_embed_last_error(h) == NULL);

    /* So does evaluation while stopped in the debugger. */
    int stops = 0;
    zvb_embed_debug_set_breakpoint(h, 2);
    zvb_embed_debug_set_hook(h, debug_eval_stop, &stops);
    CHECK_COPY(zvb_embed_eval(h, "PRINT \"before\"\nY = 1\nPRINT \"after\""), "before\n!\nafter\n");
    CHECK(stops == 1);
    CHECK(zvb_embed_last_error(h) == NULL);
    zvb_embed_shutdown(h);
}

int main(int argc, char** argv) {
    static const struct test_group groups[] = {
        {"null_handle", test_null_handle},
        {"lifecycle", test_lifecycle},
        {"run", test_run},
        {"values", test_values},
        {"globals", test_globals},
        {"natives", test_natives},
        {"modules", test_modules},
        {"debugger", test_debugger},
        {"reload", test_reload},
        {"two_handles", test_two_handles},
        {"nested", test_nested},
        {"source_files", test_source_files},
    };
    return run_group(groups, sizeof groups / sizeof groups[0], argc, argv);
}
