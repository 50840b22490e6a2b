// Operators on scalars, strings and arrays, broadcasting of builtins, and the
// operators chosen by name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/fast_paths.h"
#include "engine/operators.h"
#include "engine/value_copy.h"
#include "test_values.h"

namespace zvb {
namespace {

using namespace zvb::test;

// The int64 ends, used to push sums, differences, products and quotients past the integer range.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// One binary operation: both operands, the operator, and the expected show() text or error text.
struct BinCase {
    Value a;
    Op op;
    Value b;
    const char* expected;  // show(): "TYPE:display"
};

// The result as show() writes it, or "error CODE: TEXT" for a failure.
void check(const std::vector<BinCase>& cases, Value (*fn)(const Value&, const Value&, Op)) {
    // Each case runs fn once. A zvError becomes "error CODE: message", so error rows and value
    // rows compare as plain strings. Other exceptions are not caught here.
    for (const auto& c : cases) {
        std::string got;
        try {
            got = show(fn(c.a, c.b, c.op));
        } catch (const zvError& e) {
            got = "error " + std::to_string(e.code) + ": " + e.what();
        }
        EXPECT_EQ(got, c.expected) << show(c.a) << " " << opcode_name(static_cast<uint8_t>(c.op)) << " " << show(c.b);
    }
}

// A copy that shares nothing with v: arrays and strings rebuilt, so that the copy
// and everything in it is held once.
Value fresh(const Value& v) {
    // Strings are rebuilt from their text. Any value that is neither string nor array, a map
    // included, is returned as it is and may stay shared.
    if (v.is_string()) return value_from_string(std::string(value_text(v)));
    if (!v.is_array()) return v;
    std::vector<Value> items;
    // Elements are rebuilt one by one, so nested arrays are new at every depth.
    for (const Value& e : value_as_array(v)->items) items.push_back(fresh(e));
    return value_new_array(std::move(items));
}

// binary_op's cases through binary_op_consuming: with operands that nothing else
// holds (which it may overwrite) and with operands also held elsewhere (which it
// must leave alone), the result is the same.
void check_consuming(const std::vector<BinCase>& cases) {
    for (const auto& c : cases) {
        // First run: both operands are new and held once, so binary_op_consuming may reuse them in
        // place.
        const std::string what = show(c.a) + " " + opcode_name(static_cast<uint8_t>(c.op)) + " " + show(c.b);
        EXPECT_EQ(show(binary_op_consuming(fresh(c.a), fresh(c.b), c.op)), c.expected) << what;
        Value a = fresh(c.a), b = fresh(c.b);
        // Second run: held_a and held_b keep a second hold on each operand, so in-place reuse is
        // ruled out. The result must still match, and the held values must still show the
        // operands' original text.
        const Value held_a = a, held_b = b;
        EXPECT_EQ(show(binary_op_consuming(std::move(a), std::move(b), c.op)), c.expected) << what;
        EXPECT_EQ(show(held_a), show(c.a)) << what;
        EXPECT_EQ(show(held_b), show(c.b)) << what;
    }
}

// Integer results that leave the int64 range come back as FLOAT64. kMax + 1 is 2^63. 3037000500
// squared is 9223372037000250000, shown as the nearest double 9223372037000249344. Narrow integer
// tags widen to INT64 without wrapping, so byte 250 + 10 is 260.
TEST(Arith, Scalars) {
    check(
        {
            {I(kMax), Op::ADD, I(1), "FLOAT64:9223372036854775808"},
            // Past the lower end the nearest double is the minimum itself; the result
            // moves to the next double out, so it compares below every integer.
            {I(kMin), Op::SUB, I(1), "FLOAT64:-9223372036854777856"},
            {I(kMin), Op::ADD, I(-1024), "FLOAT64:-9223372036854777856"},
            {I(kMin), Op::SUB, I(kMax), "FLOAT64:-18446744073709551616"},
            {I(kMin), Op::MUL, I(-1), "FLOAT64:9223372036854775808"},
            {I(3037000500), Op::MUL, I(3037000500), "FLOAT64:9223372037000249344"},
            {typed(ValueType::INT32, 2), Op::ADD, typed(ValueType::INT16, 3), "INT64:5"},
            {typed(ValueType::BYTE, 250), Op::ADD, typed(ValueType::BYTE, 10), "INT64:260"},
            {I(2), Op::POW, I(10), "FLOAT64:1024"},
            {I(7), Op::DIV, I(2), "FLOAT64:3.5"},
            {I(7), Op::IDIV, I(2), "INT64:3"},
            {I(-7), Op::IDIV, I(2), "INT64:-3"},
            {I(-7), Op::MOD, I(2), "INT64:-1"},
            {I(7), Op::MOD, I(-2), "INT64:1"},
            {I(7), Op::MOD, I(0), "INT64:0"},
            {F(7.5), Op::MOD, I(0), "FLOAT64:0"},
            {F(-7.5), Op::MOD, I(2), "FLOAT64:-1.5"},
            {F(7.9), Op::IDIV, F(2), "INT64:3"},
            // A quotient past the INT64 range stays a whole double, the infinities too.
            {F(1e300), Op::IDIV, F(1e-10), "FLOAT64:inf"},
            {F(-1e19), Op::IDIV, I(1), "FLOAT64:-10000000000000000000"},
            {F(1.5e19), Op::IDIV, F(-2), "INT64:-7500000000000000000"},
            {F(-9223372036854775808.0), Op::IDIV, F(1), "INT64:-9223372036854775808"},
            {F(NAN), Op::IDIV, I(2), "FLOAT64:nan"},
            {I(kMin), Op::IDIV, I(-1), "FLOAT64:9223372036854775808"},  // no trap, no wrap
            {I(kMin), Op::MOD, I(-1), "INT64:0"},
            {B(true), Op::ADD, I(1), "FLOAT64:2"},  // a boolean is no integer operand
            {value_from_date(100), Op::ADD, I(1), "FLOAT64:101"},
            {Value(), Op::ADD, I(1), "FLOAT64:1"},
            {I(1), Op::SHL, I(64), "INT64:1"},
            {I(1), Op::SHL, I(63), "INT64:-9223372036854775808"},
            {I(-8), Op::SHR, I(1), "INT64:-4"},
            {I(1), Op::SHL, I(-1), "INT64:-9223372036854775808"},
            {I(12), Op::BAND, I(10), "INT64:8"},
            {I(12), Op::BOR, I(3), "INT64:15"},
            {F(12.9), Op::BXOR, I(10), "INT64:6"},
        },
        arith_helper);
}

TEST(Arith, DivisionByZeroRaisesError12WithoutALine) {
    struct Case {
        Value a;
        Op op;
        Value b;
    } cases[] = {
        {I(7), Op::DIV, I(0)}, {I(7), Op::IDIV, I(0)}, {F(7), Op::DIV, F(0.0)},
        {F(7), Op::IDIV, F(-0.0)}, {I(7), Op::DIV, F(NAN)}, {A({I(1), I(2)}), Op::DIV, I(0)},
    };
    // ADD_FAILURE records a failure but lets the loop go on, so a missing throw in one row does
    // not hide the others.
    for (const auto& c : cases) {
        try {
            binary_op(c.a, c.b, c.op);
            ADD_FAILURE() << "no error for " << show(c.a);
        } catch (const zvError& e) {
            EXPECT_EQ(e.code, 12);
            EXPECT_EQ(e.line, 0);
            EXPECT_STREQ(e.what(), "Division by zero at arithmetic helper");
        }
    }
}

// String subtraction removes the second text until none is left: in "aabb" dropping the middle
// "ab" leaves "ab", which goes too. Repetition by a negative count or by a text count gives the
// empty string. + with a number glues on the number's display text.
TEST(StringRules, PlainOperators) {
    check(
        {
            {S("banana"), Op::SUB, S("an"), "STRING:ba"},
            {S("aabb"), Op::SUB, S("ab"), "STRING:"},
            {S("ababa"), Op::SUB, S("aba"), "STRING:ba"},
            {S("abc"), Op::SUB, S(""), "STRING:abc"},
            {S("abc"), Op::MUL, I(3), "STRING:abcabcabc"},
            {I(2), Op::MUL, S("ab"), "STRING:abab"},
            {S("ab"), Op::MUL, I(-2), "STRING:"},
            {S("ab"), Op::MUL, S("3"), "STRING:"},
            {S("x"), Op::ADD, I(1), "STRING:x1"},
            {F(2.5), Op::ADD, S("x"), "STRING:2.5x"},
            {S("7"), Op::BAND, I(3), "INT64:0"},  // bitwise operators read text as 0
            // A text beside a number under -, and under /, \, MOD and ^ beside anything,
            // has no text rule: no text is glued on or cut off.
            {S("12"), Op::SUB, I(1), "error 11: Type mismatch: STRING - INT64 (VAL turns a text into a number)"},
            {I(10), Op::SUB, S("5"), "error 11: Type mismatch: INT64 - STRING (VAL turns a text into a number)"},
            {S("hello"), Op::DIV, I(2), "error 11: Type mismatch: STRING / INT64 (VAL turns a text into a number)"},
            {I(3), Op::DIV, S("hello"), "error 11: Type mismatch: INT64 / STRING (VAL turns a text into a number)"},
            {S("a"), Op::DIV, S("b"), "error 11: Type mismatch: STRING / STRING (VAL turns a text into a number)"},
            {Value(), Op::DIV, S("x"), "error 11: Type mismatch: NONE / STRING (VAL turns a text into a number)"},
            {S("x"), Op::POW, I(2), "error 11: Type mismatch: STRING ^ INT64 (VAL turns a text into a number)"},
            {S("x"), Op::IDIV, F(2), "error 11: Type mismatch: STRING \\ FLOAT64 (VAL turns a text into a number)"},
            {S("9"), Op::MOD, B(true), "error 11: Type mismatch: STRING MOD BOOLEAN (VAL turns a text into a number)"},
        },
        binary_op);
}

// The same string results must come back whether the operands are held once or also held
// elsewhere, for short and longer texts.
TEST(StringRules, ConsumedStringsGiveTheSameTexts) {
    check_consuming({
        {S("ab"), Op::ADD, S("cd"), "STRING:abcd"},
        {S(""), Op::ADD, S("x"), "STRING:x"},
        {S("x"), Op::ADD, S(""), "STRING:x"},
        {S("x"), Op::ADD, I(1), "STRING:x1"},
        {F(2.5), Op::ADD, S("x"), "STRING:2.5x"},
        {S("banana"), Op::SUB, S("an"), "STRING:ba"},
        {S("abc"), Op::MUL, I(2), "STRING:abcabc"},
        {S("a long text past the inline buffer"), Op::ADD, S(" and more"),
         "STRING:a long text past the inline buffer and more"},
    });
}

// A string that nothing else holds takes the other text in place, on either side;
// one held elsewhere is never changed.
TEST(StringRules, OnlyAStringHeldOnceGrowsInPlace) {
    // left is moved in as its only holder, so the result must be the same heap object with x
    // appended.
    Value left = S("w1");
    const HeapObject* grown = left.heap;
    Value r = binary_op_consuming(std::move(left), S("x"), Op::ADD);
    EXPECT_EQ(r.heap, grown);
    EXPECT_EQ(show(r), "STRING:w1x");
    const Value w = S("w");
    Value right = S("1x");
    grown = right.heap;
    // Value(w) adds a second hold on w's string, which must stay "w". right is held once, so its
    // object takes "w" in front.
    r = binary_op_consuming(Value(w), std::move(right), Op::ADD);
    EXPECT_EQ(r.heap, grown);
    EXPECT_EQ(show(r), "STRING:w1x");
    EXPECT_EQ(show(w), "STRING:w");
    // shared keeps a hold, so the sum is a new object and shared still reads "k".
    const Value shared = S("k");
    r = binary_op_consuming(Value(shared), S("!"), Op::ADD);
    EXPECT_NE(r.heap, shared.heap);
    EXPECT_EQ(show(shared), "STRING:k");
}

// Objects that have crossed threads count atomically: one that the caller alone
// holds still grows in place (the other thread has let go of it), one that another
// holder keeps is replaced.
TEST(StringRules, SharedObjectsGrowInPlaceOnlyWhenHeldOnce) {
    // value_share switches both values to atomic counting. Each is still held only by its own
    // variable when moved in.
    Value text = S("t");
    Value temp = A({S("a")});
    value_share(text);
    value_share(temp);
    const HeapObject* grown = text.heap;
    Value r = binary_op_consuming(std::move(text), S("!"), Op::ADD);
    EXPECT_EQ(r.heap, grown);
    EXPECT_EQ(show(r), "STRING:t!");
    // The array object itself comes back as the result, now holding "a!".
    const HeapObject* array = temp.heap;
    r = binary_op_consuming(std::move(temp), S("!"), Op::ADD);
    EXPECT_EQ(r.heap, array);
    EXPECT_EQ(show(r), "ARRAY:[a!]");

    // held and held_array keep their holds, so both sums must be new objects and held_array keeps
    // showing [h].
    const Value held = S("h");
    const Value held_array = A({held});
    value_share(held_array);
    r = binary_op_consuming(Value(held), S("!"), Op::ADD);
    EXPECT_NE(r.heap, held.heap);
    r = binary_op_consuming(Value(held_array), S("!"), Op::ADD);
    EXPECT_NE(r.heap, held_array.heap);
    EXPECT_EQ(show(held_array), "ARRAY:[h]");
}

// With the fast paths off, every result is a new object, whoever holds the operands.
TEST(StringRules, FastPathsOffBuildEveryResultAnew) {
    // 0 turns the fast paths off for the calls below. Even operands held once must then give new
    // objects.
    fast_paths_override(0);
    Value text = S("t");
    const HeapObject* old_text = text.heap;
    Value r = binary_op_consuming(std::move(text), S("!"), Op::ADD);
    EXPECT_NE(r.heap, old_text);
    EXPECT_EQ(show(r), "STRING:t!");
    Value temp = A({S("a"), S("b")});
    const HeapObject* old_array = temp.heap;
    r = binary_op_consuming(std::move(temp), S("!"), Op::ADD);
    EXPECT_NE(r.heap, old_array);
    EXPECT_EQ(show(r), "ARRAY:[a!, b!]");
    fast_paths_override(-1);
}

// A scalar meets every element, and an empty array gives []. Two flat arrays of different lengths
// pair up to the shorter, unless one has a single element, which repeats. With [[1, 2], [3, 4]]
// and [10, 20, 30] the outer lengths differ, and each row pairs with the flat array: [1, 2] + [10,
// 20, 30] gives [11, 22]. With equal outer lengths each row takes one scalar: [1, 2] + 10, [3, 4]
// + 20.
TEST(Elementwise, Broadcasting) {
    check(
        {
            {A({I(1), I(2), I(3)}), Op::ADD, I(10), "ARRAY:[11, 12, 13]"},
            {I(10), Op::SUB, A({I(1), I(2)}), "ARRAY:[9, 8]"},
            {A({I(1), I(2), I(3)}), Op::ADD, A({I(10), I(20)}), "ARRAY:[11, 22]"},
            {A({I(5)}), Op::ADD, A({I(1), I(2), I(3)}), "ARRAY:[6, 7, 8]"},
            {A({I(1), I(2), I(3)}), Op::MUL, A({I(2)}), "ARRAY:[2, 4, 6]"},
            {A({A({I(1), I(2)}), A({I(3), I(4)})}), Op::ADD, A({I(10), I(20), I(30)}),
             "ARRAY:[[11, 22], [13, 24]]"},
            {A({A({I(1), I(2)}), A({I(3), I(4)})}), Op::ADD, A({I(10), I(20)}), "ARRAY:[[11, 12], [23, 24]]"},
            {A({I(10), I(20), I(30)}), Op::SUB, A({A({I(1), I(2)}), A({I(3), I(4)})}), "ARRAY:[[9, 18], [7, 16]]"},
            {A({I(1), I(2)}), Op::MUL, S("ab"), "ARRAY:[ab, abab]"},
            {A({S("x"), S("y")}), Op::ADD, I(1), "ARRAY:[x1, y1]"},
            {A({S("ab"), S("cb")}), Op::SUB, S("b"), "ARRAY:[a, c]"},
            {A({}), Op::ADD, A({I(1), I(2)}), "ARRAY:[]"},
            {A({}), Op::ADD, I(1), "ARRAY:[]"},
            {A({I(7), I(9)}), Op::MOD, I(4), "ARRAY:[3, 1]"},
            {A({I(1), I(2)}), Op::SHL, I(2), "ARRAY:[4, 8]"},
            {A({I(1), A({I(2), A({I(3)})})}), Op::MUL, I(2), "ARRAY:[2, [4, [6]]]"},
        },
        binary_op);
}

// Each element pair picks its own rule: numbers add, and a text on either side glues. So 2 + "s"
// gives "2s" and NONE + "x" gives "NONEx".
TEST(Elementwise, ConsumedArraysGiveTheSameResults) {
    check_consuming({
        {A({S("w1"), S("w2")}), Op::ADD, S("x"), "ARRAY:[w1x, w2x]"},
        {S("w"), Op::ADD, A({S("1"), S("2")}), "ARRAY:[w1, w2]"},
        {A({S("a"), S("b")}), Op::ADD, A({S("c"), S("d")}), "ARRAY:[ac, bd]"},
        {A({I(1), S("a"), F(2.5), Value()}), Op::ADD, S("x"), "ARRAY:[1x, ax, 2.5x, NONEx]"},
        {A({I(1), I(2)}), Op::ADD, A({I(10), S("s")}), "ARRAY:[11, 2s]"},
        {A({A({S("p"), I(2)}), S("a")}), Op::ADD, S("b"), "ARRAY:[[pb, 2b], ab]"},
        {A({S("ab"), S("cb")}), Op::SUB, S("b"), "ARRAY:[a, c]"},
        {A({S("ab"), I(3)}), Op::MUL, I(2), "ARRAY:[abab, 6]"},
        {A({S("1"), S("2"), S("3")}), Op::ADD, A({S("a")}), "ARRAY:[1a, 2a, 3a]"},
        {A({S("1"), S("2"), S("3")}), Op::ADD, A({S("a"), S("b")}), "ARRAY:[1a, 2b]"},
        {A({A({I(1), I(2)}), A({I(3), I(4)})}), Op::ADD, A({I(10), I(20), I(30)}), "ARRAY:[[11, 22], [13, 24]]"},
        {A({I(7), S("x")}), Op::ADD, I(4), "ARRAY:[11, x4]"},
        {A({}), Op::ADD, S("x"), "ARRAY:[]"},
        {A({I(1), I(2)}), Op::MUL, I(3), "ARRAY:[3, 6]"},
    });
}

// An array that nothing else holds takes the results in place of its elements, and
// its strings grow in place; strings it shares with other holders are replaced in
// the array, never changed.
TEST(Elementwise, OnlyWhatIsHeldOnceIsReused) {
    // shared is held by this test and twice inside temp, so those two slots get new strings. temp
    // itself and its first string, each held once, are reused.
    const Value shared = S("k");
    Value temp = A({S("a"), shared, shared});
    const HeapObject* array = temp.heap;
    const HeapObject* first = temp.arr()->items[0].heap;
    Value r = binary_op_consuming(std::move(temp), S("!"), Op::ADD);
    EXPECT_EQ(show(r), "ARRAY:[a!, k!, k!]");
    EXPECT_EQ(r.heap, array);
    EXPECT_EQ(r.arr()->items[0].heap, first);
    EXPECT_EQ(show(shared), "STRING:k");

    // With the array on the right, "w" goes in front of each element and the array is still
    // reused.
    Value right = A({S("1"), S("2")});
    array = right.heap;
    r = binary_op_consuming(S("w"), std::move(right), Op::ADD);
    EXPECT_EQ(show(r), "ARRAY:[w1, w2]");
    EXPECT_EQ(r.heap, array);

    // held keeps a hold, so the result is a new array and held still shows [a].
    const Value held = A({S("a")});
    r = binary_op_consuming(Value(held), S("!"), Op::ADD);
    EXPECT_NE(r.heap, held.heap);
    EXPECT_EQ(show(held), "ARRAY:[a]");
}

// An error part-way through leaves every operand held elsewhere as it was.
TEST(Elementwise, AnErrorPartWayLeavesHeldOperandsAlone) {
    const Value held = S("s");
    Value temp = A({S("a"), held, I(4), I(0)});
    EXPECT_THROW(binary_op_consuming(std::move(temp), I(0), Op::IDIV), zvError);
    EXPECT_EQ(show(held), "STRING:s");
}

// binary_op takes its operands by const reference: it builds a new array and leaves a as it was.
TEST(Elementwise, OperandsAreNeverChanged) {
    Value a = A({I(1), I(2)});
    Value r = binary_op(a, I(1), Op::ADD);
    EXPECT_NE(r.heap, a.heap);
    EXPECT_EQ(value_to_string(a), "[1, 2]");
}

// vec_binary_op compares element by element and rejects arrays of different lengths at any depth
// with error 99. Two scalars give a single BOOLEAN.
TEST(VectorOps, ComparisonsLogicNotNegate) {
    check(
        {
            {A({I(1), I(5), I(3)}), Op::GT, I(2), "ARRAY:[FALSE, TRUE, TRUE]"},
            {A({I(1), I(2)}), Op::EQ, A({I(1), I(3)}), "ARRAY:[TRUE, FALSE]"},
            // Arrays of two lengths, at any depth: no cutting, no one-element rule.
            {A({I(1), I(2), I(3)}), Op::EQ, A({I(1)}),
             "error 99: Arrays of different lengths (3 and 1) compared element by element; LEN(A) = LEN(B) "
             "ANDALSO ALL(A = B) asks whether two arrays are equal"},
            {A({A({I(1), I(2)})}), Op::LT, A({A({I(1)})}),
             "error 99: Arrays of different lengths (2 and 1) compared element by element; LEN(A) = LEN(B) "
             "ANDALSO ALL(A = B) asks whether two arrays are equal"},
            {A({}), Op::EQ, A({}), "ARRAY:[]"},
            {I(2), Op::LE, A({I(1), I(2), A({I(3)})}), "ARRAY:[FALSE, TRUE, [TRUE]]"},
            {S("b"), Op::GT, S("a"), "BOOLEAN:TRUE"},
        },
        vec_binary_op);
    // vec_logic applies AND and OR by truthiness per element, under the same length rule.
    check(
        {
            {A({I(1), I(0)}), Op::AND, I(1), "ARRAY:[TRUE, FALSE]"},
            {A({I(0), I(0)}), Op::OR, A({I(1), I(0)}), "ARRAY:[TRUE, FALSE]"},
            {A({I(0), I(0), I(1)}), Op::OR, A({I(1), I(0)}),
             "error 99: Arrays of different lengths (3 and 2) compared element by element; LEN(A) = LEN(B) "
             "ANDALSO ALL(A = B) asks whether two arrays are equal"},
            {S(""), Op::OR, I(0), "BOOLEAN:FALSE"},
        },
        vec_logic);

    // vec_not and vec_negate walk nested arrays. Negation reads text as 0 and gives -0, and reads
    // true as 1 and gives -1. It lifts kMin to FLOAT64 and widens a BYTE to INT64.
    EXPECT_EQ(show(vec_not(A({I(0), I(1), A({I(0)})}))), "ARRAY:[TRUE, FALSE, [TRUE]]");
    EXPECT_EQ(show(vec_not(S(""))), "BOOLEAN:TRUE");
    EXPECT_EQ(show(vec_negate(A({I(1), F(2.5), S("x"), B(true)}))), "ARRAY:[-1, -2.5, -0, -1]");
    EXPECT_EQ(show(vec_negate(I(kMin))), "FLOAT64:9223372036854775808");
    EXPECT_EQ(show(vec_negate(typed(ValueType::BYTE, 5))), "INT64:-5");
    EXPECT_EQ(show(unary_negate(Value())), "FLOAT64:-0");
    // NEG of a string splits it into UTF-8 characters; a cut-off sequence is kept.
    Value chars = unary_negate(S("a\xC3\xA9z\xE2\x82"));
    // Four pieces come back: a, one two-byte character, z, and the trailing cut-off bytes kept
    // together as one piece.
    ASSERT_EQ(value_as_array(chars)->items.size(), 4u);
    EXPECT_EQ(value_text(chars.arr()->items[1]), "\xC3\xA9");
    EXPECT_EQ(value_text(chars.arr()->items[3]), "\xE2\x82");
    // BNOT flips every bit, so NOT 0 is -1 and NOT 5 is -6, and it walks nested arrays.
    EXPECT_EQ(show(unary_bnot(I(0))), "INT64:-1");
    EXPECT_EQ(show(unary_bnot(A({I(0), A({I(5)})}))), "ARRAY:[-1, [-6]]");
}

// broadcast_apply unpacks arrays down to scalars before calling the builtin, and f records each
// call's arguments. Unlike binary_op, a shorter array cycles: with lengths 3 and 2 the third call
// pairs 3 with 10 again.
TEST(Broadcast, BuiltinsReceiveScalarsOnly) {
    std::vector<std::string> calls;
    auto f = [&](const std::vector<Value>& args) {
        std::string call;
        for (const auto& a : args) {
            EXPECT_NE(a.type, ValueType::ARRAY);
            call += value_to_string(a) + ",";
        }
        calls.push_back(call);
        // The sum reads only the first two arguments, which every call here supplies.
        return value_from_int64(value_to_int64(args[0]) + value_to_int64(args[1]));
    };

    Value r = broadcast_apply(f, {A({I(1), I(2), I(3)}), A({I(10), I(20)})});
    EXPECT_EQ(value_to_string(r), "[11, 22, 13]");  // the shorter array cycles
    EXPECT_EQ(calls, (std::vector<std::string>{"1,10,", "2,20,", "3,10,"}));

    calls.clear();
    // An empty array beside a scalar makes no call and gives [].
    EXPECT_EQ(value_to_string(broadcast_apply(f, {A({}), I(5)})), "[]");
    EXPECT_TRUE(calls.empty());

    // Nested arrays are walked to any depth, and scalars alone make a single call.
    EXPECT_EQ(value_to_string(broadcast_apply(f, {A({I(1), A({I(2), I(3)})}), I(100)})), "[101, [102, 103]]");
    EXPECT_EQ(value_to_string(broadcast_apply(f, {I(1), I(2)})), "3");

    // An empty array beside a longer one contributes NONE.
    calls.clear();
    broadcast_apply(f, {A({}), A({I(1), I(2)})});
    EXPECT_EQ(calls, (std::vector<std::string>{"NONE,1,", "NONE,2,"}));
}

// apply_named_op maps operator symbols and upper-case names to plain scalar operators, without
// string rules or broadcasting. Text counts 0.0 and an array counts 0.0, so "a" + "b" is 0 and [1]
// + 1 is 1. Lower-case "max" and the unknown HYPOT go to the by_name fallback.
TEST(NamedOps, OperatorsByNameOrSymbol) {
    int fallback_calls = 0;
    // The fallback returns NAME(a) as text, so a row shows that the fallback ran and with which
    // operand.
    auto by_name = [&](std::string_view name, const Value& a, const Value&) {
        ++fallback_calls;
        return value_from_string(std::string(name) + "(" + value_to_string(a) + ")");
    };
    struct Case {
        const char* name;
        Value a, b;
        const char* expected;
    } cases[] = {
        {"+", I(2), I(3), "INT64:5"},
        {"ADD", I(2), I(3), "INT64:5"},
        {"\\", I(7), I(2), "INT64:3"},
        {"MOD", I(7), I(4), "INT64:3"},
        {"^", I(2), I(3), "FLOAT64:8"},
        {"<>", I(2), I(3), "BOOLEAN:TRUE"},
        {">=", I(2), I(3), "BOOLEAN:FALSE"},
        {"MAX", I(3), F(3.0), "INT64:3"},  // a tie keeps a, type and all
        {"MIN", F(NAN), I(1), "INT64:1"},  // a NaN gives b
        {"MIN", I(4), F(2.5), "FLOAT64:2.5"},
        {"AND", I(1), S("x"), "BOOLEAN:TRUE"},
        {"OR", I(0), S(""), "BOOLEAN:FALSE"},
        {"+", S("a"), S("b"), "FLOAT64:0"},  // no string rules
        {"+", A({I(1)}), I(1), "FLOAT64:1"},  // no broadcasting
        {"max", I(1), I(2), "STRING:max(1)"},
        {"HYPOT", I(1), I(2), "STRING:HYPOT(1)"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(apply_named_op(c.name, c.a, c.b, by_name)), c.expected) << c.name;
    // Only the two names apply_named_op cannot map reach the fallback.
    EXPECT_EQ(fallback_calls, 2);
}

}  // namespace
}  // namespace zvb
