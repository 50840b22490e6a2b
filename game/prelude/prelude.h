// The native prelude: the value forms, support routines, runtime binding and error
// model that compiled zvBasic code is written against. Numbers are doubles, integers
// int64_t, strings NUL-terminated buffers from the C allocator, arrays NativeArray.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "zvrt.h"

// ---- binding to the runtime ------------------------------------------------------
extern NativeContext* ctx;

// One argument of a call by name: its 8-byte slot and its kind.
struct CallArg {
    uint64_t slot;
    int32_t kind;
};
CallArg arg_int(int64_t v);        // kind 0
CallArg arg_num(double v);         // kind 1
CallArg arg_str(const char* s);    // kind 2
CallArg arg_arr(NativeArray* a);   // kind 3

// Calls the builtin of exactly that name; the result as a double (used or dropped).
// A runtime error of the call becomes the pending error at once (unless one is
// pending already). Without a context nothing is called (0.0, an empty array).
double call_f64(const char* name, std::initializer_list<CallArg> args = {});
// Calls a builtin whose result is an array; the caller owns the new array.
NativeArray* call_arr(const char* name, std::initializer_list<CallArg> args = {});

// The statement check: takes the runtime's last error into the pending error.
// Answers true when an error is pending (the caller returns at once, or in the
// main program calls die_unhandled).
bool check_last_error();

// Tests may watch every call by name (null: nobody watches).
using CallObserver = void (*)(const char* name, const CallArg* args, int32_t count);
void set_call_observer(CallObserver observer);

// ---- errors ------------------------------------------------------------------------
void set_pending_error(const char* message, int64_t code);
int64_t pending_error();
const char* pending_error_message();
[[noreturn]] void die_unhandled();
// END: every procedure returns at once (the pending state of the statement check, with
// no message), and end_program then ends the program with exit code 0.
void request_end();
bool end_requested();
[[noreturn]] void end_program();
int64_t enter_call();   // 0 = go on, 1 = refused (too deep)
void leave_call();
[[noreturn]] void division_by_zero();

// ---- arrays --------------------------------------------------------------------------
NativeArray* narray_new(int64_t n);
NativeArray* narray_append(NativeArray* a, uint64_t value);
int64_t narray_len(const NativeArray* a);
uint64_t narray_get(const NativeArray* a, int64_t index);
uint64_t narray_get_tagged(const NativeArray* a, int64_t index, int32_t* kind);
int32_t narray_elem_kind(const NativeArray* a, uint64_t slot);
void narray_set(NativeArray* a, int64_t index, uint64_t value);
void narray_mark_nested(NativeArray* a);
void narray_mark_strings(NativeArray* a);
NativeArray* narray_reverse(const NativeArray* a);
double narray_max(const NativeArray* a);
double narray_min(const NativeArray* a);
NativeArray* narray_filter(double (*predicate)(double), const NativeArray* a);
char* narray_join(const NativeArray* a, const char* separator);
double narray_get_number(const NativeArray* a, int64_t index);
// Frees an array the program owns; with `deep`, also the inner arrays and strings it holds.
void narray_free(NativeArray* a, bool deep);

// Slot conversions (bit for bit).
uint64_t num_bits(double v);
double bits_num(uint64_t slot);
uint64_t ptr_bits(const void* p);
NativeArray* bits_array(uint64_t slot);
char* bits_str(uint64_t slot);

// ---- maps ----------------------------------------------------------------------------
NativeMap* nmap_new();
void nmap_grow(NativeMap* m);
void nmap_set(NativeMap* m, const char* key, uint64_t value, int32_t kind);

// ---- strings and numbers ---------------------------------------------------------------
char* cstr_dup(const char* s);
char* cstr_concat(const char* a, const char* b);
int64_t cstr_equal(const char* a, const char* b);
char* chr_str(int64_t n);
char* num_to_str(double x);
char* int_to_str(int64_t n);
double str_to_num(const char* s);
int64_t num_to_int64(double x);
int64_t num_to_int32(double x);
double math_abs(double x);
double math_sin(double x);
double math_cos(double x);
double math_sqrt(double x);

// ---- system ----------------------------------------------------------------------------
void init_start_time();
void set_command_line(int argc, char** argv);
NativeArray* command_args();
double timer_ms();
// The wall clock in microseconds since 1970: a seed that differs from run to run.
int64_t clock_seed();
void sleep_ms(int32_t ms);
void make_dir(const char* path);
void print_str(const char* s);
void print_newline();
char* load_text_file(const char* path);

// ---- events ----------------------------------------------------------------------------
// A handler is given the event's argument array, which it owns.
using EventHandler = void (*)(NativeArray*);
// ON NAME CALL HANDLER: fills the event's handler slot and registers the name with the
// runtime (__EVENT_ON), which from then on delivers that event to dispatch_event. Names
// other than the six events of the slots are ignored.
void on_event(const char* name, const char* handler_name, EventHandler handler);
void dispatch_event(const char* name, const uint64_t* values, const int32_t* kinds, int32_t count);
NativeArray* event_arg(NativeMap* m);

// ---- procedure frame -------------------------------------------------------------------
// A procedure's prologue and epilogue in one object: enter_call on construction,
// leave_call on every return.
//     void proc() {
//         PROC_ENTER();                        // PROC_ENTER(0.0) in a function
//         STMT(call_f64("CLS"));               // STMT_R(0.0, ...) in a function
//     }
struct CallFrame {
    bool refused;
    CallFrame() : refused(enter_call() != 0) {}
    ~CallFrame() { leave_call(); }
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;
};
#define PROC_ENTER(...)          \
    CallFrame call_frame_;       \
    if (call_frame_.refused) return __VA_ARGS__
// Runs one statement, then the statement check: returns at once when an error is pending.
#define STMT(...)                                \
    do {                                         \
        __VA_ARGS__;                             \
        if (check_last_error()) return;          \
    } while (0)
#define STMT_R(result, ...)                      \
    do {                                         \
        __VA_ARGS__;                             \
        if (check_last_error()) return (result); \
    } while (0)
