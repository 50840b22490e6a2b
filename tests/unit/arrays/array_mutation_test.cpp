// Array mutation and splicing: the in-place writers on shared arrays, their error
// texts, splicing at both ends and beyond, and leaf walks that stay safe while a
// finaliser changes the arrays being walked.
#include "array_test_support.h"

namespace zvb {
namespace {

using namespace zvb::test;

TEST(ArrayMutation, PushAndPopChangeTheSharedArray) {
    Value a = A({I(1), I(2)});
    Value b = a;  // the same ArrayObj
    EXPECT_EQ(deep(run("PUSH", {a, I(3)})), "i3");
    EXPECT_EQ(deep(b), "[i1, i2, i3]");
    // One value at a time: a second is refused before anything is appended.
    EXPECT_EQ(failure("PUSH", {a, I(4), I(5)}), "#23 PUSH: expected at most 2 argument(s), got 3");
    EXPECT_EQ(deep(run("PUSH", {a, I(4)})), "i4");
    EXPECT_EQ(deep(b), "[i1, i2, i3, i4]");

    Value holder = A({a});
    EXPECT_EQ(deep(run("POP", {b})), "i4");
    EXPECT_EQ(deep(holder), "[[i1, i2, i3]]");
    EXPECT_EQ(deep(run("POP", {A({})})), "NONE");
    EXPECT_EQ(deep(run("POP", {I(7)})), "NONE");
}

TEST(ArrayMutation, PushNeedsAnArrayAndWritesNothingElse) {
    Value map = M({});
    EXPECT_EQ(failure("PUSH", {I(5), I(1)}), "#11 PUSH: arg 1 must be ARRAY");
    EXPECT_EQ(failure("PUSH", {map, I(1)}), "#11 PUSH: arg 1 must be ARRAY");
    EXPECT_EQ(failure("PUSH", {S("ab"), I(1)}), "#11 PUSH: arg 1 must be ARRAY");
    EXPECT_TRUE(value_as_object(map)->entries.empty());
    EXPECT_TRUE(shared_empty_array()->items.empty());
}

TEST(ArrayMutation, FillvSetsEveryLeafInPlace) {
    Value a = A({A({I(1), I(2)}), A({I(3)}), A({})});
    Value result = run("FILLV", {a, I(0)});
    EXPECT_EQ(result.heap, a.heap);
    EXPECT_EQ(deep(a), "[[i0, i0], [i0], []]");

    Value shared = A({I(9)});
    run("FILLV", {a, shared});  // an array value goes into every leaf by reference
    EXPECT_EQ(value_as_array(value_as_array(a)->items[1])->items[0].heap, shared.heap);

    check({
        {"FILLV", {I(5), I(0)}, "#11 FILLV: arg 1 must be ARRAY"},
        {"FILLV", {A({I(1)}), S("x")}, "#11 FILLV: STRING value not supported"},
        {"FILLV", {A({I(1)}), M({})}, "#11 FILLV: OBJECT value not supported"},
        {"FILLV", {I(5), S("x")}, "#11 FILLV: arg 1 must be ARRAY"},
    });
    Value untouched = A({I(1)});
    failure("FILLV", {untouched, S("x")});
    EXPECT_EQ(deep(untouched), "[i1]");
}

TEST(ArrayMutation, CopyvCyclesSourceLeavesIntoTheShape) {
    auto copied = [](Value dst, Value src) {
        run("COPYV", {dst, src});
        return deep(dst);
    };
    EXPECT_EQ(copied(run("ZEROS", {I(5)}), A({I(1), I(2)})), "[i1, i2, i1, i2, i1]");
    EXPECT_EQ(copied(A({A({I(0), I(0)}), A({I(0)})}), A({I(7), I(8), I(9), I(10)})), "[[i7, i8], [i9]]");
    EXPECT_EQ(copied(A({I(1), I(2)}), A({})), "[i1, i2]");
    EXPECT_EQ(copied(A({I(1), I(2)}), A({A({})})), "[i1, i2]");
    EXPECT_EQ(copied(A({A({I(1)}), A({I(2), I(2)})}), I(3)), "[[i3], [i3, i3]]");
    EXPECT_EQ(copied(A({I(1)}), Value()), "[NONE]");

    // The source is read before the walk: a destination that is its own source keeps
    // its old values in order.
    Value self = A({I(1), A({I(2), I(3)})});
    EXPECT_EQ(copied(self, A({value_as_array(self)->items[1], I(4)})), "[i2, [i3, i4]]");

    check({
        {"COPYV", {I(5), A({I(1)})}, "#11 COPYV: arg 1 (dst) must be ARRAY"},
        {"COPYV", {A({I(1)}), S("x")}, "#11 COPYV: STRING source not supported"},
        {"COPYV", {A({I(1)}), M({})}, "#11 COPYV: OBJECT source not supported"},
    });
}

TEST(ArraySplicing, ShiftMovesAndFills) {
    const Value a = A({I(1), I(2), I(3)});
    check({
        {"SHIFT", {a, I(1)}, "[i0, i1, i2]"},
        {"SHIFT", {a, I(-1)}, "[i2, i3, i0]"},
        {"SHIFT", {a, I(1), I(-1)}, "[i-1, i1, i2]"},
        {"SHIFT", {a, I(5)}, "[i0, i0, i0]"},
        {"SHIFT", {a, I(-3)}, "[i0, i0, i0]"},
        {"SHIFT", {a, I(0)}, "[i1, i2, i3]"},
        {"SHIFT", {a, A({I(2), I(9)})}, "[i0, i0, i1]"},
        {"SHIFT", {a, A({})}, "[i1, i2, i3]"},
        {"SHIFT", {A({}), I(1)}, "[]"},
        {"SHIFT", {I(4), I(1)}, "[]"},
        {"SHIFT", {a, I(kMin64)}, "[i0, i0, i0]"},
        {"SHIFT", {a, I(kMax64), S("x")}, "[\"x\", \"x\", \"x\"]"},
        {"SHIFT", {a}, "#23 SHIFT: expected at least 2 argument(s), got 1"},
    });
    EXPECT_EQ(deep(a), "[i1, i2, i3]");
}

TEST(ArraySplicing, AppendJoinsOneLevel) {
    check({
        {"APPEND", {A({I(1), I(2)}), A({I(3), A({I(4)})})}, "[i1, i2, i3, [i4]]"},
        {"APPEND", {I(1), I(2)}, "[i1, i2]"},
        {"APPEND", {A({}), A({})}, "[]"},
        {"APPEND", {S("x"), A({I(1)})}, "[\"x\", i1]"},
    });
}

TEST(ArraySplicing, TakeAndDropAtBothEndsAndBeyond) {
    const Value a = A({I(1), I(2), I(3)});
    check({
        {"TAKE", {I(2), a}, "[i1, i2]"},
        {"TAKE", {I(-2), a}, "[i2, i3]"},
        {"TAKE", {I(0), a}, "[]"},
        {"TAKE", {I(5), A({I(1), I(2)})}, "[i1, i2]"},
        {"TAKE", {I(-5), A({I(1), I(2)})}, "[i1, i2]"},
        {"TAKE", {a, I(2)}, "[]"},  // the array reads as count 0
        {"TAKE", {I(kMin64), a}, "[i1, i2, i3]"},
        {"TAKE", {I(kMax64), a}, "[i1, i2, i3]"},
        {"TAKE", {I(1), I(5)}, "[]"},
        {"DROP", {I(1), a}, "[i2, i3]"},
        {"DROP", {I(-1), a}, "[i1, i2]"},
        {"DROP", {I(0), a}, "[i1, i2, i3]"},
        {"DROP", {I(3), a}, "[]"},
        {"DROP", {I(5), A({I(1), I(2)})}, "[]"},
        {"DROP", {I(-5), A({I(1), I(2)})}, "[]"},
        {"DROP", {I(kMin64), a}, "[]"},
        {"DROP", {I(kMax64), a}, "[]"},
    });
    const Value words = A({S("a"), S("b")});
    EXPECT_EQ(value_as_array(run("DROP", {I(1), words}))->items[0].heap, value_as_array(words)->items[1].heap);
}

TEST(ArraySplicing, ChunkCutsWithoutEmptyPieces) {
    const Value a = A({I(1), I(2), I(3), I(4), I(5)});
    check({
        {"CHUNK", {a, I(2)}, "[[i1, i2], [i3, i4], [i5]]"},
        {"CHUNK", {A({I(1), I(2), I(3), I(4)}), I(2)}, "[[i1, i2], [i3, i4]]"},
        {"CHUNK", {a, I(0)}, "[]"},
        {"CHUNK", {a, I(-2)}, "[]"},
        {"CHUNK", {A({}), I(3)}, "[]"},
        {"CHUNK", {a, I(kMax64)}, "[[i1, i2, i3, i4, i5]]"},
        {"CHUNK", {a, I(5)}, "[[i1, i2, i3, i4, i5]]"},
    });
}

TEST(ArraySplicing, FlattenCollectsLeaves) {
    const Value map = M({{"a", I(1)}});
    check({
        {"FLATTEN", {A({I(1), A({I(2), A({I(3)})}), A({})})}, "[i1, i2, i3]"},
        {"FLATTEN", {I(5)}, "[i5]"},
        {"FLATTEN", {map}, "[{\"a\": 1}]"},
        {"FLATTEN", {}, "#23 FLATTEN: expected at least 1 argument(s), got 0"},
    });
    EXPECT_EQ(value_as_array(run("FLATTEN", {map}))->items[0].heap, map.heap);
}

// A finaliser that runs program code when a marked object is released: it grows the
// array being filled (moving its storage) or empties it.
Value g_victim;          // the array the finaliser changes
HeapObject* g_marked;    // the object whose release runs it
bool g_clear = false;    // empty the array instead of growing it

void meddling_finaliser(HeapObject* h) {
    if (h != g_marked) return;
    g_marked = nullptr;
    auto& items = g_victim.arr()->items;
    if (g_clear) {
        items.clear();
        return;
    }
    for (int i = 0; i < 100; ++i) items.push_back(value_from_int64(100 + i));
}

TEST(ArrayMutation, FillWalkSurvivesAFinaliserThatChangesTheArray) {
    ReleaseHookGuard guard(meddling_finaliser);
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "cleared" : "grown");
        g_clear = clear;
        Value victim = A({A({I(1), I(2)}), M({}), I(3)});
        g_victim = victim;
        g_marked = value_as_array(victim)->items[1].heap;  // only the array holds the map
        run("FILLV", {victim, I(0)});
        g_victim = Value();
        const auto& items = value_as_array(victim)->items;
        if (clear) {
            EXPECT_TRUE(items.empty());
            continue;
        }
        // The walk reaches what the finaliser appended, too.
        ASSERT_EQ(items.size(), 103u);
        EXPECT_EQ(deep(items[0]), "[i0, i0]");
        for (size_t i = 1; i < items.size(); ++i) EXPECT_EQ(deep(items[i]), "i0") << i;
    }
}

}  // namespace
}  // namespace zvb
