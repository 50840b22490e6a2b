// Deep copies for handing values to another thread and the counts they share, the release of values nested far
// deeper than the native stack could recurse, and the depth guard of value walks.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/convert.h"
#include "engine/error.h"
#include "engine/value_copy.h"
#include "test_values.h"

namespace zvb {
namespace {

using namespace zvb::test;

TEST(DeepCopy, SharesNoContainerButKeepsTheShapeOfSharingAndCycles) {
    Value inner = value_new_array();
    inner.arr()->items.push_back(I(1));
    Value map = value_new_object();
    object_set(map.obj(), "k", inner);
    Value outer = value_new_array();
    outer.arr()->items = {inner, inner, map, value_from_string("text")};
    outer.arr()->items.push_back(outer);  // contains itself

    Value copy = value_deep_copy(outer);
    const auto& items = copy.arr()->items;
    ASSERT_EQ(items.size(), 5u);
    EXPECT_NE(copy.heap, outer.heap);
    EXPECT_NE(items[0].heap, inner.heap);
    EXPECT_EQ(items[0].heap, items[1].heap);                        // shared once, copied once
    EXPECT_EQ(object_find(items[2].obj(), "k")->heap, items[0].heap);  // through the map as well
    EXPECT_NE(items[2].heap, map.heap);
    EXPECT_EQ(items[3].heap, outer.arr()->items[3].heap);  // strings never change: shared
    EXPECT_EQ(items[4].heap, copy.heap);                   // the cycle closes on the copy

    items[0].arr()->items.push_back(I(2));
    EXPECT_EQ(inner.arr()->items.size(), 1u);
    // Break both cycles so the test leaves nothing behind.
    outer.arr()->items.pop_back();
    copy.arr()->items.pop_back();
}

Value nested_arrays(size_t depth) {
    Value v = value_new_array();
    for (size_t i = 0; i < depth; ++i) {
        Value next = value_new_array();
        next.arr()->items.push_back(std::move(v));
        v = std::move(next);
    }
    return v;
}

TEST(DeepValues, ReleaseOfAMillionLevelsDoesNotRecurse) {
    Value v = nested_arrays(1000000);
    v = Value();  // would overflow the native stack if each level released the next
    SUCCEED();
}

TEST(DeepValues, WalksStopWithACatchableErrorPastTheLimit) {
    Value a = nested_arrays(200000);
    Value b = nested_arrays(200000);
    auto nesting_error = [](auto&& walk) {
        try {
            walk();
        } catch (const zvError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const std::string expected = "value nested too deeply or contains itself";
    EXPECT_EQ(nesting_error([&] { (void)value_to_string(a); }), expected);
    EXPECT_EQ(nesting_error([&] { (void)values_equal(a, b); }), expected);
    EXPECT_EQ(nesting_error([&] { (void)value_deep_copy(a); }), expected);
    EXPECT_FALSE(values_unchanged(a, b));  // a store counts it as changed instead
    EXPECT_EQ(value_to_string(nested_arrays(100)).size(), 202u);  // well below the limit
}

// Counts stay plain until a value crosses to another thread; what both sides then hold
// counts atomically.
TEST(SharedCounts, DeepCopiesAndSharedValuesMarkWhatTheOtherThreadHolds) {
    Value text = value_from_string("t");
    Value list = value_new_array({text, value_new_array({text})});
    EXPECT_FALSE(text.heap->shared);
    Value copy = value_deep_copy(list);
    EXPECT_TRUE(text.heap->shared);
    EXPECT_FALSE(list.heap->shared);
    EXPECT_FALSE(copy.heap->shared);
    EXPECT_EQ(copy.arr()->items[0].heap, text.heap);

    Value inner = value_new_array();
    Value outer = value_new_array({inner, value_from_string("u")});
    outer.arr()->items.push_back(outer);  // a cycle ends the walk too
    value_share(outer);
    EXPECT_TRUE(outer.heap->shared);
    EXPECT_TRUE(inner.heap->shared);
    EXPECT_TRUE(outer.arr()->items[1].heap->shared);
    outer.arr()->items.pop_back();
}

TEST(SharedCounts, ASharedStringCountsRightUnderManyThreads) {
    Value text = value_from_string("shared");
    Value sent = value_deep_copy(text);
    ASSERT_TRUE(text.heap->shared);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&sent] {
            for (int i = 0; i < 20000; ++i) {
                Value c = sent;
                Value d = c;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(heap_object_count(text.heap), 2);
}

}  // namespace
}  // namespace zvb
