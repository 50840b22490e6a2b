// Element-wise chains (array_chains.h): the chain read from the compiled code, its
// operands checked, then evaluated block by block. Each block of kBlock elements is
// read out of the arrays into small buffers that stay in the first-level cache, each
// operator runs as one tight loop over a block, and the block's results are written
// into the one result array (or added to the sum). The per-element rules are the
// direct kernels' (operators.cpp): INT64 with INT64 stays INT64, anything else with a
// FLOAT64 or under DIV is computed in doubles.
#include "engine/array_chains.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "engine/builtin_registry.h"
#include "engine/fast_paths.h"
#include "engine/number_sums.h"
#include "engine/opcodes.h"
#include "engine/vm.h"

namespace zvb {

namespace {

// Limits of one chain: the instructions it spans and the operands waiting at once
// (deeper expressions are rare, and each waiting operand takes a block buffer).
constexpr size_t kChainInstructions = 16;
constexpr size_t kChainDepth = 4;
// Steps of the longest chain: the operands found on the stack, and three steps for
// each instruction (an ADD_LC loads two operands and applies an operator).
constexpr size_t kChainSteps = 2 + 3 * kChainInstructions;
// Elements per block: a few buffers of them fit in the first-level cache.
constexpr size_t kBlock = 256;

struct Step {
    enum Kind : uint8_t { STACK, LOCAL, GLOBAL, CONSTANT, OPERATOR } kind;
    Op op;             // OPERATOR: ADD, SUB, MUL or DIV
    uint16_t operand;  // stack operand, local slot, global slot name or constant
};

// A chain read from compiled code: its steps in postfix order, its length in bytes
// and, when a CALL_NATIVE with one argument follows, that call's native index.
struct Chain {
    Step steps[kChainSteps];
    size_t count = 0;
    size_t length = 0;
    bool then_call = false;
    uint16_t call_index = 0;
};

bool chain_operator(uint8_t byte, Op& op) {
    switch (static_cast<Op>(byte)) {
        case Op::ADD:
        case Op::ADD_LC: op = Op::ADD; return true;
        case Op::SUB:
        case Op::SUB_LC: op = Op::SUB; return true;
        case Op::MUL:
        case Op::MUL_LC: op = Op::MUL; return true;
        case Op::DIV: op = Op::DIV; return true;
        default: return false;
    }
}

// The longest chain from `at`, after `on_stack` operands already on the stack: the
// steps up to the last point where exactly one value stands and two or more
// operators have run.
bool read_chain(const Chunk& c, size_t at, size_t on_stack, Chain& chain) {
    const std::vector<uint8_t>& code = c.code;
    size_t count = 0, depth = on_stack, operators = 0, p = at;
    for (size_t i = 0; i < on_stack; ++i) chain.steps[count++] = Step{Step::STACK, Op::NOP, static_cast<uint16_t>(i)};
    for (size_t n = 0; n < kChainInstructions && p < code.size(); ++n) {
        const uint8_t byte = code[p];
        const size_t len = static_cast<size_t>(opcode_length(byte));
        if (p + len > code.size()) break;
        const uint16_t u = len >= 3 ? read_u16(&code[p + 1]) : 0;
        Op op;
        switch (static_cast<Op>(byte)) {
            case Op::PUSH_CONST:
            case Op::LOAD_LOCAL:
            case Op::LOAD_GLOBAL: {
                if (depth == kChainDepth) return chain.count != 0;
                const Step::Kind kind = byte == static_cast<uint8_t>(Op::PUSH_CONST)  ? Step::CONSTANT
                                        : byte == static_cast<uint8_t>(Op::LOAD_LOCAL) ? Step::LOCAL
                                                                                         : Step::GLOBAL;
                chain.steps[count++] = Step{kind, Op::NOP, u};
                ++depth;
                break;
            }
            case Op::ADD_LC:
            case Op::SUB_LC:
            case Op::MUL_LC:
                if (depth == kChainDepth) return chain.count != 0;
                chain_operator(byte, op);
                chain.steps[count++] = Step{Step::LOCAL, Op::NOP, u};
                chain.steps[count++] = Step{Step::CONSTANT, Op::NOP, read_u16(&code[p + 3])};
                chain.steps[count++] = Step{Step::OPERATOR, op, 0};
                ++depth;
                ++operators;
                break;
            default:
                if (!chain_operator(byte, op) || depth < 2) return chain.count != 0;
                chain.steps[count++] = Step{Step::OPERATOR, op, 0};
                --depth;
                ++operators;
                break;
        }
        p += len;
        if (depth == 1 && operators >= 2) {  // the chain so far is complete
            chain.count = count;
            chain.length = p - at;
            chain.then_call = p + 4 <= code.size() && code[p] == static_cast<uint8_t>(Op::CALL_NATIVE) && code[p + 3] == 1;
            chain.call_index = chain.then_call ? read_u16(&code[p + 1]) : 0;
        }
    }
    return chain.count != 0;
}

// ---- Operands and blocks.

// One operand of the evaluation: a scalar, or a block of elements in a buffer. An
// integer block is read from `i`, a float block from `d`.
struct Buffer {
    alignas(64) int64_t i[kBlock];
    alignas(64) double d[kBlock];
};
struct Operand {
    bool integer = false;
    Buffer* block = nullptr;  // null: a scalar
    int64_t si = 0;
    double sd = 0;
};

// A leaf's value as the chain reads it: a number, or a flat array of one kind.
struct Leaf {
    const Value* value;
    const Value* items;  // an array's elements, null for a number
    bool integer;
};

template <Op OP>
inline bool int_op(int64_t x, int64_t y, int64_t& r) {
    return OP == Op::ADD ? __builtin_add_overflow(x, y, &r)
           : OP == Op::SUB ? __builtin_sub_overflow(x, y, &r)
                           : __builtin_mul_overflow(x, y, &r);
}
template <Op OP>
inline double float_op(double x, double y) {
    return OP == Op::ADD ? x + y : OP == Op::SUB ? x - y : OP == Op::MUL ? x * y : x / y;
}

// One operator over a block; X(i) and Y(i) read the sides. False: an overflow or a
// zero or NaN divisor somewhere in the block.
// ADD and SUB find an overflow from the signs (the result's sign differs from what
// the operands' signs allow), which vectorises; MUL asks the processor per element
// only in a block with a factor beyond +-2^31.
template <Op OP, class X, class Y>
bool int_block(int64_t* out, X x, Y y, size_t m) {
    if (OP == Op::MUL) {
        // Factors within +-2^31 cannot overflow, and most blocks have only such: one
        // vectorisable pass finds that out, and the products need no check.
        constexpr uint64_t kSmall = uint64_t{1} << 31;
        uint64_t wide = 0;
        for (size_t i = 0; i < m; ++i)
            wide |= (static_cast<uint64_t>(x(i)) + kSmall) | (static_cast<uint64_t>(y(i)) + kSmall);
        if (wide < 2 * kSmall) {
            for (size_t i = 0; i < m; ++i) out[i] = x(i) * y(i);
            return true;
        }
        bool bad = false;
        for (size_t i = 0; i < m; ++i) {
            int64_t r;
            bad |= int_op<OP>(x(i), y(i), r);
            out[i] = r;
        }
        return !bad;
    }
    uint64_t signs = 0;
    for (size_t i = 0; i < m; ++i) {
        const uint64_t a = static_cast<uint64_t>(x(i)), b = static_cast<uint64_t>(y(i));
        const uint64_t r = OP == Op::ADD ? a + b : a - b;
        signs |= OP == Op::ADD ? (a ^ r) & (b ^ r) : (a ^ b) & (a ^ r);
        out[i] = static_cast<int64_t>(r);
    }
    return (signs >> 63) == 0;
}
template <Op OP, class X, class Y>
bool float_block(double* out, X x, Y y, size_t m) {
    bool bad = false;
    for (size_t i = 0; i < m; ++i) {
        const double a = x(i), b = y(i);
        if (OP == Op::DIV) bad |= (b == 0) | (b != b);
        out[i] = float_op<OP>(a, b);
    }
    return !bad;
}

// Makes an integer operand a float one (a block converted in place).
void widen(Operand& v, size_t m) {
    if (!v.integer) return;
    v.integer = false;
    if (!v.block) {
        v.sd = static_cast<double>(v.si);
        return;
    }
    for (size_t i = 0; i < m; ++i) v.block->d[i] = static_cast<double>(v.block->i[i]);
}

// LOOP(out, X, Y, m) over two blocks, a block and a scalar, or a scalar and a block.
template <class T, class Loop>
bool over_sides(T* out, const T* xs, T a, const T* ys, T b, size_t m, Loop loop) {
    if (xs && ys) return loop(out, [xs](size_t i) { return xs[i]; }, [ys](size_t i) { return ys[i]; }, m);
    if (xs) return loop(out, [xs](size_t i) { return xs[i]; }, [b](size_t) { return b; }, m);
    return loop(out, [a](size_t) { return a; }, [ys](size_t i) { return ys[i]; }, m);
}

// x OP y into x (its block, or y's when x is a scalar); false when the kernel would
// give up.
template <Op OP>
bool apply(Operand& x, Operand& y, size_t m) {
    const bool integers = OP != Op::DIV && x.integer && y.integer;
    if (!integers) {
        widen(x, m);
        widen(y, m);
    }
    if (!x.block && !y.block) {
        if (integers) return !int_op<OP>(x.si, y.si, x.si);
        if (OP == Op::DIV && (y.sd == 0 || std::isnan(y.sd))) return false;
        x.sd = float_op<OP>(x.sd, y.sd);
        return true;
    }
    Buffer* const out = x.block ? x.block : y.block;
    const bool ok =
        integers ? over_sides(out->i, x.block ? x.block->i : nullptr, x.si, y.block ? y.block->i : nullptr, y.si, m,
                              [](int64_t* o, auto xs, auto ys, size_t n) { return int_block<OP>(o, xs, ys, n); })
                 : over_sides(out->d, x.block ? x.block->d : nullptr, x.sd, y.block ? y.block->d : nullptr, y.sd, m,
                              [](double* o, auto xs, auto ys, size_t n) { return float_block<OP>(o, xs, ys, n); });
    x.block = out;
    return ok;
}

// The evaluation of one chain over its arrays, block after block.
class Evaluator {
public:
    Evaluator(const Chain& chain, const Leaf* leaves) : chain_(chain), leaves_(leaves) {}

