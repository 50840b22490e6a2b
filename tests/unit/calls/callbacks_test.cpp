// Builtins that call the program back: __PIPE_APPLY, __MAKE_UDT_ARRAY__, INTEGRATE.
#include <gtest/gtest.h>

#include <cmath>

#include "calls_test_support.h"

namespace zvb::test {
namespace {

struct Case {
    std::vector<Value> args;
    std::string expected;  // show() of the result, or "#code message"
};

// ADD(A, B) = A + B; DOUBLE(X) = X * 2.
std::vector<FuncProto> arithmetic() {
    return {function("ADD", {"A", "B"},
                     [](Program& p) {
                         load_local(p, "A");
                         load_local(p, "B").op(Op::ADD).op(Op::RETURN);
                     }),
            function("DOUBLE", {"X"}, [](Program& p) { load_local(p, "X").push(I(2)).op(Op::MUL).op(Op::RETURN); })};
}

// Both values arrive whole, so a partial application or a lambda with captures (an
// ARRAY) can be piped into, and the call broadcasts only where the function does: an
// array-aware builtin and a program function see the array itself.
TEST(PipeApply, CallsTheFunctionValueWithThePipedValue) {
    const std::vector<Case> cases = {
        {{S("DOUBLE"), I(21)}, "INT64:42"},
        {{S("DOUBLE"), A({I(1), A({I(2), I(3)})})}, "ARRAY:[2, [4, 6]]"},
        {{S("SUM"), A({I(3), I(1), I(2)})}, "FLOAT64:6"},
        {{S("LEN"), A({A({I(1), I(2)}), I(3)})}, "INT64:2"},
        {{A({S("ADD"), I(10)}), I(5)}, "INT64:15"},
        {{A({S("ADD"), I(10)}), A({I(1), I(2), I(3)})}, "ARRAY:[11, 12, 13]"},
        {{S("ABS"), A({I(-1), I(2)})}, "ARRAY:[1, 2]"},
        {{A({S("ADD"), I(1)}), A({})}, "ARRAY:[]"},
        {{I(5), I(1)}, "#99 __PIPE_APPLY: Invalid function reference"},
        {{A({}), I(1)}, "#99 __PIPE_APPLY: Invalid function reference"},
        {{S("NOPE"), I(1)}, "#22 Undefined function: NOPE"},
        {{S("DOUBLE"), I(1), I(2)}, "#23 __PIPE_APPLY: expected at most 2 argument(s), got 3"},
    };
    for (const Case& c : cases) {
        Machine m;
        install(m, arithmetic());
        EXPECT_EQ(outcome(m, "__PIPE_APPLY", c.args), c.expected) << value_to_string(A({c.args[0]}));
    }
}

// P: fields A and B; its constructor prints "new", its INIT(THIS, A, B) prints
// "init A B" and sets both. Q has no INIT. V.INIT(THIS, X) takes an element off the
// global array V, which is also its constructor vector.
std::vector<FuncProto> udt_types() {
    auto printing_ctor = [](const std::string& type) {
        return function(type + ".__NEW__", {}, [type](Program& p) {
            p.push(S("new")).println();
            p.push(S("__TYPE__")).push(value_from_string(type)).push(S("A")).push(Value());
            p.push(S("B")).push(Value()).op(Op::MAKE_OBJECT, 3).op(Op::RETURN);
        });
    };
    return {printing_ctor("P"), printing_ctor("Q"), printing_ctor("V"),
            function("P.INIT", {"THIS", "A", "B"},
                     [](Program& p) {
                         p.push(S("init ")).print();
                         load_local(p, "A").print().push(S(" ")).print();
                         load_local(p, "B").println();
                         load_local(p, "THIS");
                         load_local(p, "A");
                         set_field(p, "A");
                         load_local(p, "THIS");
                         load_local(p, "B");
                         set_field(p, "B").op(Op::RETURN_NONE);
                     }),
            function("V.INIT", {"THIS", "X"}, [](Program& p) {
                p.load("V");
                native(p, "POP", 1).op(Op::POP);
                p.push(S("init ")).print();
                load_local(p, "X").println().op(Op::RETURN_NONE);
            })};
}

TEST(MakeUdtArray, MakesOneInstancePerElement) {
    const std::string blank = R"({"__TYPE__": "P", "A": NONE, "B": NONE})";
    const std::vector<std::pair<Case, std::string>> cases = {
        {{{A({I(2)}), S("P")}, "ARRAY:[" + blank + ", " + blank + "]"}, "new\nnew\n"},
        {{{A({I(2)}), S("P"), A({I(1), I(2)}), A({I(3), I(4)})},
          R"(ARRAY:[{"__TYPE__": "P", "A": 1, "B": 3}, {"__TYPE__": "P", "A": 2, "B": 4}])"},
         "new\ninit 1 3\nnew\ninit 2 4\n"},
        {{{A({I(2), I(1)}), S("P")}, "ARRAY:[[" + blank + "], [" + blank + "]]"}, "new\nnew\n"},
        {{{A({I(0)}), S("P"), A({})}, "ARRAY:[]"}, ""},
        {{{A({I(2)}), S("P"), A({I(1)}), A({I(3), I(4)})},
          "#99 __MAKE_UDT_ARRAY__: DIM P[]: constructor vector shorter than array shape (slot 1)"},
         "new\ninit 1 3\nnew\n"},
        {{{A({I(2)}), S("P"), I(5)},
          "#99 __MAKE_UDT_ARRAY__: DIM P[]: constructor argument 1 must be an array (got 5)"},
         ""},
        {{{A({I(2)}), S("Q"), A({I(1)})},
          "#99 __MAKE_UDT_ARRAY__: Type 'Q' has no SUB INIT \u2014 cannot pass constructor argument vectors"},
         ""},
        {{{A({I(1)}), S("NOPE")}, "#22 Undefined function: NOPE.__NEW__"}, ""},
        {{{A({I(-1)}), S("P")}, "#99 __MAKE_UDT_ARRAY__: vector too long"}, ""},
        {{{A({I(1)})}, "#23 __MAKE_UDT_ARRAY__: expected at least 2 argument(s), got 1"}, ""},
        {{std::vector<Value>(33, A({I(1)})), "#23 __MAKE_UDT_ARRAY__: expected at most 32 argument(s), got 33"}, ""},
    };
    for (const auto& [c, printed] : cases) {
        Machine m;
        install(m, udt_types());
        EXPECT_EQ(outcome(m, "__MAKE_UDT_ARRAY__", c.args), c.expected);
        EXPECT_EQ(m.out, printed) << c.expected;
    }
}

// The instances are distinct objects, and INIT sees the one that lands in the array.
TEST(MakeUdtArray, EachElementIsItsOwnInstance) {
    Machine m;
    install(m, udt_types());
    Value made =
        vm_call_by_name(m.vm, "__MAKE_UDT_ARRAY__", {A({I(3)}), S("P"), A({I(1), I(2), I(3)}), A({I(4), I(5), I(6)})});
    const auto& items = value_as_array(made)->items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_NE(items[0].heap, items[1].heap);
    EXPECT_EQ(value_to_string(*object_find(value_as_object(items[2]), "B")), "6");
}

// INIT shortens its own constructor vector while the array is being made: the next
// element is read afresh, and the one that is gone is an error, not a stale read.
TEST(MakeUdtArray, ConstructorVectorsAreReadAfreshForEveryElement) {
    Machine m;
    install(m, udt_types());
    vm_set_global(m.vm, "V", A({I(1), I(2), I(3)}));
    EXPECT_EQ(outcome(m, "__MAKE_UDT_ARRAY__", {A({I(3)}), S("V"), global(m.vm, "V")}),
              "#99 __MAKE_UDT_ARRAY__: DIM V[]: constructor vector shorter than array shape (slot 2)");
    EXPECT_EQ(m.out, "new\ninit 1\nnew\ninit 2\nnew\n");
}

// SQUARE(X) records X in the global XS and returns X * X; POWER(E, X) = X ^ E;
// GROWS(X) appends to the global IV (the interval being integrated) and returns 1.
std::vector<FuncProto> integrands() {
    return {function("SQUARE", {"X"},
                     [](Program& p) {
                         p.load("XS");
                         load_local(p, "X");
                         native(p, "PUSH", 2).op(Op::POP);
                         load_local(p, "X");
                         load_local(p, "X").op(Op::MUL).op(Op::RETURN);
                     }),
            function("POWER", {"E", "X"},
                     [](Program& p) {
                         load_local(p, "X");
                         load_local(p, "E").op(Op::POW).op(Op::RETURN);
                     }),
            function("GROWS", {"X"}, [](Program& p) {
                p.load("IV").push(I(99));
                native(p, "PUSH", 2).op(Op::POP);
                p.push(I(1)).op(Op::RETURN);
            })};
}

TEST(Integrate, GaussLegendreWithThreeOrFivePoints) {
    struct Run {
        std::vector<Value> args;
        double expected, tolerance;
        size_t calls;  // of SQUARE
    };
    const Run runs[] = {
        {{S("SQUARE"), A({I(0), I(1)})}, 1.0 / 3, 1e-9, 5},
        {{S("SQUARE"), A({I(0), I(1)}), I(5)}, 1.0 / 3, 1e-9, 5},
        {{S("SQUARE"), A({I(0), I(1)}), I(4)}, 1.0 / 3, 1e-9, 3},
        {{S("SQUARE"), A({F(1.0), F(1.0)})}, 0.0, 0.0, 5},
        {{A({S("POWER"), I(3)}), A({I(0), I(2)})}, 4.0, 1e-9, 0},
        {{S("SIN"), A({I(0), F(M_PI)})}, 2.0, 1e-6, 0},  // a builtin
    };
    for (const Run& r : runs) {
        Machine m;
        install(m, integrands());
        vm_set_global(m.vm, "XS", A({}));
        Value result = vm_call_by_name(m.vm, "INTEGRATE", r.args);
        ASSERT_EQ(result.type, ValueType::FLOAT64);
        EXPECT_NEAR(result.d, r.expected, r.tolerance);
        const auto& xs = value_as_array(global(m.vm, "XS"))->items;
        EXPECT_EQ(xs.size(), r.calls);
        for (size_t i = 1; i < xs.size() && r.expected != 0.0; ++i) EXPECT_LT(xs[i - 1].d, xs[i].d);
    }
}

// The integrand changes the interval array while it is integrated over: the bounds
// were read before the first call.
TEST(Integrate, TheIntegrandMayChangeTheInterval) {
    Machine m;
    install(m, integrands());
    vm_set_global(m.vm, "IV", A({I(0), I(2)}));
    EXPECT_EQ(outcome(m, "INTEGRATE", {S("GROWS"), global(m.vm, "IV")}), "FLOAT64:2");
    EXPECT_EQ(value_as_array(global(m.vm, "IV"))->items.size(), 7u);
}

TEST(Integrate, Failures) {
    const std::vector<Case> cases = {
        {{S("SQUARE"), I(5)}, "#99 INTEGRATE: interval must be an ARRAY [lo, hi]"},
        {{S("SQUARE"), A({I(1)})}, "#99 INTEGRATE: interval must be an ARRAY [lo, hi]"},
        {{S("SQUARE")}, "#23 INTEGRATE: expected at least 2 argument(s), got 1"},
        {{I(7), A({I(0), I(1)})}, "#99 INTEGRATE: Invalid function reference"},
        {{S("NOPE"), A({I(0), I(1)})}, "#22 Undefined function: NOPE"},
    };
    for (const Case& c : cases) {
        Machine m;
        install(m, integrands());
        EXPECT_EQ(outcome(m, "INTEGRATE", c.args), c.expected);
    }
}

}  // namespace
}  // namespace zvb::test
