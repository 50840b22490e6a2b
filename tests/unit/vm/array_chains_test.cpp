// Element-wise chains run from their first operator (x OP1 k1 OP2 k2, x and k1 on the
// stack as the machine leaves them there): where they finish, the result is bit for
// bit what the operators give one at a time, and SUM's is the in-order fold of that;
// everything unusual declines and leaves the stack alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/array_chains.h"
#include "engine/builtin_registry.h"
#include "engine/operators.h"
#include "vm_test_support.h"

namespace zvb::test {
namespace {

constexpr int64_t kBig = INT64_MAX;

Value array_of(size_t n, const std::function<Value(size_t)>& at) {
    std::vector<Value> items;
    for (size_t i = 0; i < n; ++i) items.push_back(at(i));
    return value_new_array(std::move(items));
}
Value ints(size_t n) { return array_of(n, [](size_t i) { return I(static_cast<int64_t>(i) + 1); }); }
Value floats(size_t n) { return array_of(n, [](size_t i) { return F(static_cast<double>(i) * 0.1 - 7.3); }); }
// `base` with element `at` replaced by `v`.
Value with(Value base, size_t at, Value v) {
    base.arr()->items[at] = std::move(v);
    return base;
}

// PUSH_CONST x; PUSH_CONST k1; OP1; PUSH_CONST k2; OP2; [CALL_NATIVE call 1]; END
// The chain starts at OP1 (offset 6), with x and k1 on the stack.
struct Chain {
    Program p;
    Chain(Value x, Op op1, Value k1, Op op2, Value k2, int32_t call = -1) {
        p.push(std::move(x)).push(std::move(k1)).op(op1).push(std::move(k2)).op(op2);
        if (call >= 0) p.op(Op::CALL_NATIVE, static_cast<uint32_t>(call), 1);
        p.end();
        chunk_verify(p.chunk);
    }
    const Value& k(size_t i) const { return p.chunk.constants[i]; }

