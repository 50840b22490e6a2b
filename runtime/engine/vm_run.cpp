// The run loop: loop head, dispatch, and the instructions that are not calls,
// returns or error handling. Container instructions and the slow paths of globals
// and INPUT live in their own files (vm_instructions.h).
//
// Hot state lives in locals: the instruction pointer, the stack pointer and limit,
// the frame's local slots and the constant pool. VM_SAVE writes it back to the
// machine and VM_LOAD reads it again; VM_PROTECT wraps everything that can throw,
// grow the stack or run code on this machine, so the machine's own state is exact
// whenever anything outside this function looks at it.
//
// Integer and float fast paths work on the stack in place and never touch a
// reference count; everything else goes through the operator helpers.
//
// Releasing the last reference to an instance of a user type queues its finaliser
// (dispose_hook); the queue runs at the next loop head. VM_LOAD notices a queued
// finaliser and sends the next dispatch through the loop head, so every release that
// may drop a heap object is followed by VM_LOAD (VM_DROP, the returns). Entries at
// and above the stack top hold no heap values, so a push never releases anything.
//
// Calls of user functions push the callee's frame onto this run; calls back from
// builtins run nested runs (vm_call_by_name). The catch path (vm_run) hands an error
// to the innermost TRY handler that this run opened, or lets it leave the run.
//
// Handlers leave through a computed goto, which runs no destructors: a handler keeps
// no Value (or other object with a destructor) alive across VM_DISPATCH.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/array_chains.h"
#include "engine/debugger.h"
#include "engine/events.h"
#include "engine/fast_paths.h"
#include "engine/media_services.h"
#include "engine/operators.h"
#include "engine/quicken.h"
#include "engine/reactive.h"
#include "engine/vm.h"
#include "engine/vm_instructions.h"
#include "platform/ending_signals.h"
#include "platform/standard_output.h"

#if defined(__GNUC__)
#define ZVB_LIKELY(x) __builtin_expect(!!(x), 1)
#define ZVB_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define ZVB_LIKELY(x) (x)
#define ZVB_UNLIKELY(x) (x)
#endif
// Dispatch through a table of label addresses where the compiler has them; one
// switch otherwise (or when ZVB_SWITCH_DISPATCH is defined, to compare the two).
#if defined(__GNUC__) && !defined(ZVB_SWITCH_DISPATCH)
#define ZVB_COMPUTED_GOTO 1
#else
#define ZVB_COMPUTED_GOTO 0
#endif

