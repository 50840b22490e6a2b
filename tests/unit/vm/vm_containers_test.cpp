// Container, indexing and iteration instructions: literals, indexing, indexed and
// nested stores, members, IN and FOR EACH over arrays and strings.
#include <gtest/gtest.h>

#include <functional>

#include "vm_test_support.h"

namespace zvb::test {
namespace {

// at throws std::out_of_range for a name no run made global, so a missing global fails the test
// loudly instead of reading another slot.
Value global(Machine& m, const char* name) { return m.vm.globals[m.vm.global_slots.at(name)]; }

// Runs `body` with the global X preset to `x`; returns X's display text afterwards.
std::string after(const Value& x, const std::function<void(Program&)>& body) {
    Program p;
    p.push(x).store("X");
    body(p);
    p.end();
    Machine m;
    run(m, p);
    return value_to_string(global(m, "X"));
}

// X[i] = v
std::function<void(Program&)> store_at(Value i, Value v) {
    // INDEX_STORE takes container, index and value in this push order; i and v are captured by
    // value so the returned function outlives the call.
    return [=](Program& p) { p.load("X").push(i).push(v).op(Op::INDEX_STORE); };
}

TEST(Literals, ArraysAndObjectsFromTheStack) {
    Program p;
    // MAKE_ARRAY's operand counts the stack values it takes, kept in push order; with 0 it builds
    // an empty array.
    p.push(I(1)).push(S("two")).push(A({I(3)})).op(Op::MAKE_ARRAY, 3).println();
    p.op(Op::MAKE_ARRAY, 0).println();
    // Keys in source order; a repeated key keeps its first position and its last value.
    p.push(S("a")).push(I(1)).push(S("b")).push(I(2)).push(S("a")).push(I(3)).op(Op::MAKE_OBJECT, 3).println();
    // A key that is not text, here 5, gives the empty key, as {"": 1} shows.
    p.push(I(5)).push(I(1)).op(Op::MAKE_OBJECT, 1).println().end();
    EXPECT_EQ(output_of(p), "[1, two, [3]]\n[]\n{\"a\": 3, \"b\": 2}\n{\"\": 1}\n");
}

// In these cases the index 2.9 truncates to 2 and TRUE reads as 1. An array index gathers in its
// own order, so [2, 0] gives [30, 10]. A text index picks one byte, so index 1 of "hé" gives the
// first byte of é. An object finds key "2" from the number 2, and a missing key gives NONE.
TEST(Indexing, ReadsOfEachContainerKind) {
    std::vector<double> data = {1.5, 2.5};
    std::vector<int64_t> shape = {2};
    struct Case {
        Value container, index;
        const char* expected;
    };
    const Case cases[] = {
        {A({I(10), I(20), I(30)}), I(1), "INT64:20"},
        {A({I(10), I(20), I(30)}), F(2.9), "INT64:30"},
        {A({I(10), I(20), I(30)}), B(true), "INT64:20"},
        {A({I(10), I(20), I(30)}), A({I(2), I(0)}), "ARRAY:[30, 10]"},
        {S("h\xC3\xA9"), I(1), "STRING:\xC3"},
        {value_new_tensor(shape, data), I(1), "FLOAT64:2.5"},
        {M({{"2", S("two")}}), I(2), "STRING:two"},
        {M({{"2", S("two")}}), S("missing"), "NONE:NONE"},
    };
    for (const Case& c : cases) {
        Program p;
        p.push(c.container).push(c.index).op(Op::INDEX).store("R").end();
        Machine m;
        run(m, p);
        EXPECT_EQ(show(global(m, "R")), c.expected) << show(c.container) << "[" << show(c.index) << "]";
    }
}

// When the replaced element is a non-empty array, the store fills it instead. A same-length array
// copies in and a scalar is repeated ([9, 9]). A longer array fills nested elements in row order,
// starting again from its first value, so [1, 2, 3] into two pairs gives [[1, 2], [3, 1]]. A
// non-array element, the 5 at index 1, is simply replaced.
TEST(IndexStore, ElementStoresKeepTheElementsShape) {
    auto nested = [] { return A({A({I(0), I(0)}), I(5)}); };
    EXPECT_EQ(after(nested(), store_at(I(0), A({I(1), I(2)}))), "[[1, 2], 5]");
    EXPECT_EQ(after(nested(), store_at(I(0), I(9))), "[[9, 9], 5]");
    EXPECT_EQ(after(A({A({A({I(0), I(0)}), A({I(0), I(0)})})}), store_at(I(0), A({I(1), I(2), I(3)}))),
              "[[[1, 2], [3, 1]]]");
    EXPECT_EQ(after(A({I(1), I(2)}), store_at(I(1), S("x"))), "[1, x]");
    // An element holding an empty array takes the value; so does an empty array value.
    EXPECT_EQ(after(A({A({}), I(5)}), store_at(I(0), I(7))), "[7, 5]");
    EXPECT_EQ(after(A({A({}), I(5)}), store_at(I(0), A({I(1), I(2)}))), "[[1, 2], 5]");
    // An element holding only an empty array is replaced whole as well, not filled.
    EXPECT_EQ(after(A({A({A({})}), I(5)}), store_at(I(0), A({I(1)}))), "[[1], 5]");
    EXPECT_EQ(after(A({A({I(1), I(2)}), I(5)}), store_at(I(0), A({}))), "[[], 5]");
}

TEST(IndexStore, ScatterAndOtherContainers) {
    // In a scatter, each listed index takes the next value, and the values start again when they
    // run out. So indices 0, 1, 2 with [7, 8] take 7, 8, 7, and a scalar goes to every listed
    // index.
    EXPECT_EQ(after(A({I(0), I(0), I(0)}), store_at(A({I(0), I(1), I(2)}), A({I(7), I(8)}))), "[7, 8, 7]");
    EXPECT_EQ(after(A({I(0), I(0), I(0)}), store_at(A({I(2), I(0)}), I(4))), "[4, 0, 4]");
    // Storing into an object with the number 2 makes the key "2".
    EXPECT_EQ(after(M({}), store_at(I(2), S("two"))), "{\"2\": \"two\"}");
    std::vector<double> data = {0, 0};
    std::vector<int64_t> shape = {2};
    EXPECT_EQ(after(value_new_tensor(shape, data),
                    [](Program& p) {
                        p.load("X").push(I(1)).push(I(3)).op(Op::INDEX_STORE);
                        // Reading X[1] back into X replaces the tensor with the stored element,
                        // displayed as 3.
                        p.load("X").push(I(1)).op(Op::INDEX).store("X");
                    }),
              "3");
}

// After B = A : B[0] = 1, A[0] is 1 too: both name the same array.
TEST(IndexStore, StoresChangeTheSharedObject) {
    Program p;
    // DUP gives two references to one array, which are stored in A and B.
    p.push(A({I(0), I(0)})).op(Op::DUP).store("A").store("B");
    p.load("B").push(I(0)).push(I(1)).op(Op::INDEX_STORE);
    p.load("A").println().end();
    EXPECT_EQ(output_of(p), "[1, 0]\n");
}

TEST(MultiIndexStore, PathsThroughArraysAndObjects) {
    auto multi = [](std::vector<Value> indices, Value v) {
        return [=](Program& p) {
            p.load("X");
            for (const Value& i : indices) p.push(i);
            // The operand is the number of indices, telling the machine how far down the stack the
            // container lies.
            p.push(v).op(Op::MULTI_INDEX_STORE, static_cast<uint32_t>(indices.size()));
        };
    };
    EXPECT_EQ(after(A({A({I(0), I(0)}), A({I(0), I(0)})}), multi({I(1), I(0)}, I(5))), "[[0, 0], [5, 0]]");
    // The missing key b is created inside a's object.
    EXPECT_EQ(after(M({{"a", M({})}}), multi({S("a"), S("b")}, I(1))), "{\"a\": {\"b\": 1}}");
    // Two array indices pair up position by position: (0, 1) takes 7 and (1, 0) takes 8.
    EXPECT_EQ(after(A({A({I(0), I(0)}), A({I(0), I(0)})}), multi({A({I(0), I(1)}), A({I(1), I(0)})}, A({I(7), I(8)}))),
              "[[0, 7], [8, 0]]");
    // An array index beside a scalar one walks each listed row at the fixed column: rows 0 and 1
    // at column 1 both take 3.
    EXPECT_EQ(after(A({A({I(0), I(0)}), A({I(0), I(0)})}), multi({A({I(0), I(1)}), I(1)}, I(3))), "[[0, 3], [0, 3]]");
}

TEST(Members, FieldsOfObjects) {
    Program p;
    p.push(M({{"name", S("zv")}})).store("O");
    // GET_FIELD's operand indexes the constant holding the field name. A missing field reads NONE,
    // and SET_FIELD below appends a new key after the existing ones.
    p.load("O").op(Op::GET_FIELD, p.a.constant(S("name"))).println();
    p.load("O").op(Op::GET_FIELD, p.a.constant(S("nothing"))).println();
    p.load("O").push(I(3)).op(Op::SET_FIELD, p.a.constant(S("n"))).load("O").println().end();
    EXPECT_EQ(output_of(p), "zv\nNONE\n{\"name\": \"zv\", \"n\": 3}\n");
}

// Array membership matches display texts, so "2" is found among the integers. Objects are searched
// by key and texts by substring, and the empty text is found in "abc". A plain number as the
// container finds nothing.
TEST(Membership, InComparesDisplayTexts) {
    struct Case {
        Value item, container;
        bool expected;
    };
    const Case cases[] = {
        {I(2), A({I(1), I(2), I(3)}), true},  {S("2"), A({I(1), I(2), I(3)}), true},
        {I(4), A({I(1), I(2)}), false},       {S("k"), M({{"k", I(0)}}), true},
        {S("ell"), S("hello"), true},         {S(""), S("abc"), true},
        {I(1), I(1), false},                  {S("x"), M({}), false},
    };
    for (const Case& c : cases) {
        Program p;
        p.push(c.item).push(c.container).op(Op::IN).store("R").end();
        Machine m;
        run(m, p);
        EXPECT_EQ(show(global(m, "R")), c.expected ? "BOOLEAN:TRUE" : "BOOLEAN:FALSE")
            << show(c.item) << " IN " << show(c.container);
    }
}

TEST(ForEach, ArraysStringsAndWhatCannotBeIterated) {
    struct Case {
        Value iterable;
        const char* expected;
    };
    const Case cases[] = {
        {A({I(1), S("b"), A({})}), "1,b,[],end"},
        {S("a\xC3\xA9"), "a,\xC3,\xA9,end"},  // bytes, not characters
        {A({}), "end"},
        {M({{"k", I(1)}}), "end"},
        {F(1.0), "end"},
    };
    for (const Case& c : cases) {
        Program p;
        for_each_printing(p, c.iterable, I(0));
        EXPECT_EQ(output_of(p), c.expected) << show(c.iterable);
    }
    // A whole number is taken for a channel id; one naming no channel is an error, as
    // receiving from it is.
    Program p;
    // 987654321 is taken as a channel id; with no such channel the loop fails with code 99.
    for_each_printing(p, I(987654321), I(0));
    Failure f = failure_of(p);
    EXPECT_EQ(f.code, 99);
    EXPECT_EQ(f.message, "FOR EACH: invalid channel handle 987654321");
}

TEST(ContainerErrors, CodesMessagesAndLines) {
    struct Case {
        std::function<void(Program&)> body;  // the failing instruction is on line 6
        int32_t code;
        const char* message;
    };
    // A bad index reports code 13 for arrays and 99 for texts, and -1 is out of bounds rather than
    // counted from the end. A gathering index reports its bad element, 5. MULTI_INDEX_STORE with
    // operand 2 takes the container, two indices and the value, and MAKE_ARRAY of 2 over one value
    // underflows with code 41.
    const Case cases[] = {
        {[](Program& p) { p.push(A({I(1), I(2), I(3)})).push(I(3)).line(6).op(Op::INDEX); }, 13,
         "Array index out of bounds: 3"},
        {[](Program& p) { p.push(A({I(1)})).push(I(-1)).line(6).op(Op::INDEX); }, 13, "Array index out of bounds: -1"},
        {[](Program& p) { p.push(A({I(1)})).push(A({I(0), I(5)})).line(6).op(Op::INDEX); }, 13,
         "Array index out of bounds: 5"},
        {[](Program& p) { p.push(S("ab")).push(I(2)).line(6).op(Op::INDEX); }, 99, "String index out of bounds"},
        {[](Program& p) { p.push(I(5)).push(I(0)).line(6).op(Op::INDEX); }, 99, "Cannot index into 5"},
        {[](Program& p) { p.push(A({})).push(I(0)).push(I(1)).line(6).op(Op::INDEX_STORE); }, 13,
         "Array index out of bounds: 0"},
        {[](Program& p) { p.push(A({I(0)})).push(A({I(0), I(2)})).push(I(1)).line(6).op(Op::INDEX_STORE); }, 13,
         "scatter: index 2 out of bounds"},
        {[](Program& p) { p.push(A({I(0)})).push(A({I(0)})).push(A({})).line(6).op(Op::INDEX_STORE); }, 99,
         "scatter: empty value array"},
        {[](Program& p) { p.push(S("s")).push(I(0)).push(I(1)).line(6).op(Op::INDEX_STORE); }, 99,
         "Cannot index-assign into this type"},
        {[](Program& p) { p.push(I(1)).line(6).op(Op::GET_FIELD, p.a.constant(S("f"))); }, 99,
         "Cannot access field on non-object"},
        {[](Program& p) { p.push(I(1)).push(I(2)).line(6).op(Op::SET_FIELD, p.a.constant(S("f"))); }, 99,
         "Cannot set field on non-object"},
        {[](Program& p) { p.push(A({})).push(A({I(0)})).push(A({I(0), I(1)})).push(I(1)).line(6).op(Op::MULTI_INDEX_STORE, 2); },
         99, "Multi-index assignment: index arrays must have the same length"},
        {[](Program& p) { p.push(A({})).push(A({I(0)})).push(I(0)).push(A({I(1), I(2)})).line(6).op(Op::MULTI_INDEX_STORE, 2); },
         99, "Multi-index assignment: value array length mismatch"},
        {[](Program& p) { p.push(A({A({})})).push(I(0)).push(I(4)).push(I(1)).line(6).op(Op::MULTI_INDEX_STORE, 2); },
         13, "Multi-index: out of bounds 4"},
        {[](Program& p) { p.push(A({I(1)})).push(I(0)).push(I(0)).push(I(1)).line(6).op(Op::MULTI_INDEX_STORE, 2); },
         99, "Multi-index assignment: leaf is not array or object"},
        {[](Program& p) { p.push(I(1)).line(6).op(Op::MAKE_ARRAY, 2); }, 41, "Stack underflow"},
    };
    for (const Case& c : cases) {
        Program p;
        c.body(p);
        p.line(9).end();
        Failure f = failure_of(p);
        EXPECT_EQ(f.code, c.code) << c.message;
        EXPECT_EQ(f.message, c.message);
        EXPECT_EQ(f.line, 6) << c.message;
    }
}

// A multi-index store adds a missing intermediate key as NONE before it fails there,
// and the key stays.
TEST(ContainerErrors, MultiIndexKeepsTheKeyItAddedBeforeFailing) {
    Program p;
    p.push(M({})).store("X");
    // Operand 3 counts the indices a, b and c; the walk fails at the second, whose parent slot was
    // just given NONE.
    p.load("X").push(S("a")).push(S("b")).push(S("c")).push(I(1)).line(4).op(Op::MULTI_INDEX_STORE, 3).end();
    Machine m;
    Failure f = failure_of(m, p);
    EXPECT_EQ(f.message, "Multi-index assignment: intermediate is not array or object");
    EXPECT_EQ(f.line, 4);
    EXPECT_EQ(value_to_string(global(m, "X")), "{\"a\": NONE}");
}

}  // namespace
}  // namespace zvb::test
