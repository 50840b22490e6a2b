// Array construction and shape: LENV, TYPEOF, TENSOR, IOTA, RANGE, ZEROS/ONES,
// RESHAPE and the type predicates, with the overflow guards and the refusal of
// arrays that contain themselves.
#include "array_test_support.h"
#include "builtins/data/array_common.h"

namespace zvb {
namespace {

using namespace zvb::test;

// LENV starts at the argument and, while the current value is an array, records its length and
// steps into its first element. [[1,2],[3]] gives 2, then 2 for [1,2], then stops at the scalar 1.
// [[],5] records 0 for the empty first element. [5,[1,2,3]] stops after 2 because 5 is not an
// array. A string gives its length in bytes: two escaped bytes plus "b" count 3. Floats, tensors
// and maps all give [0].
TEST(ArrayShape, LenvFollowsFirstElementsAndCountsBytes) {
    check({
        {"LENV", {S("")}, "[i0]"},
        {"LENV", {S("\xC3\xA4" "b")}, "[i3]"},
        {"LENV", {A({})}, "[i0]"},
        {"LENV", {A({A({I(1), I(2)}), A({I(3)})})}, "[i2, i2]"},
        {"LENV", {A({A({}), I(5)})}, "[i2, i0]"},
        {"LENV", {A({I(5), A({I(1), I(2), I(3)})})}, "[i2]"},
        {"LENV", {F(3.5)}, "[i0]"},
        {"LENV", {run("TENSOR", {I(2)})}, "[i0]"},
        {"LENV", {M({{"a", I(1)}})}, "[i0]"},
    });
}

// With one argument TYPEOF returns a single name string. With several it returns an array of names
// in argument order.
TEST(ArrayShape, TypeofNamesTagsDatesAndEachOfSeveralArguments) {
    check({
        {"TYPEOF", {I(1)}, "\"INT64\""},
        {"TYPEOF", {value_from_date(0)}, "\"DATE\""},
        {"TYPEOF", {M({})}, "\"OBJECT\""},
        {"TYPEOF", {typed(ValueType::BYTE, 1)}, "\"BYTE\""},
        {"TYPEOF", {typedf(ValueType::FLOAT16, 1)}, "\"FLOAT16\""},
        {"TYPEOF", {Value()}, "\"NONE\""},
        {"TYPEOF", {run("TENSOR", {I(1)})}, "\"TENSOR\""},
        {"TYPEOF", {F(1.5), S("x"), A({I(1)})}, "[\"FLOAT64\", \"STRING\", \"ARRAY\"]"},
    });
}

// Booleans and dates count as numbers, but the text "1" does not. A tensor is neither an array nor
// a map, and ISNULL and ISNONE both test for the empty Value.
TEST(ArrayShape, PredicatesReadOnlyTheTag) {
    const Value tensor = run("TENSOR", {I(1)});
    check({
        {"ISNUM", {B(true)}, "TRUE"},
        {"ISNUM", {value_from_date(5)}, "TRUE"},
        {"ISNUM", {S("1")}, "FALSE"},
        {"ISNUM", {A({I(1), I(2)})}, "FALSE"},
        {"ISSTR", {S("")}, "TRUE"},
        {"ISARR", {A({})}, "TRUE"},
        {"ISARR", {tensor}, "FALSE"},
        {"ISMAP", {M({})}, "TRUE"},
        {"ISMAP", {tensor}, "FALSE"},
        {"ISBOOL", {I(1)}, "FALSE"},
        {"ISBOOL", {B(false)}, "TRUE"},
        {"ISNULL", {Value()}, "TRUE"},
        {"ISNONE", {I(0)}, "FALSE"},
        {"ISNUM", {}, "#23 ISNUM: expected at least 1 argument(s), got 0"},
    });
}

// TENSOR takes the dimensions as separate arguments. Here 2 and 3 give a 2x3 shape with 6 zeroed
// doubles.
TEST(ArrayShape, TensorHasShapeAndZeroDataAndRefusesImpossibleCounts) {
    Value t = run("TENSOR", {I(2), I(3)});
    ASSERT_EQ(t.type, ValueType::TENSOR);
    EXPECT_EQ(t.tensor()->shape, (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(t.tensor()->data, std::vector<double>(6, 0.0));
    EXPECT_EQ(value_to_string(t), "Tensor(2x3)");
    EXPECT_TRUE(run("TENSOR", {I(0)}).tensor()->data.empty());
    // An array given as a dimension reads as 0, so the shape is {0} and no data is allocated.
    EXPECT_EQ(run("TENSOR", {A({I(2), I(3)})}).tensor()->shape, std::vector<int64_t>{0});
    // A float dimension is cut toward zero: 2.9 becomes 2.
    EXPECT_EQ(run("TENSOR", {F(2.9)}).tensor()->shape, std::vector<int64_t>{2});
    // Every impossible count fails with the same runtime text, whether it comes from a negative
    // dimension or from a product that overflows int64. For example, 2^32 * 2^32 is 2^64.
    check({
        {"TENSOR", {I(-1)}, "vector too long"},
        {"TENSOR", {I(-2), I(-3)}, "vector too long"},  // a negative dimension, even with a positive product
        {"TENSOR", {I(2), I(-3)}, "vector too long"},
        {"TENSOR", {I(int64_t{1} << 32), I(int64_t{1} << 32)}, "vector too long"},  // product overflows
        {"TENSOR", {I(kMax64), I(2)}, "vector too long"},
    });
}

// IOTA takes a count, an optional start (default 1) and an optional step (default 1). The result
// stays integer while start and step are whole numbers, so 10 and -4 given as floats still produce
// i10, i6, i2. A non-numeric start such as "7" reads as 0, and a float count of 2.9 is cut to 2.
TEST(ArraySequences, Iota) {
    // The range check runs on the last element, not the first. A start of 9223372036854774784 with
    // step 1024 fits once, but a second element would be 2^63, which exceeds kMax64. A start of
    // -2^63 with step -1 leaves the range at once.
    check({
        {"IOTA", {I(5)}, "[i1, i2, i3, i4, i5]"},
        {"IOTA", {I(3), I(0)}, "[i0, i1, i2]"},
        {"IOTA", {I(3), I(0), F(0.5)}, "[f0, f0.5, f1]"},
        {"IOTA", {I(0)}, "[]"},
        {"IOTA", {I(3), I(2), I(0)}, "[i2, i2, i2]"},
        {"IOTA", {F(2.9)}, "[i1, i2]"},
        {"IOTA", {I(3), F(1.5)}, "[f1.5, f2.5, f3.5]"},
        {"IOTA", {I(3), F(10), F(-4)}, "[i10, i6, i2]"},
        {"IOTA", {I(3), S("7")}, "[i0, i1, i2]"},
        {"IOTA", {I(-1)}, "vector too long"},
        // The whole-number test has no answer for NaN and magnitudes of 2^63 or more.
        {"IOTA", {I(2), F(kNaN)}, "start or step is NaN or beyond the INT64 range"},
        {"IOTA", {I(2), F(0.5), F(1e19)}, "start or step is NaN or beyond the INT64 range"},
        {"IOTA", {I(2), I(0), F(-std::numeric_limits<double>::infinity())},
         "start or step is NaN or beyond the INT64 range"},
        {"IOTA", {I(2), F(9223372036854775808.0)}, "start or step is NaN or beyond the INT64 range"},
        {"IOTA", {I(0), F(kNaN)}, "start or step is NaN or beyond the INT64 range"},
        // The last element of an integer run must fit in int64.
        {"IOTA", {I(1), F(9223372036854774784.0), I(1024)}, "[i9223372036854774784]"},
        {"IOTA", {I(2), F(9223372036854774784.0), I(1024)}, "sequence leaves the INT64 range"},
        {"IOTA", {I(3), F(-9223372036854775808.0), I(-1)}, "sequence leaves the INT64 range"},
        {"IOTA", {I(1)}, "[i1]"},
        {"IOTA", {}, "#23 IOTA: expected at least 1 argument(s), got 0"},
    });
}

// RANGE excludes the end value. With no step it counts toward the end from either side. An
// explicit step of the wrong sign, or of 0, gives an empty array. Float ends are cut toward zero,
// so 0.9 to 3.9 runs over 0, 1, 2.
TEST(ArraySequences, RangeIsHalfOpenAndNeverWraps) {
    // The overflow cases stop before the running value wraps. From kMax64-5 with step 4 you get
    // ...802 and ...806, and the next value would pass kMax64. kMax64 plus kMin64 is -1, and
    // adding kMin64 again would overflow, so the run ends there. The full int64 span is refused as
    // too many elements.
    check({
        {"RANGE", {I(0), I(5)}, "[i0, i1, i2, i3, i4]"},
        {"RANGE", {I(5), I(0)}, "[i5, i4, i3, i2, i1]"},
        {"RANGE", {I(3), I(3)}, "[]"},
        {"RANGE", {I(0), I(10), I(3)}, "[i0, i3, i6, i9]"},
        {"RANGE", {I(0), I(5), I(-1)}, "[]"},
        {"RANGE", {I(0), I(5), I(0)}, "[]"},
        {"RANGE", {F(0.9), F(3.9)}, "[i0, i1, i2]"},
        {"RANGE", {I(10), I(0), I(-4)}, "[i10, i6, i2]"},
        // Steps that would carry the running value past the int64 range stop in time.
        {"RANGE", {I(kMax64 - 5), I(kMax64), I(4)}, "[i9223372036854775802, i9223372036854775806]"},
        {"RANGE", {I(kMax64), I(kMin64), I(kMin64)}, "[i9223372036854775807, i-1]"},
        {"RANGE", {I(kMin64 + 1), I(kMin64), I(kMin64)}, "[i-9223372036854775807]"},
        {"RANGE", {I(kMin64), I(kMax64)}, "vector too long"},
        {"RANGE", {I(1)}, "#23 RANGE: expected at least 2 argument(s), got 1"},
    });
}

// ZEROS and ONES accept either a single count or a shape array, and float dimensions are cut. A
// zero dimension stops the build before later dimensions are read, which is why [0,-1] gives [].
// [2,-1] fails because the -1 is reached. The 2^40 case is refused even though its last dimension
// is 0.
TEST(ArrayShape, ZerosAndOnesBuildIndependentLevels) {
    check({
        {"ZEROS", {I(3)}, "[i0, i0, i0]"},
        {"ZEROS", {A({I(2), I(3)})}, "[[i0, i0, i0], [i0, i0, i0]]"},
        {"ONES", {I(3)}, "[i1, i1, i1]"},
        {"ONES", {A({I(2), I(0)})}, "[[], []]"},
        {"ZEROS", {A({I(0), I(5)})}, "[]"},
        {"ZEROS", {A({})}, "[]"},
        {"ZEROS", {I(0)}, "[]"},
        {"ZEROS", {S("3")}, "[]"},
        {"ZEROS", {A({I(2), F(1.7)})}, "[[i0], [i0]]"},
        {"ONES", {B(true)}, "[i1]"},
        {"ZEROS", {A({I(2), A({I(3)}), I(1)})}, "[[], []]"},  // a nested dimension counts 0
        {"ZEROS", {A({I(0), I(-1)})}, "[]"},                  // never reached
        {"ZEROS", {A({I(2), I(-1)})}, "vector too long"},
        {"ZEROS", {A({I(int64_t{1} << 40), I(int64_t{1} << 40), I(0)})}, "vector too long"},
        {"ONES", {}, "#23 ONES: expected at least 1 argument(s), got 0"},
    });
    // Every row is an array of its own.
    Value m = run("ZEROS", {A({I(2), I(2)})});
    // Pushing into row 0 leaves row 1 at two elements, so each row is its own ArrayObj and not one
    // row shared twice.
    run("PUSH", {value_as_array(m)->items[0], I(9)});
    EXPECT_EQ(deep(m), "[[i0, i0, i9], [i0, i0]]");
}

// ONES(5000) used as a shape builds 5000 nested levels of length 1. LENV must then report 5000
// dimensions, SUM must see a single zero, and FLATTEN must find exactly one leaf at the bottom.
TEST(ArrayShape, ManyDimensionsBuildAndMeasureWithoutRecursion) {
    const Value shape = run("ONES", {I(5000)});
    const Value deep_array = run("ZEROS", {shape});
    const Value dims = run("LENV", {deep_array});
    EXPECT_EQ(value_as_array(dims)->items.size(), 5000u);
    EXPECT_EQ(run("SUM", {deep_array}).d, 0.0);
    EXPECT_EQ(deep(run("FLATTEN", {deep_array})), "[i0]");
}

// The source is flattened to its leaves, and those leaves are reused cyclically to fill the shape
// row by row. [1,2,3] into 2x2 wraps around to give [[1,2],[3,1]]. A scalar source repeats itself.
// An empty shape gives [] even when the source has leaves.
TEST(ArrayShape, ReshapeCyclesLeavesInRowMajorOrder) {
    check({
        {"RESHAPE", {A({I(1), I(2), I(3), I(4), I(5), I(6)}), A({I(2), I(3)})}, "[[i1, i2, i3], [i4, i5, i6]]"},
        {"RESHAPE", {A({I(1), I(2), I(3)}), A({I(2), I(2)})}, "[[i1, i2], [i3, i1]]"},
        {"RESHAPE", {I(7), I(3)}, "[i7, i7, i7]"},
        {"RESHAPE", {A({A({I(1), I(2)}), A({I(3), I(4)})}), I(4)}, "[i1, i2, i3, i4]"},
        {"RESHAPE", {A({I(1), I(2)}), A({I(3)})}, "[i1, i2, i1]"},
        {"RESHAPE", {A({I(1), A({I(2), I(3)})}), A({I(1), I(3)})}, "[[i1, i2, i3]]"},
        {"RESHAPE", {A({I(1), I(2)}), A({})}, "[]"},
        {"RESHAPE", {A({I(1), I(2)})}, "#23 RESHAPE: expected at least 2 argument(s), got 1"},
        // No leaves: fine while the shape has no slots, refused when it has some.
        {"RESHAPE", {A({}), A({I(0)})}, "[]"},
        {"RESHAPE", {A({A({})}), A({I(2), I(0)})}, "[[], []]"},
        {"RESHAPE", {A({}), A({I(2)})}, "source has no elements"},
        {"RESHAPE", {A({A({}), A({})}), A({I(1), I(1)})}, "source has no elements"},
        {"RESHAPE", {A({I(1)}), A({I(-2)})}, "vector too long"},
    });
    // A single zero fills all 15*10 slots, so LENV sees 15 then 10 and the sum is 0.
    const Value playfield = run("RESHAPE", {A({I(0)}), A({I(15), I(10)})});
    EXPECT_EQ(deep(run("LENV", {playfield})), "[i15, i10]");
    EXPECT_EQ(run("SUM", {playfield}).d, 0.0);

    // Leaves are shared, not copied.
    const Value words = A({S("a"), S("b")});
    // Two leaves fill four slots, so both rows read a, b. The checks below compare heap pointers,
    // which shows the slots refer to the source's string objects rather than copies.
    const Value grid = run("RESHAPE", {words, A({I(2), I(2)})});
    const auto& rows = value_as_array(grid)->items;
    EXPECT_EQ(value_as_array(rows[1])->items[0].heap, value_as_array(words)->items[0].heap);
    EXPECT_EQ(value_as_array(rows[0])->items[1].heap, value_as_array(words)->items[1].heap);
}

// make_filled_array puts the fill value into every slot of the given shape. flatten_values skips
// empty arrays at any depth, keeps a map as one leaf (the same heap object), and turns a scalar
// into a single leaf.
TEST(ArrayShape, HelpersForTheEngine) {
    EXPECT_EQ(deep(make_filled_array(A({I(1), I(2)}), S("x"))), "[[\"x\", \"x\"]]");
    EXPECT_EQ(deep(make_filled_array(A({}), I(1))), "[]");
    const Value map = M({{"k", I(1)}});
    const std::vector<Value> leaves = flatten_values(A({I(1), A({map, A({S("s")})}), A({})}));
    ASSERT_EQ(leaves.size(), 3u);
    EXPECT_EQ(leaves[1].heap, map.heap);
    EXPECT_EQ(flatten_values(I(4)).size(), 1u);
    EXPECT_TRUE(flatten_values(A({A({}), A({A({})})})).empty());
}

// An array that holds itself; the cycle is broken again when the fixture ends, so the
// arrays are released.
class SelfContaining : public ::testing::Test {
protected:
    // Pushing loop onto itself makes loop its own element. outer then reaches loop two levels down
    // without being part of the cycle itself.
    void SetUp() override {
        run("PUSH", {loop, loop});          // loop = [loop]
        run("PUSH", {outer, I(1)});         // outer = [1, [2, loop]]
        run("PUSH", {outer, A({I(2), loop})});
    }
    // Only loop needs clearing, because outer holds loop but loop does not hold outer.
    void TearDown() override { loop.arr()->items.clear(); }

    Value loop = A({});
    Value outer = A({});
};

// Every walk that descends into arrays fails with the same text, whether the cycle is at the top
// (loop) or nested inside (outer).
TEST_F(SelfContaining, WalksRefuseIt) {
    // (No display texts here: showing such an array has no end either.)
    EXPECT_EQ(failure("LENV", {loop}), "array contains itself");
    EXPECT_EQ(failure("FLATTEN", {outer}), "array contains itself");
    EXPECT_EQ(failure("RESHAPE", {outer, I(2)}), "array contains itself");
    EXPECT_EQ(failure("SUM", {outer}), "array contains itself");
    EXPECT_EQ(failure("MEDIAN", {loop}), "array contains itself");
    EXPECT_EQ(failure("COPYV", {A({I(0)}), outer}), "array contains itself");
    EXPECT_EQ(deep(run("LENV", {outer})), "[i2]");  // its first-element chain ends
    // An array that appears twice without containing itself is walked twice.
    const Value twice = A({A({I(1), I(2)}), A({})});
    // twice now holds the same [1,2] at index 0 and index 2. FLATTEN still succeeds, so the cycle
    // check only rejects an array that is inside itself, not one that is reached more than once.
    run("PUSH", {twice, value_as_array(twice)->items[0]});
    EXPECT_EQ(deep(run("FLATTEN", {twice})), "[i1, i2, i1, i2]");
}

// The leaf values 1 and 2 below are still intact after both refusals, so the cycle check finishes
// before the first write.
TEST_F(SelfContaining, InPlaceWritersChangeNothingBeforeRefusing) {
    EXPECT_EQ(failure("FILLV", {outer, I(0)}), "array contains itself");
    EXPECT_EQ(failure("COPYV", {outer, A({I(7)})}), "array contains itself");
    EXPECT_EQ(value_as_array(outer)->items[0].i, 1);
    EXPECT_EQ(value_as_array(value_as_array(outer)->items[1])->items[0].i, 2);
}

}  // namespace
}  // namespace zvb