    // Pushes x and k1 and runs the chain: true when it finished, with its result on
    // top of the stack (which has lost one value) and its length from OP1.
    bool run(Machine& m, size_t& length) {
        vm_push(m.vm, k(0));
        vm_push(m.vm, k(1));
        return vm_array_chain(m.vm, p.chunk, 6, nullptr, 2, length);
    }
};

const Value& top(Machine& m) { return m.vm.stack[m.vm.stack_top - 1]; }

// Same kinds and same bits, element by element.
void expect_identical(const Value& got, const Value& want, const std::string& name) {
    ASSERT_EQ(got.type, ValueType::ARRAY) << name;
    const auto& g = got.arr()->items;
    const auto& w = value_as_array(want)->items;
    ASSERT_EQ(g.size(), w.size()) << name;
    for (size_t i = 0; i < g.size(); ++i) {
        EXPECT_EQ(g[i].type, w[i].type) << name << ", element " << i;
        EXPECT_EQ(g[i].bits, w[i].bits) << name << ", element " << i;
        EXPECT_EQ(g[i].sub_flag, 0) << name << ", element " << i;
    }
}

struct Row {
    const char* name;
    Value x;
    Op op1;
    Value k1;
    Op op2;
    Value k2;
};

// Runs each row's chain in a fresh machine: one that finishes leaves the staged
// result in place of its two operands; one that declines leaves them as they were.
void check_rows(const std::vector<Row>& rows, bool finish) {
    for (const Row& r : rows) {
        Chain c(r.x, r.op1, r.k1, r.op2, r.k2);
        Machine m;
        size_t length = 7;
        ASSERT_EQ(c.run(m, length), finish) << r.name;
        if (finish) {
            EXPECT_EQ(length, 5u) << r.name;
            ASSERT_EQ(m.vm.stack_top, 1u) << r.name;
            expect_identical(top(m), binary_op(binary_op(c.k(0), c.k(1), r.op1), c.k(2), r.op2), r.name);
        } else {
            EXPECT_EQ(length, 7u) << r.name;
            ASSERT_EQ(m.vm.stack_top, 2u) << r.name;
            EXPECT_EQ(m.vm.stack[0].bits, c.k(0).bits) << r.name;
            EXPECT_EQ(m.vm.stack[1].bits, c.k(1).bits) << r.name;
        }
    }
}

TEST(ArrayChains, FinishWithTheStagedValuesAndKinds) {
    const std::vector<Row> rows = {
        {"integers", ints(5), Op::MUL, I(2), Op::ADD, I(1)},
        {"integers over several blocks", ints(1000), Op::MUL, I(3), Op::SUB, I(7)},
        {"floats", floats(700), Op::MUL, F(2.5), Op::ADD, I(1)},
        {"integers with a float", ints(600), Op::MUL, F(0.1), Op::ADD, I(1)},
        {"a scalar first", I(10), Op::SUB, ints(300), Op::MUL, I(3)},
        {"two arrays", ints(300), Op::MUL, floats(300), Op::SUB, ints(300)},
        {"division", ints(300), Op::DIV, I(4), Op::MUL, I(3)},
        {"a divisor array", I(1), Op::DIV, floats(300), Op::ADD, I(0)},
        {"up to the largest integer", with(ints(300), 299, I(kBig - 2)), Op::ADD, I(1), Op::ADD, I(1)},
        {"down to the smallest integer", with(ints(3), 1, I(INT64_MIN + 2)), Op::SUB, I(1), Op::SUB, I(1)},
        {"factors at the edge of 32 bits", with(ints(300), 7, I(-(int64_t{1} << 31))), Op::MUL, I(INT32_MAX), Op::ADD,
         I(1)},
        {"a wide factor in one block", with(ints(600), 300, I(int64_t{1} << 40)), Op::MUL, I(-3), Op::ADD, I(1)},
    };
    check_rows(rows, true);
}

TEST(ArrayChains, DeclineWhatTheStagedPathMustDo) {
    const std::vector<Row> rows = {
        {"a float among integers, late", with(ints(600), 400, F(0.5)), Op::MUL, I(2), Op::ADD, I(1)},
        {"an integer among floats, last", with(floats(600), 599, I(2)), Op::MUL, I(2), Op::ADD, I(1)},
        {"a string", with(ints(3), 1, S("a")), Op::MUL, I(2), Op::ADD, I(1)},
        {"a boolean", with(ints(3), 0, B(true)), Op::MUL, I(2), Op::ADD, I(1)},
        {"a nested array", with(ints(3), 2, ints(2)), Op::MUL, I(2), Op::ADD, I(1)},
        {"an empty array", value_new_array(), Op::MUL, I(2), Op::ADD, I(1)},
        {"scalars only", I(3), Op::MUL, I(2), Op::ADD, I(1)},
        {"a string scalar", ints(3), Op::MUL, I(2), Op::ADD, S("x")},
        {"arrays of different lengths", ints(3), Op::MUL, ints(4), Op::ADD, I(1)},
        {"an overflow, late", with(ints(600), 500, I(kBig / 2)), Op::MUL, I(3), Op::ADD, I(1)},
        {"an overflow of two wide factors", with(ints(3), 1, I(int64_t{1} << 32)), Op::MUL, I(int64_t{1} << 32),
         Op::ADD, I(1)},
        {"past the largest integer", with(ints(3), 2, I(kBig - 1)), Op::ADD, I(1), Op::ADD, I(1)},
        {"past the smallest integer", with(ints(3), 0, I(INT64_MIN + 1)), Op::SUB, I(1), Op::SUB, I(1)},
        {"a scalar overflow", I(kBig), Op::ADD, I(1), Op::MUL, ints(3)},
        {"a zero divisor", ints(3), Op::MUL, I(2), Op::DIV, I(0)},
        {"a zero divisor, late", I(1), Op::DIV, with(ints(600), 550, I(0)), Op::ADD, I(1)},
        {"a NaN divisor", ints(3), Op::MUL, I(2), Op::DIV, F(std::nan(""))},
    };
    check_rows(rows, false);
}

// The fold SUM makes of an array of numbers: a double, adding in order.
double in_order(const Value& array) {
    double s = 0.0;
    for (const Value& e : value_as_array(array)->items) s += e.type == ValueType::INT64 ? static_cast<double>(e.i) : e.d;
    return s;
}

TEST(ArrayChains, FoldIntoSumInOrder) {
    const int64_t p53 = int64_t{1} << 53;
    const std::vector<Row> rows = {
        {"small integers", ints(1000), Op::MUL, I(2), Op::ADD, I(1)},
        {"integers crossing 2^53", ints(2000), Op::MUL, I(4503599627), Op::ADD, I(1)},
        {"integers past 2^53", with(ints(600), 3, I(p53 + 1)), Op::MUL, I(1), Op::SUB, I(0)},
        {"back below 2^53", with(with(ints(600), 10, I(p53)), 500, I(-p53)), Op::MUL, I(1), Op::ADD, I(0)},
        {"floats", floats(1000), Op::MUL, F(1e15), Op::ADD, F(0.1)},
    };
    const Machine registers;  // builtins get their native index when a machine registers them
    const int32_t sum = native_index_by_name("SUM");
    ASSERT_GE(sum, 0);
    for (const Row& r : rows) {
        Chain c(r.x, r.op1, r.k1, r.op2, r.k2, sum);
        Machine m;
        size_t length = 0;
        ASSERT_TRUE(c.run(m, length)) << r.name;
        EXPECT_EQ(length, 9u) << r.name;
        const Value& result = top(m);
        ASSERT_EQ(result.type, ValueType::FLOAT64) << r.name;
        const double want = in_order(binary_op(binary_op(c.k(0), c.k(1), r.op1), c.k(2), r.op2));
        EXPECT_EQ(std::memcmp(&result.d, &want, sizeof want), 0) << r.name << ": " << result.d << " " << want;
    }
}

TEST(ArrayChains, LeaveOtherCallsToTheMachine) {
    // MEAN after a chain, and SUM rebound by a host: the chain alone, the call as compiled.
    Machine m;
    ASSERT_GE(native_index_by_name("MEAN"), 0);
    Chain mean(ints(10), Op::MUL, I(2), Op::ADD, I(1), native_index_by_name("MEAN"));
    size_t length = 0;
    ASSERT_TRUE(mean.run(m, length));
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(top(m).type, ValueType::ARRAY);

    Chain sum(ints(10), Op::MUL, I(2), Op::ADD, I(1), native_index_by_name("SUM"));
    table_define(m.vm.builtins, "SUM", builtin_from_host("SUM", [](VM&, const std::vector<Value>&) { return I(7); }));
    ASSERT_TRUE(sum.run(m, length));
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(top(m).type, ValueType::ARRAY);
}

TEST(ArrayChains, ReadLocals) {
    // A * 2 + 1 over a local, as a function compiles it: MUL_LC A 2; PUSH_CONST 1; ADD.
    Program p;
    p.local("A");
    p.op(Op::MUL_LC, 0, p.a.constant(I(2))).push(I(1)).op(Op::ADD).end();
    chunk_verify(p.chunk);
    const Value locals[] = {ints(300)};
    Machine m;
    vm_reserve_stack(m.vm, 4);
    size_t length = 0;
    ASSERT_TRUE(vm_array_chain(m.vm, p.chunk, 0, locals, 0, length));
    EXPECT_EQ(length, 11u);
    ASSERT_EQ(m.vm.stack_top, 1u);
    expect_identical(top(m), binary_op(binary_op(locals[0], I(2), Op::MUL), I(1), Op::ADD), "local");
}

}  // namespace
}  // namespace zvb::test