namespace zvb {

namespace {

// ---- Dispatch tables: every opcode's handler position, from opcodes.def and
// quick_opcodes.def.

// The compiled instructions whose handler has fast paths of its own that stand in
// for its general path (caches, members read and written in place) and that also have
// a general handler, which does what the instruction does through the slow paths
// alone. With the fast paths off (engine/fast_paths.h) the run loop dispatches these
// to their general handler, and runs the compiled code, not the run stream. The
// operand fast paths of the arithmetic and comparison instructions are no such path:
// they are those instructions' own rules (their errors are worded their own way).
#define ZVB_GENERAL_OPCODES(X) X(INDEX) X(INDEX_STORE) X(GET_FIELD) X(LOAD_GLOBAL) X(STORE_GLOBAL) X(CALL) X(CALL_VALUE)

constexpr size_t kDefinedOpcodes = 0
#define ZVB_OPCODE(num, name, layout, effect) +1
#include "engine/opcodes.def"
#undef ZVB_OPCODE
    + kQuickOpcodeCount;
#define VM_COUNT_ONE(name) +1
constexpr size_t kGeneralHandlers = 0 ZVB_GENERAL_OPCODES(VM_COUNT_ONE);
#undef VM_COUNT_ONE

// Position of each opcode's handler in the label list of run_loop (the compiled
// instructions, then the fused ones of the run stream, then the general handlers);
// numbers the machine does not know map to the position after the last (op_invalid).
// With `general`, the positions the fast paths off dispatch to: the general handlers
// where there are some, and no fused instruction.
constexpr std::array<uint8_t, 256> make_handler_positions(bool general) {
    std::array<uint8_t, 256> pos{};
    for (auto& p : pos) p = static_cast<uint8_t>(kDefinedOpcodes + kGeneralHandlers);
    uint8_t i = 0;
#define ZVB_OPCODE(num, name, layout, effect) pos[num] = i++;
#include "engine/opcodes.def"
#undef ZVB_OPCODE
    for (size_t q = 0; q < kQuickOpcodeCount; ++q, ++i)
        if (!general) pos[kFirstQuickOpcode + q] = i;
#define VM_GENERAL_POSITION(name)                                  \
    if (general) pos[static_cast<uint8_t>(Op::name)] = i;          \
    ++i;
    ZVB_GENERAL_OPCODES(VM_GENERAL_POSITION)
#undef VM_GENERAL_POSITION
    return pos;
}
constexpr std::array<uint8_t, 256> kHandlerPosition = make_handler_positions(false);
constexpr std::array<uint8_t, 256> kGeneralPosition = make_handler_positions(true);

// ---- Small value writers for the fast paths. The target holds a scalar, so
// overwriting it releases nothing.

inline void set_int(Value& v, int64_t n) {
    v.type = ValueType::INT64;
    v.sub_flag = 0;
    v.i = n;
}
inline void set_double(Value& v, double x) {
    v.type = ValueType::FLOAT64;
    v.sub_flag = 0;
    v.d = x;
}
// A number that a fast path computed (INT64 or FLOAT64, no date flag).
inline void set_number(Value& v, const Value& n) {
    v.type = n.type;
    v.sub_flag = 0;
    v.bits = n.bits;
}
inline void set_bool(Value& v, bool b) {
    v.type = ValueType::BOOLEAN;
    v.sub_flag = 0;
    v.bits = b ? 1 : 0;
}
inline bool both(const Value& a, const Value& b, ValueType t) { return a.type == t && b.type == t; }
// Exchanges two stack slots as they are: each keeps owning what it holds, so no count
// changes.
inline void swap_slots(Value& a, Value& b) {
    if (&a == &b) return;
    unsigned char t[sizeof(Value)];
    std::memcpy(t, static_cast<const void*>(&a), sizeof t);
    std::memcpy(static_cast<void*>(&a), static_cast<const void*>(&b), sizeof t);
    std::memcpy(static_cast<void*>(&b), t, sizeof t);
}

// Pushes onto a slot at or above the top, which holds no heap value: nothing to
// release, so the old contents are simply overwritten.
ZVB_ALWAYS_INLINE void push_copy(Value* slot, const Value& v) {
    if (is_heap_type(v.type) && v.heap) heap_object_retain(v.heap);
    slot->type = v.type;
    slot->sub_flag = v.sub_flag;
    slot->bits = v.bits;
}
// Moves a slot's value as it is into another slot, which held nothing to release; the
// source is left to be overwritten or cleared.
ZVB_ALWAYS_INLINE void move_slot(Value* to, const Value* from) {
    to->type = from->type;
    to->sub_flag = from->sub_flag;
    to->bits = from->bits;
}
// Lays out the parameters of a call of a function value [name, bound values...] (its
// `items`): the bound values copied from `first` on, then the `argc` arguments standing
// at `args` moved right after them. `first` is `args` or the slot just below (the
// function value's own, which the caller has taken over); the slots written above the
// arguments hold nothing to release.
ZVB_ALWAYS_INLINE void place_bound_call(Value* first, Value* args, size_t argc, const std::vector<Value>& items) {
    const size_t bound = items.size() - 1;
    Value* to = first + bound;
    if (to > args) {
        for (size_t i = argc; i-- > 0;) move_slot(to + i, args + i);
    } else if (to < args) {
        for (size_t i = 0; i < argc; ++i) move_slot(to + i, args + i);
    }
    for (size_t i = 0; i < bound; ++i) push_copy(first + i, items[i + 1]);
}
// Moves the popped top into `slot` when the slot holds a scalar (nothing to
// release); false when the slot holds a heap value that must be released.
inline bool store_over_scalar(Value* slot, Value* top) {
    if (is_heap_type(slot->type)) return false;
    slot->type = top->type;
    slot->sub_flag = top->sub_flag;
    slot->bits = top->bits;
    top->type = ValueType::NONE;
    return true;
}

// Widens the INT64 of an INT64-FLOAT64 pair (either order) to FLOAT64; false for
// any other pair. Both are scalars on the stack, so nothing is released.
inline bool widen_mixed(Value& a, Value& b) {
    if (a.type == ValueType::INT64 && b.type == ValueType::FLOAT64) {
        set_double(a, static_cast<double>(a.i));
        return true;
    }
    if (a.type == ValueType::FLOAT64 && b.type == ValueType::INT64) {
        set_double(b, static_cast<double>(b.i));
        return true;
    }
    return false;
}
inline bool is_number(const Value& v) { return v.type == ValueType::INT64 || v.type == ValueType::FLOAT64; }
inline bool number_pair(const Value& a, const Value& b) { return is_number(a) && is_number(b); }

inline bool int_compare(Op op, int64_t x, int64_t y) {
    switch (op) {
        case Op::EQ: return x == y;
        case Op::NE: return x != y;
        case Op::LT: return x < y;
        case Op::GT: return x > y;
        case Op::LE: return x <= y;
        default: return x >= y;
    }
}

// Exact int64 ADD, SUB, MUL; false on overflow.
inline bool int_arith(Op op, int64_t x, int64_t y, int64_t& r) {
    switch (op) {
        case Op::ADD: return !__builtin_add_overflow(x, y, &r);
        case Op::SUB: return !__builtin_sub_overflow(x, y, &r);
        default: return !__builtin_mul_overflow(x, y, &r);
    }
}
inline double float_arith(Op op, double x, double y) {
    switch (op) {
        case Op::ADD: return x + y;
        case Op::SUB: return x - y;
        default: return x * y;
    }
}
// ADD, SUB, MUL of two INT64 in place: exact, or FLOAT64 on overflow.
inline void int_arith_in_place(Op op, Value& a, int64_t y) {
    int64_t r;
    if (ZVB_LIKELY(int_arith(op, a.i, y, r)))
        a.i = r;
    else
        set_double(a, int64_overflowed(float_arith(op, static_cast<double>(a.i), static_cast<double>(y))));
}

// The fused instructions' number rules, each the general rule's for its pairs. The
// result goes into r, which holds no heap value and may be a or b; false, with r
// untouched, for any pair the rule leaves to the general path.
//
// The types of an operand pair, as one number to compare with the pairs below.
constexpr unsigned type_pair(ValueType a, ValueType b) { return static_cast<unsigned>(a) << 8 | static_cast<unsigned>(b); }
inline unsigned type_pair(const Value& a, const Value& b) { return type_pair(a.type, b.type); }
constexpr unsigned kIntInt = type_pair(ValueType::INT64, ValueType::INT64);
constexpr unsigned kFloatFloat = type_pair(ValueType::FLOAT64, ValueType::FLOAT64);
constexpr unsigned kIntFloat = type_pair(ValueType::INT64, ValueType::FLOAT64);
constexpr unsigned kFloatInt = type_pair(ValueType::FLOAT64, ValueType::INT64);

// ADD, SUB, MUL: two INT64 exact (FLOAT64 on overflow), else the INT64 widened.
ZVB_ALWAYS_INLINE bool number_arith(Op op, const Value& a, const Value& b, Value& r) {
    const unsigned pair = type_pair(a, b);
    if (pair == kFloatFloat) {
        set_double(r, float_arith(op, a.d, b.d));
        return true;
    }
    if (pair == kIntInt) {
        int64_t x;
        if (ZVB_LIKELY(int_arith(op, a.i, b.i, x)))
            set_int(r, x);
        else
            set_double(r, int64_overflowed(float_arith(op, static_cast<double>(a.i), static_cast<double>(b.i))));
        return true;
    }
    if (pair == kIntFloat) {
        set_double(r, float_arith(op, static_cast<double>(a.i), b.d));
        return true;
    }
    if (pair == kFloatInt) {
        set_double(r, float_arith(op, a.d, static_cast<double>(b.i)));
        return true;
    }
    return false;
}
enum class ForStep { MOVED, STALLED, OTHER };
// A counter and a step of two number types (or no numbers): kept out of line, since
// inlined into both fused FOR steps and FOR_ADD it cost every handler of the run loop.
__attribute__((noinline)) ForStep for_step_mixed(Value& var, const Value& step) {
    Value sum;
    if (!number_arith(Op::ADD, var, step, sum)) return ForStep::OTHER;
    if (for_step_stalled(var, step, sum)) return ForStep::STALLED;
    set_number(var, sum);
    return ForStep::MOVED;
}
// FOR_ADD on a counter and a step that are numbers, the counter grown in place
// (for_step_stalled): MOVED, or STALLED with the counter as it was; OTHER, with
// nothing done, for any other pair, which the general rule takes.
ZVB_ALWAYS_INLINE ForStep for_step_in_place(Value& var, const Value& step) {
    const unsigned pair = type_pair(var, step);
    if (pair == kIntInt) {
        // An overflowed sum lies beyond every integer (int64_overflowed): it moved.
        int_arith_in_place(Op::ADD, var, step.i);
        return ForStep::MOVED;
    }
    if (pair == kFloatFloat) {
        const double sum = var.d + step.d;
        if (ZVB_UNLIKELY(sum == var.d) && step.d != 0) return ForStep::STALLED;
        set_double(var, sum);
        return ForStep::MOVED;
    }
    return for_step_mixed(var, step);
}
// MOD of two INT64 or two FLOAT64.
inline bool number_mod(const Value& a, const Value& b, Value& r) {
    if (both(a, b, ValueType::INT64)) {
        set_int(r, int64_mod(a.i, b.i));
        return true;
    }
    if (!both(a, b, ValueType::FLOAT64)) return false;
    set_double(r, float_mod(a.d, b.d));
    return true;
}
// The operator of a fused local-and-constant operation (ADD_LC, SUB_LC, MUL_LC), and
// the comparison of a fused local-and-constant comparison (LT_LC..NE_LC).
constexpr Op lc_arith_op(Op op) { return op == Op::ADD_LC ? Op::ADD : op == Op::SUB_LC ? Op::SUB : Op::MUL; }
constexpr Op lc_compare_op(Op op) {
    return op == Op::LT_LC   ? Op::LT
           : op == Op::GT_LC ? Op::GT
           : op == Op::LE_LC ? Op::LE
           : op == Op::GE_LC ? Op::GE
           : op == Op::EQ_LC ? Op::EQ
                             : Op::NE;
}

// EQ..GE of two INT64 or two FLOAT64.
ZVB_ALWAYS_INLINE bool number_compare(Op op, const Value& a, const Value& b, bool& truth) {
    const unsigned pair = type_pair(a, b);
    if (pair == kIntInt) {
        truth = int_compare(op, a.i, b.i);
        return true;
    }
    if (pair != kFloatFloat) return false;
    truth = compare_doubles(a.d, b.d, op);
    return true;
}

// ---- Slow paths, called with the state written back.

[[noreturn]] void throw_underflow(VM& vm) { throw zvError(kErrStackUnderflow, "Stack underflow", vm_current_line(vm)); }
[[noreturn]] void throw_division_by_zero(VM& vm) {
    throw zvError(kErrDivisionByZero, "Division by zero", vm_current_line(vm));
}

inline bool head_has_work(const VM& vm);

// Where ADD, SUB, MUL or DIV (plain, or with a local and a constant) meets an array:
// the element-wise chain whose first operator is the instruction `back` bytes before
// the frame's next one (engine/array_chains.h), its first `on_stack` operands on the
// stack. When the chain finishes, its result stands where the operator's would, and
// the frame goes on after the chain. Not while the loop head has work (a trace, a
// debugger, queued finalisers), which sees every instruction.
bool array_chain(VM& vm, size_t back, size_t on_stack) {
    if (head_has_work(vm)) return false;
    CallFrame& f = vm.frames.back();
    const size_t at = f.ip - back;
    size_t length = 0;
    if (!vm_array_chain(vm, *f.chunk, at, vm.stack.data() + f.base, on_stack, length)) return false;
    f.ip = at + length;
    return true;
}
inline bool chain_operator(Op op) { return op == Op::ADD || op == Op::SUB || op == Op::MUL || op == Op::DIV; }

// Binary operators off the fast paths: arrays element-wise (whole chains of them at
// once where array_chain can), strings by the string rules, all else through
// arith_helper; comparisons and logic broadcast over arrays.
void binary_slow(VM& vm, Op op) {
    if (vm.stack_top < 2) throw_underflow(vm);
    const Value* top = vm.stack.data() + vm.stack_top;
    if (chain_operator(op) && (top[-2].is_array() || top[-1].is_array()) && array_chain(vm, 1, 2)) return;
    Value b = vm_pop(vm);
    Value a = vm_pop(vm);
    switch (op) {
        case Op::EQ:
        case Op::NE:
        case Op::LT:
        case Op::GT:
        case Op::LE:
        case Op::GE: vm_push(vm, vec_binary_op(a, b, op)); return;
        case Op::AND:
        case Op::OR: vm_push(vm, vec_logic(a, b, op)); return;
        case Op::CONCAT: {
            std::string s = value_to_string(a);
            append_display_text(s, b);
            vm_push(vm, value_from_string(std::move(s)));
            return;
        }
        default: vm_push(vm, binary_op_consuming(std::move(a), std::move(b), op)); return;
    }
}

// FOR_ADD off its number paths: ADD's general rule on the counter and the step (never
// an array chain, which starts at an operator of its own); true when the step left
// the counter as it was and the loop ends (both popped).
bool for_add_slow(VM& vm) {
    if (vm.stack_top < 2) throw_underflow(vm);
    Value step = vm_pop(vm);
    Value counter = vm_pop(vm);
    for_step_check(counter, step);
    Value sum = binary_op(counter, step, Op::ADD);
    if (for_step_stalled(counter, step, sum)) return true;
    vm_push(vm, std::move(sum));
    return false;
}

void unary_slow(VM& vm, Op op) {
    Value v = vm_pop(vm);
    switch (op) {
        case Op::NEG: vm_push(vm, unary_negate(v)); return;
        case Op::BNOT: vm_push(vm, unary_bnot(v)); return;
        default: vm_push(vm, vec_not(v)); return;
    }
}

// A fused local-and-constant instruction off its fast path: the operator's general
// rule with the local as left and the constant as right operand (a chain of array
// operations where array_chain can).
void fused_slow(VM& vm, Op op, uint16_t s, uint16_t k) {
    const CallFrame& f = vm.frames.back();
    if (chain_operator(op) && (vm.stack[f.base + s].is_array() || f.chunk->constants[k].is_array()) &&
        array_chain(vm, static_cast<size_t>(opcode_length(static_cast<uint8_t>(Op::ADD_LC))), 0))
        return;
    Value a = vm.stack[f.base + s];
    const Value& b = f.chunk->constants[k];
    vm_push(vm, op >= Op::EQ && op <= Op::GE ? vec_binary_op(a, b, op) : binary_op(a, b, op));
}

// The variable that the instruction at `next` (in the stream starting at `code`)
// stores into, when it is a store of a local slot below `operands` or a plain store
// of a global (no constant, no reactive binding); null for anything else.
const Value* append_target(const VM& vm, const Chunk& chunk, const uint8_t* code, const uint8_t* next,
                           const Value* bp, const Value* operands) {
    if (static_cast<size_t>(next - code) + 3 > chunk.code.size()) return nullptr;
    if (*next == static_cast<uint8_t>(Op::STORE_LOCAL)) {
        const Value* slot = bp + read_u16(next + 1);
        return slot < operands ? slot : nullptr;
    }
    if (*next == static_cast<uint8_t>(Op::STORE_GLOBAL)) {
        const InlineCacheEntry& e = chunk.global_cache[read_u16(next + 1)];
        if (e.stamp == vm.generation && (e.flags & kCachePlainStore)) return &vm.globals[e.index];
    }
    return nullptr;
}

// Whether the instruction at `next` (in the stream starting at `code`) stores into
// local slot s.
inline bool stores_local(const Chunk& chunk, const uint8_t* code, const uint8_t* next, uint16_t s) {
    return static_cast<size_t>(next - code) + 3 <= chunk.code.size() &&
           *next == static_cast<uint8_t>(Op::STORE_LOCAL) && read_u16(next + 1) == s;
}

void print_top(VM& vm) {
    Value v = vm_pop(vm);
    output_print(vm, value_to_string(v));
}

void cast_top(VM& vm, uint8_t tag) { vm_push(vm, cast_value(vm_pop(vm), tag)); }

void trace_instruction(const Chunk& chunk, size_t at) {
    int32_t line = chunk.lines[at];
    if (line < 1) return;
    std::fprintf(stderr, "[TRACE] line %d op %d\n", line, chunk.code[at]);
    std::fflush(stderr);
}

// Every kPeriodicInterval instructions: a signal's end (the run goes no further), the
// periodic callback, the event pump and the external stop. Returns true when the run must
// end (external stop). The frame index is the next instruction to run.
bool periodic_round(VM& vm) {
    stop_here_if_ending();
    if (vm.periodic_callback) vm.periodic_callback();
    if (!vm.event_handlers.empty()) vm_pump_events(vm);
    if (!vm.external_stop.exchange(false)) return false;
    const CallFrame& f = vm.frames.back();
    int32_t line = f.ip < f.chunk->lines.size() ? f.chunk->lines[f.ip] : 0;
    output_write(vm, "STOP (external) at line " + std::to_string(line) +
                         ". Type RESUME or call zvb_resume to continue.\n");
    vm.stopped = true;
    return true;
}

void stop_instruction(VM& vm) {
    output_write(vm, "STOP at line " + std::to_string(vm_current_line(vm)) + ". Type RESUME to continue.\n");
    vm.stopped = true;
}

// The END statement: stops every run of the machine and closes the media (which an
// ASYNC task's machine leaves to the thread that opened them).
void end_abort(VM& vm) {
    vm.stopped = false;
    vm.abort_requested = true;
    debug_program_ended(vm);
    if (!vm.tears_down_media) return;
    destroy_audio_stream();
    graphics_close();
}

[[noreturn]] void throw_value(VM& vm) {
    Value v = vm_pop(vm);
    throw std::runtime_error(value_to_string(v));
}

// Releases the values of [from, to), which leave the live part of the stack; true
// when one of them was the last reference to its object.
ZVB_ALWAYS_INLINE bool clear_slots(Value* from, Value* to) {
    bool last = false;
    for (; from < to; ++from) {
        if (!is_heap_type(from->type)) continue;
        HeapObject* h = from->heap;
        from->type = ValueType::NONE;
        if (h && heap_object_drop(h)) {
            heap_object_release_last(h);
            last = true;
        }
    }
    return last;
}
ZVB_ALWAYS_INLINE void set_none(Value& v) {
    v.type = ValueType::NONE;
    v.sub_flag = 0;
}

// A call through a global holding [name, bound values...] that names `fn`: its
// parameters laid out from `base`, where the `argc` arguments stand. False, with
// nothing done, when the value held names another function or count. Out of line,
// so that the direct calls beside it keep their registers.
__attribute__((noinline)) bool place_global_bound_call(const Value& held, const FuncProto& fn, Value* base,
                                                       size_t argc) {
    const std::vector<Value>* items = bound_call_items(held, fn, argc);
    if (!items) return false;
    place_bound_call(base, base, argc, *items);
    return true;
}

// The catch path: the innermost TRY handler opened by a frame of this run (frames at
// or above the run's base) takes the error: its frames are removed, the stack goes
// back to where it was at TRY, the error globals are set and the frame that executed
// TRY continues at the handler. False when this run has no such handler.
bool enter_handler(VM& vm, const char* message, int32_t line) {
    auto& records = vm.try_stack;
    while (!records.empty() && records.back().frame_count > vm.frames.size()) records.pop_back();
    if (records.empty() || records.back().frame_count <= vm.run_base_frame) return false;
    const TryRecord rec = records.back();
    records.pop_back();
    std::string text(message);
    vm.frames.resize(rec.frame_count);
    for (size_t i = rec.stack_top; i < vm.stack_top; ++i) vm.stack[i] = Value();
    vm.stack_top = rec.stack_top;
    vm_set_global(vm, "ERR", value_from_int64(1));
    vm_set_global(vm, "ERL", value_from_int64(line));
    vm_set_global(vm, "ERRMSG$", value_from_string(std::move(text)));
    vm_set_global(vm, "STACK$", value_from_string("line " + std::to_string(line)));
    vm.frames.back().ip = rec.handler;
    return true;
}

// Whether the loop head has work before the next instruction.
inline bool head_has_work(const VM& vm) {
    return vm.trace || vm.finalisers_due || !vm.reactive_pending.empty() ||
           (vm.debugger && vm.debugger->attached());
}

[[noreturn]] void unknown_opcode(uint8_t op) { throw std::runtime_error("Unknown opcode: " + std::to_string(op)); }

void run_loop(VM& vm) {
    if (vm.abort_requested) return;
    // Read once per run: a run keeps to one stream and one dispatch table.
    const bool fast = fast_paths_enabled();

    CallFrame* frame;
    Chunk* chunk;
    const uint8_t* code;      // the run stream (Chunk::run_code)
    const uint8_t* compiled;  // the compiled code, at the same offsets
    const uint8_t* ip;
    const Value* consts;
    Value* stk;  // stack start
    Value* sp;   // next free slot
    Value* lim;  // stack end
    Value* bp;   // local slot 0
    int32_t counter;
    // The loop head's slow part runs when the counter reaches this: at the periodic
    // round, and before every instruction while there is more to do there (tracing,
    // a debugger, queued finalisers or reactive changes). Everything that can switch
    // those runs under VM_PROTECT, whose VM_LOAD recomputes it.
    int32_t head_limit;
    bool released_last = false;  // a return released a last reference (frame_return)

#define VM_SAVE()                                              \
    do {                                                       \
        frame->ip = static_cast<size_t>(ip - code);            \
        vm.stack_top = static_cast<size_t>(sp - stk);          \
        vm.instruction_counter = counter;                      \
    } while (0)
// The innermost frame's locals only (the stack has not moved).
#define VM_LOAD_FRAME()                                        \
    do {                                                       \
        frame = &vm.frames.back();                             \
        chunk = frame->chunk;                                  \
        code = fast ? chunk->run_code.data() : chunk->code.data(); \
        compiled = chunk->code.data();                         \
        ip = code + frame->ip;                                 \
        consts = chunk->constants.data();                      \
        bp = stk + frame->base;                                \
    } while (0)
#define VM_LOAD()                                              \
    do {                                                       \
        stk = vm.stack.data();                                 \
        VM_LOAD_FRAME();                                       \
        sp = stk + vm.stack_top;                               \
        lim = stk + vm.stack.in_use();                         \
        counter = vm.instruction_counter;                      \
        head_limit = head_has_work(vm) ? 0 : kPeriodicInterval; \
    } while (0)
#define VM_PROTECT(...)                                        \
    do {                                                       \
        VM_SAVE();                                             \
        __VA_ARGS__;                                           \
        VM_LOAD();                                             \
    } while (0)
// For what may run program code on this machine: a run whose program ended (END) or
// stopped (STOP, the external stop) inside that code returns too.
#define VM_PROTECT_REENTRY(...)                                \
    do {                                                       \
        VM_PROTECT(__VA_ARGS__);                               \
        if (ZVB_UNLIKELY(vm.abort_requested || vm.stopped)) return; \
    } while (0)
// Releases the value just above the top (a popped operand or a replaced value);
// only a last reference, which may destroy the object or queue its finaliser, goes
// out of line.
#define VM_DROP()                                              \
    do {                                                       \
        if (is_heap_type(sp->type)) {                          \
            HeapObject* dropped_ = sp->heap;                   \
            set_none(*sp);                                     \
            if (dropped_ && heap_object_drop(dropped_))        \
                VM_PROTECT(heap_object_release_last(dropped_)); \
        }                                                      \
    } while (0)
#define VM_NEED(n)                                             \
    do {                                                       \
        if (ZVB_UNLIKELY(sp - stk < (n))) {                    \
            VM_SAVE();                                         \
            throw_underflow(vm);                               \
        }                                                      \
    } while (0)
#define VM_ROOM()                                              \
    do {                                                       \
        if (ZVB_UNLIKELY(sp == lim)) VM_PROTECT(vm_reserve_stack(vm, vm.stack.in_use() + 1)); \
    } while (0)

    VM_LOAD();

#if ZVB_COMPUTED_GOTO
    static const void* const kLabels[] = {
#define ZVB_OPCODE(num, name, layout, effect) &&op_##name,
#include "engine/opcodes.def"
#undef ZVB_OPCODE
#define ZVB_QUICK_OPCODE(name, family, same_a, same_b, ...) &&quick_##name,
#include "engine/quick_opcodes.def"
#undef ZVB_QUICK_OPCODE
#define VM_GENERAL_LABEL(name) &&general_##name,
        ZVB_GENERAL_OPCODES(VM_GENERAL_LABEL)
#undef VM_GENERAL_LABEL
        &&op_invalid};
    static_assert(sizeof kLabels / sizeof kLabels[0] == kDefinedOpcodes + kGeneralHandlers + 1, "one label per handler");
    // Indexed by the opcode byte itself (built once, thread-safely), so a dispatch is
    // one load and one jump.
    static const std::array<const void*, 256> kDispatch = [] {
        std::array<const void*, 256> table{};
        for (size_t op = 0; op < table.size(); ++op) table[op] = kLabels[kHandlerPosition[op]];
        return table;
    }();
    static const std::array<const void*, 256> kGeneralDispatch = [] {
        std::array<const void*, 256> table{};
        for (size_t op = 0; op < table.size(); ++op) table[op] = kLabels[kGeneralPosition[op]];
        return table;
    }();
    const void* const* const dispatch = fast ? kDispatch.data() : kGeneralDispatch.data();
#define VM_CASE(name) op_##name:
#define VM_QUICK_CASE(name) quick_##name:
#define VM_GENERAL_CASE(name) general_##name:
#define VM_DISPATCH()                                                        \
    do {                                                                     \
        if (ZVB_UNLIKELY(++counter >= head_limit)) goto loop_head_slow;      \
        goto* dispatch[*ip];                                                 \
    } while (0)
// Runs the instruction at ip as compiled (a fused one off its fast path).
#define VM_COMPILED() goto* kDispatch[compiled[ip - code]]
#define VM_SWITCH() goto* dispatch[*ip];
#define VM_DEFAULT() op_invalid:
#define VM_END_SWITCH()
#else
    // Switch cases: the opcode byte, or 256 + the byte for a general handler.
    static const std::array<uint16_t, 256> kGeneralCase = [] {
        std::array<uint16_t, 256> table{};
        for (size_t op = 0; op < table.size(); ++op)
            table[op] = kGeneralPosition[op] == kHandlerPosition[op] ? static_cast<uint16_t>(op)
                        : kGeneralPosition[op] == kDefinedOpcodes + kGeneralHandlers ? uint16_t{kQuickUnknown}
                                                                                      : static_cast<uint16_t>(256 + op);
        return table;
    }();
    unsigned opcase;
#define VM_CASE(name) case static_cast<uint8_t>(Op::name):
#define VM_QUICK_CASE(name) case static_cast<uint8_t>(QuickOp::name):
#define VM_GENERAL_CASE(name) case 256 + static_cast<unsigned>(Op::name):
#define VM_DISPATCH()                                                        \
    do {                                                                     \
        if (ZVB_UNLIKELY(++counter >= head_limit)) goto loop_head_slow;      \
        goto loop_dispatch;                                                  \
    } while (0)
#define VM_COMPILED()                                                        \
    do {                                                                     \
        opcase = compiled[ip - code];                                        \
        goto loop_switch;                                                    \
    } while (0)
#define VM_SWITCH() loop_dispatch: opcase = fast ? *ip : kGeneralCase[*ip]; loop_switch: switch (opcase) {
#define VM_DEFAULT() default:
#define VM_END_SWITCH() }
#endif

    VM_DISPATCH();

loop_head_slow:
    if (!vm.reactive_pending.empty()) VM_PROTECT_REENTRY(vm_run_reactive_pending(vm));
    if (counter >= kPeriodicInterval) {
        counter = 0;
        bool end = false;
        VM_PROTECT(end = periodic_round(vm));
        if (end || vm.abort_requested || vm.stopped) return;
    }
    if (vm.finalisers_due) VM_PROTECT_REENTRY(vm_run_finalisers(vm));
    if (vm.trace) trace_instruction(*chunk, static_cast<size_t>(ip - code));
    if (vm.debugger && vm.debugger->attached()) {
        const size_t at = static_cast<size_t>(ip - code);
        const int32_t line = at < chunk->lines.size() ? chunk->lines[at] : 0;
        if (line >= 1) {
            const Chunk* const stopped_in = chunk;
            const size_t depth = vm.frames.size();
            // The hook may block until resumed, or let a host stop hook run code.
            VM_PROTECT_REENTRY(debug_line_hook(vm, line));
            // A stop that moved execution (or changed the frames) runs the instruction
            // at the new place only after the loop head has run again for it.
            if (chunk != stopped_in || vm.frames.size() != depth || static_cast<size_t>(ip - code) != at)
                VM_DISPATCH();
        }
    }

    VM_SWITCH()

// An instruction with one u16 operand `n` that pushes a copy of SOURCE.
#define VM_PUSH_CASE(NAME, SOURCE)                                           \
    VM_CASE(NAME) {                                                          \
        uint16_t n = read_u16(ip + 1);                                       \
        ip += 3;                                                             \
        VM_ROOM();                                                           \
        push_copy(sp++, SOURCE);                                             \
        VM_DISPATCH();                                                       \
    }
// Instructions done out of line, without and with one u16 operand `n`.
#define VM_SLOW_CASE(NAME, ...)                                              \
    VM_CASE(NAME) {                                                          \
        ++ip;                                                                \
        VM_PROTECT(__VA_ARGS__);                                             \
        VM_DISPATCH();                                                       \
    }
#define VM_SLOW_U16_CASE(NAME, ...)                                          \
    VM_CASE(NAME) {                                                          \
        uint16_t n = read_u16(ip + 1);                                       \
        ip += 3;                                                             \
        VM_PROTECT(__VA_ARGS__);                                             \
        VM_DISPATCH();                                                       \
    }

    VM_PUSH_CASE(PUSH_CONST, consts[n])
    VM_PUSH_CASE(LOAD_LOCAL, bp[n])
    VM_PUSH_CASE(LOAD_STATIC, chunk->statics[n])
    VM_CASE(STORE_LOCAL) {
        uint16_t s = read_u16(ip + 1);
        ip += 3;
        VM_NEED(1);
        --sp;
        if (ZVB_LIKELY(bp + s != sp) && !store_over_scalar(bp + s, sp)) {
            std::swap(bp[s], *sp);  // the slot's old value goes above the top
            VM_DROP();
        }
        // A slot at or above the top (stack popped below the frame) lifts the top.
        if (ZVB_UNLIKELY(bp + s >= sp)) sp = bp + s + 1;
        VM_DISPATCH();
    }
    VM_CASE(LOAD_GLOBAL) {
        uint16_t n = read_u16(ip + 1);
        ip += 3;
        VM_ROOM();
        const InlineCacheEntry& e = chunk->global_cache[n];
        if (ZVB_LIKELY(e.stamp == vm.generation)) {
            const Value& g = vm.globals[e.index];
            if (ZVB_LIKELY(g.type != ValueType::NONE)) {
                push_copy(sp++, g);
                VM_DISPATCH();
            }
        }
        VM_PROTECT_REENTRY(vm_push(vm, load_global_slow(vm, *chunk, n)));
        VM_DISPATCH();
    }
    VM_CASE(STORE_GLOBAL) {
        uint16_t n = read_u16(ip + 1);
        ip += 3;
        VM_NEED(1);
        const InlineCacheEntry& e = chunk->global_cache[n];
        if (ZVB_LIKELY(e.stamp == vm.generation && (e.flags & kCachePlainStore))) {
            Value& g = vm.globals[e.index];
            if (!store_over_scalar(&g, --sp)) {
                std::swap(g, *sp);
                VM_DROP();
            }
            VM_DISPATCH();
        }
        VM_PROTECT(store_global_slow(vm, *chunk, n));
        VM_DISPATCH();
    }

// ADD (or `&`) of two strings in place, without a new string:
// - one of them is held by nothing but the stack (the result of the step before, as
//   in "w" + STR$(I) + "x"): it takes the other's text and stands as the result;
// - `V = V + X`, where the next instruction stores into V and V's string is
//   referenced only by V and the left operand: the text grows (its capacity
//   doubles), both operands are popped and the store is done too.
// Anything else (a shared string, another target) takes the general rule.
#define VM_APPEND_IN_PLACE()                                                 \
    do {                                                                     \
        if (sp - stk >= 2 && sp[-2].type == ValueType::STRING && sp[-1].type == ValueType::STRING && sp[-2].heap && \
            fast) {                                                          \
            if (add_strings_in_place(sp[-2], sp[-1])) {                      \
                --sp;                                                        \
                VM_DROP(); /* the operand that took no text */               \
                VM_DISPATCH();                                               \
            }                                                                \
            const bool shared_once = heap_object_count(sp[-2].heap) == 2;    \
            const Value* target = shared_once && head_limit ? append_target(vm, *chunk, code, ip, bp, sp - 2) : nullptr; \
            if (target && target->type == ValueType::STRING && target->heap == sp[-2].heap) { \
                sp[-2].str()->text.append(value_text(sp[-1]));               \
                ip += 3;                                                     \
                --sp;                                                        \
                VM_DROP();          /* the right operand */                  \
                --sp;                                                        \
                /* the variable keeps a reference: this is never the last */ \
                heap_object_drop(sp->heap);                                  \
                set_none(*sp);                                               \
                VM_DISPATCH();                                               \
            }                                                                \
        }                                                                    \
    } while (0)

// A binary operator whose two INT64 or two FLOAT64 operands are handled in place
// (the left operand overwritten with the result, the top lowered); every other pair
// takes the general rule.
#define VM_BINARY_CASE(NAME, INT_CASE, FLOAT_CASE) VM_BINARY_CASE_OR(NAME, INT_CASE, FLOAT_CASE, (void)0)
// The same, with OTHER tried (operands a and b) before the general rule.
#define VM_BINARY_CASE_OR(NAME, INT_CASE, FLOAT_CASE, OTHER)                 \
    VM_CASE(NAME) {                                                          \
        ++ip;                                                                \
        if (ZVB_LIKELY(sp - stk >= 2)) {                                     \
            Value& a = sp[-2];                                               \
            Value& b = sp[-1];                                               \
            if (both(a, b, ValueType::INT64)) {                              \
                INT_CASE;                                                    \
                --sp;                                                        \
                VM_DISPATCH();                                               \
            }                                                                \
            if (both(a, b, ValueType::FLOAT64)) {                            \
                FLOAT_CASE;                                                  \
                --sp;                                                        \
                VM_DISPATCH();                                               \
            }                                                                \
            OTHER;                                                           \
        }                                                                    \
        VM_PROTECT(binary_slow(vm, Op::NAME));                               \
        VM_DISPATCH();                                                       \
    }
// One INT64 and one FLOAT64 operand: the integer is widened, as the general rule
// does for ADD, SUB, MUL and DIV, and FLOAT_CASE gives the result.
#define VM_MIXED(FLOAT_CASE)                                                 \
    if (widen_mixed(a, b)) {                                                 \
        FLOAT_CASE;                                                          \
        --sp;                                                                \
        VM_DISPATCH();                                                       \
    }
#define VM_DIVISION_BY_ZERO()                                                \
    do {                                                                     \
        VM_SAVE();                                                           \
        throw_division_by_zero(vm);                                          \
    } while (0)
#define VM_ARITH_FLOAT(NAME) set_double(a, float_arith(Op::NAME, a.d, b.d))
#define VM_ARITH_CASE(NAME, OTHER)                                           \
    VM_BINARY_CASE_OR(NAME, int_arith_in_place(Op::NAME, a, b.i), VM_ARITH_FLOAT(NAME), \
                      VM_MIXED(VM_ARITH_FLOAT(NAME)); OTHER)
    VM_ARITH_CASE(ADD, VM_APPEND_IN_PLACE())
    VM_ARITH_CASE(SUB, (void)0)
    VM_ARITH_CASE(MUL, (void)0)
#undef VM_ARITH_CASE
#undef VM_ARITH_FLOAT

    VM_CASE(DIV) {
        ++ip;
        if (ZVB_LIKELY(sp - stk >= 2) && (number_pair(sp[-2], sp[-1]))) {
            double x = sp[-2].type == ValueType::INT64 ? static_cast<double>(sp[-2].i) : sp[-2].d;
            double y = sp[-1].type == ValueType::INT64 ? static_cast<double>(sp[-1].i) : sp[-1].d;
            if (ZVB_LIKELY(y != 0 && !std::isnan(y))) {
                set_double(sp[-2], x / y);
                --sp;
                VM_DISPATCH();
            }
            // The general rule words the error of a pair with an integer its own way.
            if (both(sp[-2], sp[-1], ValueType::FLOAT64)) VM_DIVISION_BY_ZERO();
        }
        VM_PROTECT(binary_slow(vm, Op::DIV));
        VM_DISPATCH();
    }
    VM_BINARY_CASE(IDIV, if (ZVB_UNLIKELY(b.i == 0)) VM_DIVISION_BY_ZERO(); int64_t q;
                   if (ZVB_LIKELY(int64_idiv(a.i, b.i, q))) a.i = q; else set_double(a, -static_cast<double>(a.i)),
                   if (ZVB_UNLIKELY(b.d == 0 || std::isnan(b.d))) VM_DIVISION_BY_ZERO();
                   int64_t r; double w; if (float_idiv(a.d, b.d, r, w)) set_int(a, r); else set_double(a, w))
    VM_BINARY_CASE(MOD, a.i = int64_mod(a.i, b.i), set_double(a, float_mod(a.d, b.d)))

#define VM_SLOW_BINARY_CASE(NAME) VM_SLOW_CASE(NAME, binary_slow(vm, Op::NAME))
    VM_SLOW_BINARY_CASE(POW)
    VM_SLOW_BINARY_CASE(AND)
    VM_SLOW_BINARY_CASE(OR)
    VM_SLOW_BINARY_CASE(BAND)
    VM_SLOW_BINARY_CASE(BOR)
    VM_SLOW_BINARY_CASE(BXOR)
    VM_SLOW_BINARY_CASE(SHL)
    VM_SLOW_BINARY_CASE(SHR)
#undef VM_SLOW_BINARY_CASE
    VM_CASE(CONCAT) {
        ++ip;
        VM_APPEND_IN_PLACE();
        VM_PROTECT(binary_slow(vm, Op::CONCAT));
        VM_DISPATCH();
    }
#undef VM_APPEND_IN_PLACE
#undef VM_MIXED

    VM_CASE(NEG) {
        ++ip;
        if (ZVB_LIKELY(sp - stk >= 1)) {
            Value& v = sp[-1];
            int64_t r;
            if (v.type == ValueType::INT64 && ZVB_LIKELY(int64_neg(v.i, r))) {
                v.i = r;
                VM_DISPATCH();
            }
            if (v.type == ValueType::FLOAT64) {
                set_double(v, -v.d);
                VM_DISPATCH();
            }
        }
        VM_PROTECT(unary_slow(vm, Op::NEG));
        VM_DISPATCH();
    }
    VM_CASE(NOT) {
        ++ip;
        if (ZVB_LIKELY(sp - stk >= 1) && sp[-1].type == ValueType::BOOLEAN) {
            sp[-1].bits = sp[-1].bits ? 0 : 1;
            VM_DISPATCH();
        }
        VM_PROTECT(unary_slow(vm, Op::NOT));
        VM_DISPATCH();
    }
    VM_SLOW_CASE(BNOT, unary_slow(vm, Op::BNOT))

#define VM_COMPARE_CASE(NAME)                                                \
    VM_BINARY_CASE(NAME, set_bool(a, int_compare(Op::NAME, a.i, b.i)), set_bool(a, compare_doubles(a.d, b.d, Op::NAME)))
    VM_COMPARE_CASE(EQ)
    VM_COMPARE_CASE(NE)
    VM_COMPARE_CASE(LT)
    VM_COMPARE_CASE(GT)
    VM_COMPARE_CASE(LE)
    VM_COMPARE_CASE(GE)
#undef VM_COMPARE_CASE
#undef VM_DIVISION_BY_ZERO

    VM_SLOW_CASE(IN, op_in(vm))
    VM_CASE(JUMP) {
        ip += 3 + read_s16(ip + 1);
        VM_DISPATCH();
    }
// Pops the condition and jumps by d when its truth is WHEN.
#define VM_CONDITIONAL_JUMP_CASE(NAME, WHEN)                                 \
    VM_CASE(NAME) {                                                          \
        int16_t d = read_s16(ip + 1);                                        \
        ip += 3;                                                             \
        VM_NEED(1);                                                          \
        --sp;                                                                \
        bool truth = sp->type == ValueType::BOOLEAN ? sp->bits != 0 : value_truthy(*sp); \
        VM_DROP();                                                           \
        if (truth == (WHEN)) ip += d;                                        \
        VM_DISPATCH();                                                       \
    }
    VM_CONDITIONAL_JUMP_CASE(JUMP_IF_FALSE, false)
    VM_CONDITIONAL_JUMP_CASE(JUMP_IF_TRUE, true)
#undef VM_CONDITIONAL_JUMP_CASE
    VM_CASE(JUMP_ABS) {
        ip = code + read_u16(ip + 1);
        VM_DISPATCH();
    }
    VM_SLOW_CASE(PRINT, print_top(vm))
    VM_SLOW_CASE(PRINT_NEWLINE, output_print(vm, "\n"))
    VM_SLOW_CASE(PRINT_SPACE, output_print(vm, " "))
    VM_SLOW_U16_CASE(INPUT, op_input(vm, n))
    VM_CASE(POP) {
        ++ip;
        VM_NEED(1);
        --sp;
        VM_DROP();
        VM_DISPATCH();
    }
    VM_CASE(DUP) {
        ++ip;
        VM_NEED(1);
        VM_ROOM();
        push_copy(sp, sp[-1]);
        ++sp;
        VM_DISPATCH();
    }
    VM_SLOW_U16_CASE(MAKE_ARRAY, op_make_array(vm, n))
    VM_SLOW_U16_CASE(MAKE_OBJECT, op_make_object(vm, n))
    VM_CASE(INDEX) {
        ++ip;
        if (ZVB_LIKELY(sp - stk >= 2)) {
            const Value& c = sp[-2];
            const Value& i = sp[-1];
            if (c.type == ValueType::ARRAY && c.heap && i.type == ValueType::INT64) {
                const auto& items = c.arr()->items;
                if (i.i >= 0 && static_cast<uint64_t>(i.i) < items.size()) {
                    sp[-1] = items[static_cast<size_t>(i.i)];  // the index was a scalar
                    std::swap(sp[-2], sp[-1]);
                    --sp;
                    VM_DROP();  // the container
                    VM_DISPATCH();
                }
            }
        }
        VM_PROTECT(op_index(vm));
        VM_DISPATCH();
    }
    // A scalar stored into an existing member of a map that holds a scalar (THIS.N =
    // ... in a method) is written in place.
    VM_CASE(INDEX_STORE) {
        ++ip;
        if (ZVB_LIKELY(sp - stk >= 3) && sp[-3].type == ValueType::OBJECT && sp[-3].heap &&
            sp[-2].type == ValueType::STRING && !is_heap_type(sp[-1].type)) {
            Value* member = object_find(sp[-3].obj(), value_text(sp[-2]));
            if (member && !is_heap_type(member->type)) {
                member->type = sp[-1].type;
                member->sub_flag = sp[-1].sub_flag;
                member->bits = sp[-1].bits;
                sp -= 2;  // the value, a scalar, and the key
                VM_DROP();
                --sp;  // the map
                VM_DROP();
                VM_DISPATCH();
            }
        }
        VM_PROTECT(op_index_store(vm));
        VM_DISPATCH();
    }
    // A member of a map (THIS.N in a method) is read in place: the map on the top is
    // replaced by a copy of the member, or NONE when it has none.
    VM_CASE(GET_FIELD) {
        uint16_t n = read_u16(ip + 1);
        ip += 3;
        if (ZVB_LIKELY(sp - stk >= 1) && sp[-1].type == ValueType::OBJECT && sp[-1].heap &&
            consts[n].type == ValueType::STRING) {
            VM_ROOM();
            const Value* member = object_find(sp[-1].obj(), value_text(consts[n]));
            if (member)
                push_copy(sp, *member);
            else
                set_none(*sp);
            std::swap(sp[-1], *sp);
            VM_DROP();  // the map, now just above the top
            VM_DISPATCH();
        }
        VM_PROTECT(op_get_field(vm, consts[n]));
        VM_DISPATCH();
    }
    VM_SLOW_U16_CASE(SET_FIELD, op_set_field(vm, consts[n]))
    VM_CASE(CAST) {
        uint8_t tag = ip[1];
        ip += 2;
        VM_PROTECT(cast_top(vm, tag));
        VM_DISPATCH();
    }
    VM_CASE(MULTI_INDEX_STORE) {
        uint8_t n = ip[1];
        ip += 2;
        VM_PROTECT(op_multi_index_store(vm, n));
        VM_DISPATCH();
    }
    VM_CASE(STOP) {
        ++ip;
        VM_SAVE();
        stop_instruction(vm);
        return;
    }
    VM_CASE(END) {
        ++ip;
        VM_SAVE();
        vm.stopped = false;
        return;
    }
    VM_CASE(END_ABORT) {
        ++ip;
        VM_SAVE();
        end_abort(vm);
        return;
    }
    VM_SLOW_U16_CASE(MARK_CONST, vm_mark_constant(vm, chunk->slot_names[n]))
    VM_CASE(NOP) {
        ++ip;
        VM_DISPATCH();
    }

// Local slot s and constant k, fused: two INT64 or two FLOAT64 operands give the
// result straight into the pushed slot (which holds no heap value); all else takes
// the operator's general rule.
#define VM_FUSED_CASE(NAME, OP, INT_CASE, FLOAT_CASE, OTHER)                 \
    VM_CASE(NAME) {                                                          \
        uint16_t s = read_u16(ip + 1);                                       \
        uint16_t k = read_u16(ip + 3);                                       \
        ip += 7;                                                             \
        VM_ROOM();                                                           \
        const Value& a = bp[s];                                              \
        const Value& b = consts[k];                                          \
        Value& r = *sp;                                                      \
        if (both(a, b, ValueType::INT64)) {                                  \
            INT_CASE;                                                        \
            ++sp;                                                            \
            VM_DISPATCH();                                                   \
        }                                                                    \
        if (both(a, b, ValueType::FLOAT64)) {                                \
            FLOAT_CASE;                                                      \
            ++sp;                                                            \
            VM_DISPATCH();                                                   \
        }                                                                    \
        OTHER;                                                               \
        VM_PROTECT(fused_slow(vm, Op::OP, s, k));                            \
        VM_DISPATCH();                                                       \
    }
// One INT64 and one FLOAT64: the integer widened, as in the general rule.
#define VM_FUSED_MIXED(OP)                                                   \
    if (number_pair(a, b)) {                                                 \
        set_double(r, float_arith(Op::OP, a.type == ValueType::INT64 ? static_cast<double>(a.i) : a.d, \
                                  b.type == ValueType::INT64 ? static_cast<double>(b.i) : b.d)); \
        ++sp;                                                                \
        VM_DISPATCH();                                                       \
    }
// `S = S + "text"` on a local string that nothing else holds, when the next
// instruction stores into the same slot: the text grows in place and the store is
// done too.
#define VM_FUSED_APPEND()                                                    \
    if (a.type == ValueType::STRING && b.type == ValueType::STRING && a.heap && \
        heap_object_count(a.heap) == 1 && head_limit && fast && stores_local(*chunk, code, ip, s)) { \
        a.str()->text.append(value_text(b));                                 \
        ip += 3;                                                             \
        VM_DISPATCH();                                                       \
    }
#define VM_FUSED_ARITH_CASE(NAME, OP, OTHER)                                 \
    VM_FUSED_CASE(NAME, OP, set_int(r, a.i); int_arith_in_place(Op::OP, r, b.i), \
                  set_double(r, float_arith(Op::OP, a.d, b.d)), VM_FUSED_MIXED(OP) OTHER)
#define VM_FUSED_COMPARE_CASE(NAME, OP)                                      \
    VM_FUSED_CASE(NAME, OP, set_bool(r, int_compare(Op::OP, a.i, b.i)), set_bool(r, compare_doubles(a.d, b.d, Op::OP)), \
                  (void)0)
    VM_FUSED_ARITH_CASE(ADD_LC, ADD, VM_FUSED_APPEND())
    VM_FUSED_ARITH_CASE(SUB_LC, SUB, )
    VM_FUSED_ARITH_CASE(MUL_LC, MUL, )
#undef VM_FUSED_MIXED
#undef VM_FUSED_APPEND
    VM_FUSED_COMPARE_CASE(LT_LC, LT)
    VM_FUSED_COMPARE_CASE(GT_LC, GT)
    VM_FUSED_COMPARE_CASE(LE_LC, LE)
    VM_FUSED_COMPARE_CASE(GE_LC, GE)
    VM_FUSED_COMPARE_CASE(EQ_LC, EQ)
    VM_FUSED_COMPARE_CASE(NE_LC, NE)
#undef VM_FUSED_CASE
#undef VM_FUSED_ARITH_CASE
#undef VM_FUSED_COMPARE_CASE

// ---- Fused instructions of the run stream (engine/quick_opcodes.def). Each finishes
// its whole pattern only while the loop head needs no instruction (head_limit) and
// its operands are numbers whose rule it has; otherwise it runs the pattern's first
// instruction as compiled. Each family's handler takes its operators, the offsets of
// its instructions and its length from the list (engine/quicken.h), as constants of
// the instruction Q it runs.
#define VM_AT(Q, I) quick_offset(Q, I)
#define VM_U16_AT(Q, I) read_u16(ip + quick_offset(Q, I) + 1)
// Jumps past the pattern, or by the distance of its JUMP_IF_FALSE at position I (its
// last instruction) when TRUTH is false.
#define VM_QUICK_BRANCH(Q, I, TRUTH)                                         \
    do {                                                                     \
        ip += static_cast<std::ptrdiff_t>(quick_length(Q)) + ((TRUTH) ? 0 : read_s16(ip + quick_offset(Q, I) + 1)); \
        VM_DISPATCH();                                                       \
    } while (0)
#define VM_QUICK_NEXT(Q)                                                     \
    do {                                                                     \
        ip += quick_length(Q);                                               \
        VM_DISPATCH();                                                       \
    } while (0)
// `A < B` of two locals, and the branch.
#define VM_QUICK_TEST_LL(Q)                                                  \
    {                                                                        \
        bool truth;                                                          \
        if (head_limit && number_compare(quick_op(Q, 2), bp[VM_U16_AT(Q, 0)], bp[VM_U16_AT(Q, 1)], truth)) \
            VM_QUICK_BRANCH(Q, 3, truth);                                    \
        VM_COMPILED();                                                       \
    }
// A comparison of the two values on the top, and the branch.
#define VM_QUICK_BRANCH_IF(Q)                                                \
    {                                                                        \
        bool truth;                                                          \
        if (head_limit && sp - stk >= 2 && number_compare(quick_op(Q, 0), sp[-2], sp[-1], truth)) { \
            sp -= 2;                                                         \
            VM_QUICK_BRANCH(Q, 1, truth);                                    \
        }                                                                    \
        VM_COMPILED();                                                       \
    }
// A local compared with a constant (LT_LC..NE_LC), and the branch.
#define VM_QUICK_TEST_LC(Q)                                                  \
    {                                                                        \
        bool truth;                                                          \
        if (head_limit && number_compare(lc_compare_op(quick_op(Q, 0)), bp[VM_U16_AT(Q, 0)], consts[read_u16(ip + 3)], truth)) \
            VM_QUICK_BRANCH(Q, 1, truth);                                    \
        VM_COMPILED();                                                       \
    }
// `I = I + K` and the like, stored straight back (the slot holds a number).
#define VM_QUICK_STEP_L(Q)                                                   \
    {                                                                        \
        Value* slot = bp + VM_U16_AT(Q, 0);                                  \
        if (head_limit && slot < sp &&                                       \
            number_arith(lc_arith_op(quick_op(Q, 0)), *slot, consts[read_u16(ip + 3)], *slot)) \
            VM_QUICK_NEXT(Q);                                                \
        VM_COMPILED();                                                       \
    }
// A global compared with a constant, and the branch.
#define VM_QUICK_TEST_GC(Q)                                                  \
    {                                                                        \
        const InlineCacheEntry& e = chunk->global_cache[VM_U16_AT(Q, 0)];    \
        bool truth;                                                          \
        if (head_limit && e.stamp == vm.generation &&                        \
            number_compare(quick_op(Q, 2), vm.globals[e.index], consts[VM_U16_AT(Q, 1)], truth)) \
            VM_QUICK_BRANCH(Q, 3, truth);                                    \
        VM_COMPILED();                                                       \
    }
#define VM_QUICK_ARITH_LL(Q)                                                 \
    {                                                                        \
        if (head_limit && sp < lim && number_arith(quick_op(Q, 2), bp[VM_U16_AT(Q, 0)], bp[VM_U16_AT(Q, 1)], *sp)) { \
            ++sp;                                                            \
            VM_QUICK_NEXT(Q);                                                \
        }                                                                    \
        VM_COMPILED();                                                       \
    }
#define VM_QUICK_ARITH_GC(Q)                                                 \
    {                                                                        \
        const InlineCacheEntry& e = chunk->global_cache[VM_U16_AT(Q, 0)];    \
        if (head_limit && sp < lim && e.stamp == vm.generation &&            \
            number_arith(quick_op(Q, 2), vm.globals[e.index], consts[VM_U16_AT(Q, 1)], *sp)) { \
            ++sp;                                                            \
            VM_QUICK_NEXT(Q);                                                \
        }                                                                    \
        VM_COMPILED();                                                       \
    }
// The top and a constant, in place.
#define VM_QUICK_ARITH_C(Q)                                                  \
    {                                                                        \
        if (head_limit && sp - stk >= 1) {                                   \
            const Value& k = consts[VM_U16_AT(Q, 0)];                        \
            if (quick_op(Q, 1) == Op::MOD ? number_mod(sp[-1], k, sp[-1]) : number_arith(quick_op(Q, 1), sp[-1], k, sp[-1])) \
                VM_QUICK_NEXT(Q);                                            \
        }                                                                    \
        VM_COMPILED();                                                       \
    }
// `A = A + S * K` and the like: the inner result goes through the free slot at the
// top, the outer one straight into the variable (below the top, or a plain global).
#define VM_QUICK_UPDATE_LLC(Q)                                               \
    {                                                                        \
        Value* slot = bp + VM_U16_AT(Q, 0);                                  \
        if (head_limit && slot < sp && sp < lim &&                           \
            number_arith(lc_arith_op(quick_op(Q, 1)), bp[VM_U16_AT(Q, 1)], consts[read_u16(ip + VM_AT(Q, 1) + 3)], *sp) && \
            number_arith(quick_op(Q, 2), *slot, *sp, *slot))                 \
            VM_QUICK_NEXT(Q);                                                \
        VM_COMPILED();                                                       \
    }
#define VM_QUICK_UPDATE_GGC(Q)                                               \
    {                                                                        \
        const InlineCacheEntry& target = chunk->global_cache[VM_U16_AT(Q, 0)]; \
        const InlineCacheEntry& e = chunk->global_cache[VM_U16_AT(Q, 1)];    \
        if (head_limit && sp < lim && target.stamp == vm.generation && (target.flags & kCachePlainStore) && \
            e.stamp == vm.generation &&                                      \
            number_arith(quick_op(Q, 3), vm.globals[e.index], consts[VM_U16_AT(Q, 2)], *sp) && \
            number_arith(quick_op(Q, 4), vm.globals[target.index], *sp, vm.globals[target.index])) \
            VM_QUICK_NEXT(Q);                                                \
        VM_COMPILED();                                                       \
    }
// `A.N = A.N + X` on a member of the map in local A that holds a number, with X a
// local or a constant: the member is updated in place (the pattern's two keys are
// separate constants of the same text).
#define VM_QUICK_FIELD_UPDATE(Q, OPERAND)                                    \
    {                                                                        \
        const Value& object = bp[VM_U16_AT(Q, 0)];                           \
        const Value& key = consts[VM_U16_AT(Q, 1)];                          \
        const Value& read_key = consts[VM_U16_AT(Q, 3)];                     \
        if (head_limit && object.type == ValueType::OBJECT && object.heap && key.type == ValueType::STRING && \
            read_key.type == ValueType::STRING && text_equal(value_text(key), value_text(read_key))) { \
            Value* member = object_find(object.obj(), value_text(key));     \
            if (member && number_arith(quick_op(Q, 5), *member, OPERAND, *member)) \
                VM_QUICK_NEXT(Q);                                            \
        }                                                                    \
        VM_COMPILED();                                                       \
    }
#define VM_QUICK_FIELD_UPDATE_L(Q) VM_QUICK_FIELD_UPDATE(Q, bp[VM_U16_AT(Q, 4)])
#define VM_QUICK_FIELD_UPDATE_C(Q) VM_QUICK_FIELD_UPDATE(Q, consts[VM_U16_AT(Q, 4)])
#define VM_QUICK_FIELD_L(Q)                                                  \
    {                                                                        \
        const Value& object = bp[VM_U16_AT(Q, 0)];                           \
        const Value& key = consts[VM_U16_AT(Q, 1)];                          \
        if (head_limit && sp < lim && object.type == ValueType::OBJECT && object.heap && key.type == ValueType::STRING) { \
            const Value* member = object_find(object.obj(), value_text(key)); \
            if (member)                                                      \
                push_copy(sp, *member);                                      \
            else                                                             \
                set_none(*sp);                                               \
            ++sp;                                                            \
            VM_QUICK_NEXT(Q);                                                \
        }                                                                    \
        VM_COMPILED();                                                       \
    }
// The store's target must lie below the operands and hold no heap value.
#define VM_QUICK_ARITH_STORE_L(Q)                                            \
    {                                                                        \
        Value* slot = bp + VM_U16_AT(Q, 1);                                  \
        if (head_limit && sp - stk >= 2 && slot < sp - 2 && !is_heap_type(slot->type) && \
            number_arith(quick_op(Q, 0), sp[-2], sp[-1], *slot)) {           \
            sp -= 2;                                                         \
            VM_QUICK_NEXT(Q);                                                \
        }                                                                    \
        VM_COMPILED();                                                       \
    }
#define VM_QUICK_ARITH_STORE_G(Q)                                            \
    {                                                                        \
        const InlineCacheEntry& e = chunk->global_cache[VM_U16_AT(Q, 1)];    \
        if (head_limit && sp - stk >= 2 && e.stamp == vm.generation && (e.flags & kCachePlainStore) && \
            !is_heap_type(vm.globals[e.index].type) &&                       \
            number_arith(quick_op(Q, 0), sp[-2], sp[-1], vm.globals[e.index])) { \
            sp -= 2;                                                         \
            VM_QUICK_NEXT(Q);                                                \
        }                                                                    \
        VM_COMPILED();                                                       \
    }
// `I = I + K` stored straight back and the jump back to the loop's head (a DO loop's
// last statement).
#define VM_QUICK_STEP_BACK_L(Q)                                              \
    {                                                                        \
        Value* slot = bp + VM_U16_AT(Q, 0);                                  \
        if (head_limit && slot < sp &&                                       \
            number_arith(lc_arith_op(quick_op(Q, 0)), *slot, consts[read_u16(ip + VM_AT(Q, 0) + 3)], *slot)) \
            VM_QUICK_BRANCH(Q, 2, false);                                    \
        VM_COMPILED();                                                       \
    }
#define VM_QUICK_STEP_BACK_G(Q)                                              \
    {                                                                        \
        const InlineCacheEntry& e = chunk->global_cache[VM_U16_AT(Q, 0)];    \
        if (head_limit && e.stamp == vm.generation && (e.flags & kCachePlainStore) && \
            number_arith(quick_op(Q, 2), vm.globals[e.index], consts[VM_U16_AT(Q, 1)], vm.globals[e.index])) \
            VM_QUICK_BRANCH(Q, 4, false);                                    \
        VM_COMPILED();                                                       \
    }
// The step of a FOR loop (FOR_ADD at position 2): the counter grows by the constant
// and the loop jumps back to its test, or leaves by FOR_ADD's own distance when the
// step left the counter as it was.
#define VM_QUICK_FOR_STEP(Q, VAR)                                            \
    {                                                                        \
        const ForStep moved = for_step_in_place(VAR, consts[VM_U16_AT(Q, 1)]); \
        if (ZVB_LIKELY(moved == ForStep::MOVED)) VM_QUICK_BRANCH(Q, 4, false); \
        if (moved == ForStep::STALLED) {                                     \
            ip += static_cast<std::ptrdiff_t>(VM_AT(Q, 2)) + op_length(Op::FOR_ADD) + read_s16(ip + VM_AT(Q, 2) + 1); \
            VM_DISPATCH();                                                   \
        }                                                                    \
    }
#define VM_QUICK_FOR_STEP_L(Q)                                               \
    {                                                                        \
        Value* slot = bp + VM_U16_AT(Q, 0);                                  \
        if (head_limit && slot < sp) VM_QUICK_FOR_STEP(Q, *slot)             \
        VM_COMPILED();                                                       \
    }
#define VM_QUICK_FOR_STEP_G(Q)                                               \
    {                                                                        \
        const InlineCacheEntry& e = chunk->global_cache[VM_U16_AT(Q, 0)];    \
        if (head_limit && e.stamp == vm.generation && (e.flags & kCachePlainStore)) \
            VM_QUICK_FOR_STEP(Q, vm.globals[e.index])                        \
        VM_COMPILED();                                                       \
    }
#define ZVB_QUICK_OPCODE(name, family, same_a, same_b, ...) VM_QUICK_CASE(name) VM_QUICK_##family(QuickOp::name)
#include "engine/quick_opcodes.def"
#undef ZVB_QUICK_OPCODE
#undef VM_QUICK_TEST_LL
#undef VM_QUICK_BRANCH_IF
#undef VM_QUICK_TEST_LC
#undef VM_QUICK_STEP_L
#undef VM_QUICK_TEST_GC
#undef VM_QUICK_ARITH_LL
#undef VM_QUICK_ARITH_GC
#undef VM_QUICK_ARITH_C
#undef VM_QUICK_UPDATE_LLC
#undef VM_QUICK_UPDATE_GGC
#undef VM_QUICK_FIELD_L
#undef VM_QUICK_FIELD_UPDATE
#undef VM_QUICK_FIELD_UPDATE_L
#undef VM_QUICK_FIELD_UPDATE_C
#undef VM_QUICK_ARITH_STORE_L
#undef VM_QUICK_ARITH_STORE_G
#undef VM_QUICK_STEP_BACK_L
#undef VM_QUICK_STEP_BACK_G
#undef VM_QUICK_FOR_STEP
#undef VM_QUICK_FOR_STEP_L
#undef VM_QUICK_FOR_STEP_G
#undef VM_QUICK_BRANCH
#undef VM_QUICK_NEXT
#undef VM_U16_AT
#undef VM_AT

    VM_CASE(STORE_STATIC) {
        uint16_t t = read_u16(ip + 1);
        ip += 3;
        VM_NEED(1);
        std::swap(chunk->statics[t], *--sp);
        VM_DROP();
        VM_DISPATCH();
    }
    VM_CASE(STATIC_ONCE) {
        uint16_t f = read_u16(ip + 1);
        int16_t d = read_s16(ip + 3);
        ip += 5;
        if (chunk->static_once[f])
            ip += d;
        else
            chunk->static_once[f] = 1;
        VM_DISPATCH();
    }
    // FOR's step: ADD, but a non-zero step that leaves the counter as it was leaves the
    // loop instead (for_step_stalled).
    VM_CASE(FOR_ADD) {
        const int16_t d = read_s16(ip + 1);
        ip += 3;
        if (ZVB_LIKELY(sp - stk >= 2)) {
            const ForStep moved = for_step_in_place(sp[-2], sp[-1]);
            if (ZVB_LIKELY(moved == ForStep::MOVED)) {
                --sp;  // the step, a number: nothing to release
                VM_DISPATCH();
            }
            if (moved == ForStep::STALLED) {
                sp -= 2;
                ip += d;
                VM_DISPATCH();
            }
        }
        bool stalled = false;
        VM_PROTECT(stalled = for_add_slow(vm));
        if (stalled) ip += d;
        VM_DISPATCH();
    }
    VM_CASE(FOREACH_NEXT) {
        int16_t d = read_s16(ip + 1);
        ip += 3;
        bool exhausted = false;
        VM_PROTECT(exhausted = op_foreach_next(vm));
        if (exhausted) ip += d;
        VM_DISPATCH();
    }

    // A call of a user function that the call site has cached for this generation
    // pushes the callee's frame right here, and so does a call through a global that
    // still holds the cached function's name or [name, bound values...] (a closure,
    // its bound values going in below the arguments), and a method call H.M whose
    // entry names the local slot or the global of H (vm_calls.cpp): the instance H
    // holds goes in below the arguments once its type is seen to name the cached
    // method. Everything else (first calls, builtins, other function references,
    // other methods, ASYNC, the error cases) goes out of line. Entering and leaving a
    // frame change nothing the loop head looks at, so only the frame's own locals are
    // loaded.
#define VM_ENTER_FRAME(FN, BASE)                                             \
    do {                                                                     \
        frame->ip = static_cast<size_t>(ip - code);                          \
        vm.frames.push_back(CallFrame{&(FN).chunk, 0, static_cast<size_t>((BASE) - stk)}); \
        frame = &vm.frames.back();                                           \
        chunk = &(FN).chunk;                                                 \
        compiled = chunk->code.data();                                       \
        code = fast ? chunk->run_code.data() : compiled;                     \
        ip = code;                                                           \
        consts = chunk->constants.data();                                    \
        bp = (BASE);                                                         \
        VM_DISPATCH();                                                       \
    } while (0)
    VM_CASE(CALL) {
        uint16_t k = read_u16(ip + 1);
        uint8_t argc = ip[3];
        ip += 4;
        const InlineCacheEntry& e = chunk->call_cache[k];
        if (ZVB_LIKELY(e.stamp == vm.generation)) {
            FuncProto& fn = *e.function;
            Value* base = sp - argc;
            Value* end = base + fn.chunk.slot_names.size();
            // `end < lim` leaves room for the result of a function without slots.
            const bool room = vm.frames.size() < kMaxFrames && base >= stk && end < lim;
            if (ZVB_LIKELY(e.flags == 0 && fn.param_count == argc && room)) {  // flags: a method call's entry
                for (; sp < end; ++sp) set_none(*sp);  // above the top: no heap values to release
                VM_ENTER_FRAME(fn, base);
            }
            if (e.flags == kCallCacheGlobalValue && fn.param_count == argc && room) {
                const Value& held = vm.globals[e.global_head - 1];
                if (held.type == ValueType::STRING && text_equal(value_text(held), fn.name)) {
                    for (; sp < end; ++sp) set_none(*sp);
                    VM_ENTER_FRAME(fn, base);
                }
            }
            const Value* object = !frame->program ? (e.head ? bp + (e.head - 1) : nullptr)
                                  : e.global_head ? &vm.globals[e.global_head - 1]
                                                  : nullptr;
            if (object && e.flags == method_cache_flags(vm) && fn.param_count == argc + 1 && room &&
                object->type == ValueType::OBJECT && object->heap) {
                const Value* type = instance_type(object->obj());
                if (type && type->type == ValueType::STRING && is_cached_method_type(e, fn, value_text(*type))) {
                    for (Value* p = sp; p > base; --p) {  // the arguments move up a slot
                        p->type = p[-1].type;
                        p->sub_flag = p[-1].sub_flag;
                        p->bits = p[-1].bits;
                    }
                    push_copy(base, *object);
                    for (sp = sp + 1; sp < end; ++sp) set_none(*sp);
                    VM_ENTER_FRAME(fn, base);
                }
            }
            if (ZVB_UNLIKELY(e.flags == kCallCacheGlobalBoundValue && room) &&
                place_global_bound_call(vm.globals[e.global_head - 1], fn, base, argc)) {
                for (sp = base + fn.param_count; sp < end; ++sp) set_none(*sp);
                VM_ENTER_FRAME(fn, base);
            }
        }
        VM_PROTECT_REENTRY(op_call(vm, *chunk, k, argc));
        VM_DISPATCH();
    }
    // A call of a function's own variable, its value below the arguments. When the
    // value names the user function this call site reached last, the arguments move
    // down over the value, which the callee's frame starts at; a value [name, bound
    // values...] (a closure) puts its bound values in its own place, the arguments
    // after them.
    VM_CASE(CALL_VALUE) {
        uint16_t k = read_u16(ip + 1);
        uint8_t argc = ip[3];
        ip += 4;
        const InlineCacheEntry& e = chunk->call_cache[k];
        Value* callee = sp - argc - 1;
        if (ZVB_LIKELY(e.stamp == vm.generation && e.flags == kCallCacheValue && callee >= bp &&
                       callee->type == ValueType::STRING)) {
            FuncProto& fn = *e.function;
            Value* end = callee + fn.chunk.slot_names.size();
            if (ZVB_LIKELY(fn.param_count == argc && vm.frames.size() < kMaxFrames && end < lim &&
                           text_equal(value_text(*callee), fn.name))) {
                HeapObject* name = callee->heap;
                for (Value* p = callee; p < sp - 1; ++p) {  // the arguments move down a slot
                    p->type = p[1].type;
                    p->sub_flag = p[1].sub_flag;
                    p->bits = p[1].bits;
                }
                --sp;
                set_none(*sp);  // its value moved down: nothing to release
                // The variable still holds the name, so this is no last reference, unless
                // the arguments' code assigned the variable.
                if (name && heap_object_drop(name)) VM_PROTECT(heap_object_release_last(name));
                for (; sp < end; ++sp) set_none(*sp);
                VM_ENTER_FRAME(fn, callee);
            }
        }
        if (e.stamp == vm.generation && e.flags == kCallCacheBoundValue && callee >= bp) {
            FuncProto& fn = *e.function;
            Value* end = callee + fn.chunk.slot_names.size();
            const std::vector<Value>* items = bound_call_items(*callee, fn, argc);
            if (ZVB_LIKELY(items && vm.frames.size() < kMaxFrames && end < lim)) {
                HeapObject* held = callee->heap;  // keeps the bound values alive while they are copied
                place_bound_call(callee, callee + 1, argc, *items);
                Value* top = callee + fn.param_count;
                if (top < sp) set_none(*top);  // no bound values: the arguments moved down a slot
                for (sp = top; sp < end; ++sp) set_none(*sp);
                if (heap_object_drop(held)) VM_PROTECT(heap_object_release_last(held));
                VM_ENTER_FRAME(fn, callee);
            }
        }
        VM_PROTECT_REENTRY(op_call_value(vm, *chunk, k, argc));
        VM_DISPATCH();
    }
#undef VM_ENTER_FRAME
// A call instruction (operand k, argument count argc) done out of line.
#define VM_OUT_OF_LINE_CALL(LABEL, ...)                                      \
    LABEL {                                                                  \
        uint16_t k = read_u16(ip + 1);                                       \
        uint8_t argc = ip[3];                                                \
        ip += 4;                                                             \
        VM_PROTECT_REENTRY(__VA_ARGS__);                                     \
        VM_DISPATCH();                                                       \
    }
    VM_OUT_OF_LINE_CALL(VM_CASE(CALL_NATIVE), op_call_native(vm, k, argc))
    VM_OUT_OF_LINE_CALL(VM_CASE(CALL_METHOD), op_call_method(vm, *chunk, k, argc))

    // Returns leave the result where the first argument was (local slot 0) and release
    // everything else the frame held. The frame's TRY records go with it.
    VM_CASE(RETURN_NONE) {
        ++ip;
        released_last = clear_slots(bp, sp);
        set_none(*bp);
        sp = bp + 1;
        goto frame_return;
    }
    VM_CASE(RETURN) {
        ++ip;
        if (ZVB_UNLIKELY(sp <= bp)) {  // no value of this frame to return
            VM_SAVE();
            throw_underflow(vm);
        }
        --sp;
        swap_slots(*bp, *sp);
        released_last = clear_slots(bp + 1, sp + 1);
        sp = bp + 1;
        goto frame_return;
    }
    VM_CASE(RETURN_LOCAL) {
        Value* slot = bp + read_u16(ip + 1);
        ip += 4;
        if (ZVB_LIKELY(slot < sp)) {
            swap_slots(*bp, *slot);
            released_last = clear_slots(bp + 1, sp);
        } else {  // a slot above the top holds a scalar or nothing
            ValueType type = is_heap_type(slot->type) ? ValueType::NONE : slot->type;
            uint8_t sub = slot->sub_flag;
            uint64_t bits = slot->bits;
            released_last = clear_slots(bp, sp);
            bp->type = type;
            bp->sub_flag = sub;
            bp->bits = bits;
        }
        sp = bp + 1;
        goto frame_return;
    }

    VM_CASE(TRY) {
        size_t handler = static_cast<size_t>(ip - code) + 3 + read_u16(ip + 1);
        ip += 3;
        VM_SAVE();
        vm.try_stack.push_back(TryRecord{handler, vm.stack_top, vm.frames.size()});
        VM_DISPATCH();
    }
    VM_CASE(END_TRY) {
        ++ip;
        // Only a record of this frame: an END_TRY without its TRY leaves the callers'
        // handlers alone.
        if (!vm.try_stack.empty() && vm.try_stack.back().frame_count == vm.frames.size()) vm.try_stack.pop_back();
        VM_DISPATCH();
    }
    VM_SLOW_CASE(THROW, throw_value(vm))

    // ---- General handlers (ZVB_GENERAL_OPCODES), run with the fast paths off: each
    // instruction exactly as compiled, through the operator helpers and slow paths.
    VM_GENERAL_CASE(INDEX) {
        ++ip;
        VM_PROTECT(op_index(vm));
        VM_DISPATCH();
    }
    VM_GENERAL_CASE(INDEX_STORE) {
        ++ip;
        VM_PROTECT(op_index_store(vm));
        VM_DISPATCH();
    }
    VM_GENERAL_CASE(GET_FIELD) {
        uint16_t n = read_u16(ip + 1);
        ip += 3;
        VM_PROTECT(op_get_field(vm, consts[n]));
        VM_DISPATCH();
    }
    VM_GENERAL_CASE(LOAD_GLOBAL) {
        uint16_t n = read_u16(ip + 1);
        ip += 3;
        VM_PROTECT_REENTRY(vm_push(vm, load_global_slow(vm, *chunk, n)));
        VM_DISPATCH();
    }
    VM_GENERAL_CASE(STORE_GLOBAL) {
        uint16_t n = read_u16(ip + 1);
        ip += 3;
        VM_PROTECT(store_global_slow(vm, *chunk, n));
        VM_DISPATCH();
    }
    VM_OUT_OF_LINE_CALL(VM_GENERAL_CASE(CALL), op_call(vm, *chunk, k, argc))
    VM_OUT_OF_LINE_CALL(VM_GENERAL_CASE(CALL_VALUE), op_call_value(vm, *chunk, k, argc))
#undef VM_OUT_OF_LINE_CALL

    VM_DEFAULT() {
        uint8_t op = compiled[ip - code];
        ++ip;
        VM_SAVE();
        unknown_opcode(op);
    }
    VM_END_SWITCH()

frame_return:
    // The returning frame's slots are released and the result stands at its base. A
    // last reference among them may have queued a finaliser for the loop head.
    vm.frames.pop_back();
    while (ZVB_UNLIKELY(!vm.try_stack.empty()) && vm.try_stack.back().frame_count > vm.frames.size())
        vm.try_stack.pop_back();
    if (vm.frames.size() <= vm.run_base_frame) {
        vm.stack_top = static_cast<size_t>(sp - stk);
        vm.instruction_counter = counter;
        return;
    }
    if (ZVB_UNLIKELY(released_last)) {
        vm.stack_top = static_cast<size_t>(sp - stk);
        vm.instruction_counter = counter;
        VM_LOAD();
    } else {
        VM_LOAD_FRAME();
    }
    VM_DISPATCH();

#undef VM_BINARY_CASE
#undef VM_PUSH_CASE
#undef VM_SLOW_CASE
#undef VM_SLOW_U16_CASE
#undef VM_SAVE
#undef VM_LOAD
#undef VM_LOAD_FRAME
#undef VM_PROTECT
#undef VM_PROTECT_REENTRY
#undef VM_NEED
#undef VM_DROP
#undef VM_ROOM
#undef VM_CASE
#undef VM_QUICK_CASE
#undef VM_GENERAL_CASE
#undef VM_COMPILED
#undef VM_DISPATCH
#undef VM_SWITCH
#undef VM_DEFAULT
#undef VM_END_SWITCH
}

// Runs of the loop in progress on this thread, in any machine.
thread_local int32_t t_runs = 0;

}  // namespace

void vm_run(VM& vm) {
    // A line PRINT left unended goes out when the thread's outermost run returns,
    // however it returns; a nested run (a callback, EXECUTE) leaves it to the line's end.
    struct Outermost {
        Outermost() { ++t_runs; }
        ~Outermost() {
            if (--t_runs == 0) stdout_release_held();
        }
    } outermost;
    for (;;) {
        try {
            run_loop(vm);
            return;
        } catch (const std::exception& e) {
            // The line where the error arose: its own when it has one (an error that left
            // a nested run names the line there), else the line the machine last read.
            const int32_t current = vm_current_line(vm);
            const auto* z = dynamic_cast<const zvError*>(&e);
            const int32_t line = z && z->line > 0 ? z->line : current;
            if (enter_handler(vm, e.what(), line)) continue;
            if (z) {
                if (z->line > 0) throw;
                throw zvError(z->code, z->what(), current);
            }
            throw zvError(kErrRuntime, e.what(), current);
        }
    }
}

}  // namespace zvb