    // Evaluates elements [from, from + m); the result is left in `top`. False when
    // an element is not of its array's kind or an operation would give up.
    bool block(size_t from, size_t m, Operand& top) {
        Operand stack[kChainDepth];
        size_t depth = 0, leaf = 0, free = 0;
        Buffer* spare[kChainDepth + 1];
        for (size_t i = 0; i <= kChainDepth; ++i) spare[free++] = &buffers_[i];
        for (size_t s = 0; s < chain_.count; ++s) {
            const Step& step = chain_.steps[s];
            if (step.kind != Step::OPERATOR) {
                if (!load(leaves_[leaf++], from, m, stack[depth], spare[--free])) return false;
                if (!stack[depth].block) ++free;  // a scalar took no buffer
                ++depth;
                continue;
            }
            Operand& x = stack[depth - 2];
            Operand& y = stack[depth - 1];
            Buffer* const released = x.block && y.block ? y.block : nullptr;
            bool ok;
            switch (step.op) {
                case Op::ADD: ok = apply<Op::ADD>(x, y, m); break;
                case Op::SUB: ok = apply<Op::SUB>(x, y, m); break;
                case Op::MUL: ok = apply<Op::MUL>(x, y, m); break;
                default: ok = apply<Op::DIV>(x, y, m); break;
            }
            if (!ok) return false;
            if (released) spare[free++] = released;
            --depth;
        }
        top = stack[0];
        return true;
    }

private:
    // A leaf's elements [from, from + m) into `buffer`, or its number.
    static bool load(const Leaf& leaf, size_t from, size_t m, Operand& v, Buffer* buffer) {
        v.integer = leaf.integer;
        if (!leaf.items) {
            v.block = nullptr;
            v.si = leaf.value->i;
            v.sd = leaf.value->d;
            return true;
        }
        v.block = buffer;
        // Each element is read as its two words, the tag in the low byte of the
        // first, which lets the compiler do several elements at once.
        static_assert(sizeof(Value) == 16 && offsetof(Value, bits) == 8, "a tag word, then the payload");
        const char* e = reinterpret_cast<const char*>(leaf.items + from);
        auto words = [e, m](ValueType type, auto* out) {
            uint64_t bad = 0;
            for (size_t i = 0; i < m; ++i) {
                uint64_t head;
                std::memcpy(&head, e + i * sizeof(Value), sizeof head);
                std::memcpy(&out[i], e + i * sizeof(Value) + sizeof head, sizeof out[i]);
                bad |= (head & 0xFF) ^ static_cast<uint64_t>(type);
            }
            return bad == 0;
        };
        return leaf.integer ? words(ValueType::INT64, buffer->i) : words(ValueType::FLOAT64, buffer->d);
    }

    const Chain& chain_;
    const Leaf* leaves_;
    Buffer buffers_[kChainDepth + 1];
};

// Whether CALL_NATIVE `index` with one argument reaches the builtin SUM, which
// folds a flat numeric array in order into a FLOAT64: a table row named SUM (a host's
// or a foreign function bound to the name has no row body), given arrays whole.
bool calls_builtin_sum(VM& vm, uint16_t index) {
    const BuiltinFn* fn = table_at(vm.builtins, index);
    return fn && fn->body && !fn->host && fn->name == "SUM" && table_index_is_aware(vm.builtins, index);
}

// The chain's operands as leaves, in postfix order, and the arrays' common length;
// false when some operand is not for the chain, or no operand is an array.
bool gather_leaves(VM& vm, const Chunk& chunk, const Chain& chain, const Value* locals, const Value* stacked,
                   Leaf* leaves, size_t& n) {
    bool any_array = false;
    size_t count = 0;
    for (size_t s = 0; s < chain.count; ++s) {
        const Step& step = chain.steps[s];
        const Value* v;
        switch (step.kind) {
            case Step::OPERATOR: continue;
            case Step::STACK: v = &stacked[step.operand]; break;
            case Step::LOCAL: v = &locals[step.operand]; break;
            case Step::CONSTANT: v = &chunk.constants[step.operand]; break;
            default: {
                const InlineCacheEntry& e = chunk.global_cache[step.operand];
                if (e.stamp != vm.generation) return false;
                v = &vm.globals[e.index];
                break;
            }
        }
        Leaf& leaf = leaves[count++];
        leaf.value = v;
        leaf.items = nullptr;
        if (v->type == ValueType::INT64 || v->type == ValueType::FLOAT64) {
            leaf.integer = v->type == ValueType::INT64;
            continue;
        }
        if (v->type != ValueType::ARRAY || !v->heap) return false;
        const std::vector<Value>& items = v->arr()->items;
        if (items.empty() || (any_array && items.size() != n)) return false;
        if (items[0].type != ValueType::INT64 && items[0].type != ValueType::FLOAT64) return false;
        any_array = true;
        n = items.size();
        leaf.items = items.data();
        leaf.integer = items[0].type == ValueType::INT64;
    }
    return any_array;
}

// The loops over blocks are a chain's whole cost. On x86-64 with GCC they come in two
// copies, one for processors with AVX2 (four elements a step) and one for any other,
// chosen once when the program loads; `flatten` puts the evaluator's operators into
// each copy, since a copy built for AVX2 cannot call into code built without it
// inline. ThreadSanitizer builds keep one copy: the loader picks a copy by calling its
// resolver before the sanitizer's runtime is up, and an instrumented resolver crashes.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define CHAIN_LOOPS __attribute__((target_clones("avx2", "default"), flatten))
#else
#define CHAIN_LOOPS
#endif

// SUM's fold of the chain's elements, block after block, in element order.
CHAIN_LOOPS bool sum_chain(Evaluator& eval, size_t n, double& sum) {
    sum = 0.0;
    Operand top;
    for (size_t from = 0; from < n; from += kBlock) {
        const size_t m = n - from < kBlock ? n - from : kBlock;
        if (!eval.block(from, m, top)) return false;
        if (!top.integer) {
            for (size_t i = 0; i < m; ++i) sum += top.block->d[i];
            continue;
        }
        const int64_t* xs = top.block->i;
        if (!add_int_run(sum, int_run_sum(m, [xs](size_t i) { return xs[i]; }, [](size_t) { return true; })))
            for (size_t i = 0; i < m; ++i) sum += static_cast<double>(xs[i]);
    }
    return true;
}

// The chain's elements as a new array, sized once.
CHAIN_LOOPS bool build_chain(Evaluator& eval, size_t n, std::vector<Value>& out) {
    out.reserve(n);
    Operand top;
    for (size_t from = 0; from < n; from += kBlock) {
        const size_t m = n - from < kBlock ? n - from : kBlock;
        if (!eval.block(from, m, top)) return false;
        if (top.integer) {
            for (size_t i = 0; i < m; ++i) out.push_back(value_from_int64(top.block->i[i]));
        } else {
            for (size_t i = 0; i < m; ++i) out.push_back(value_from_double(top.block->d[i]));
        }
    }
    return true;
}

// The chain's result, and its length in compiled bytes; false when it declines.
bool run_chain(VM& vm, const Chunk& chunk, size_t at, const Value* locals, const Value* stacked, size_t on_stack,
               Value& result, size_t& length) {
    Chain chain;
    if (!read_chain(chunk, at, on_stack, chain)) return false;
    Leaf leaves[kChainSteps];
    size_t n = 0;
    if (!gather_leaves(vm, chunk, chain, locals, stacked, leaves, n)) return false;
    Evaluator eval(chain, leaves);
    if (chain.then_call && calls_builtin_sum(vm, chain.call_index)) {
        double sum;
        if (!sum_chain(eval, n, sum)) return false;
        result = value_from_double(sum);
        length = chain.length + 4;
        return true;
    }
    std::vector<Value> out;
    if (!build_chain(eval, n, out)) return false;
    result = value_new_array(std::move(out));
    length = chain.length;
    return true;
}

}  // namespace

bool vm_array_chain(VM& vm, const Chunk& chunk, size_t at, const Value* locals, size_t on_stack,
                    size_t& length) noexcept {
    if (!fast_paths_enabled()) return false;
    if (vm.stack_top < on_stack || (on_stack == 0 && vm.stack_top >= vm.stack.in_use())) return false;
    Value* const top = vm.stack.data() + vm.stack_top;
    Value result;
    try {
        if (!run_chain(vm, chunk, at, locals, top - on_stack, on_stack, result, length)) return false;
    } catch (const std::bad_alloc&) {
        return false;  // the compiled instructions run instead, and report it themselves
    }
    if (on_stack == 0) {
        *top = std::move(result);  // above the top: holds no heap value
        ++vm.stack_top;
        return true;
    }
    // The operands leave the stack (released when these go), the result takes their place.
    Value left = std::move(top[-2]), right = std::move(top[-1]);
    top[-2] = std::move(result);
    --vm.stack_top;
    return true;
}

}  // namespace zvb
