// The native index, the array-aware list and a machine's builtin tables.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/builtin_registry.h"

namespace zvb {
namespace {

// The two bodies differ only in the integer they return, so a test can tell which definition a
// table holds by comparing the stored function pointer.
Value body_one(VM&, Args) { return value_from_int64(1); }
Value body_two(VM&, Args) { return value_from_int64(2); }

// Interning a name twice gives back the index it got first, and two new names interned one after
// the other get neighbouring indexes. Lookups are exact-case, and an index that is negative or
// past the table gives an empty name rather than an error.
TEST(NativeIndex, NamesKeepTheirIndexForTheWholeProcess) {
    int32_t a = native_index_intern("TEST.INDEX_A");
    int32_t b = native_index_intern("TEST.INDEX_B");
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(native_index_intern("TEST.INDEX_A"), a);
    EXPECT_EQ(native_index_by_name("TEST.INDEX_B"), b);
    EXPECT_EQ(native_name_by_index(a), "TEST.INDEX_A");
    EXPECT_EQ(native_index_by_name("test.index_a"), -1);  // exact names
    EXPECT_EQ(native_name_by_index(-1), "");
    EXPECT_EQ(native_name_by_index(1 << 30), "");
}

TEST(NativeIndex, ThousandsOfNamesFromManyThreadsEachGetOneIndex) {
    // Well past the table's first size, from four threads at once: every name gets one
    // index, found again by name, and its text stays where it was handed out.
    std::vector<std::thread> threads;
    // Each thread pushes only into its own vector, so the pushes need no lock, and joining every
    // thread before reading makes all the results visible.
    std::vector<std::vector<int32_t>> indexes(4);
    for (size_t t = 0; t < 4; ++t) {
        threads.emplace_back([t, &indexes] {
            for (int i = 0; i < 3000; ++i) indexes[t].push_back(native_index_intern("TEST.MANY_" + std::to_string(i)));
        });
    }
    for (auto& thread : threads) thread.join();
    // The view of the first name is taken now and compared at the end by its data pointer, so
    // growing the table with later names must not move text already handed out.
    const std::string_view first = native_name_view(indexes[0][0]);
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "TEST.MANY_" + std::to_string(i);
        // All four threads interned the same 3000 names in the same order, so the i-th index must
        // agree across threads however their calls interleaved.
        for (size_t t = 1; t < 4; ++t) ASSERT_EQ(indexes[t][i], indexes[0][i]) << name;
        EXPECT_EQ(native_index_by_name(name), indexes[0][i]);
        EXPECT_EQ(native_name_view(indexes[0][i]), name);
        // Reading one byte past the view's size checks that the stored text ends in a NUL.
        EXPECT_EQ(native_name_view(indexes[0][i]).data()[name.size()], '\0');  // builtins take it as a C string
    }
    EXPECT_EQ(first, "TEST.MANY_0");
    EXPECT_EQ(native_name_view(indexes[0][0]).data(), first.data());
}

// table_define binds a name in one table only; knowing the name somewhere in the process does not
// make table_find return it elsewhere.
TEST(BuiltinTables, ANameKnownToTheProcessIsFoundOnlyWhereItIsBound) {
    BuiltinTable bound, other;
    table_define(bound, "TEST.BOUND_HERE", builtin_from_row({"TEST.BOUND_HERE", 0, 0, body_one}));
    table_define(other, "TEST.ELSEWHERE", builtin_from_row({"TEST.ELSEWHERE", 0, 0, body_one}));
    EXPECT_NE(table_find(bound, "TEST.BOUND_HERE"), nullptr);
    EXPECT_EQ(table_find(bound, "TEST.ELSEWHERE"), nullptr);
    EXPECT_EQ(table_find(other, "TEST.BOUND_HERE"), nullptr);
    EXPECT_EQ(table_find(bound, "TEST.NEVER_NAMED"), nullptr);
    EXPECT_EQ(table_names(other), std::vector<std::string_view>{"TEST.ELSEWHERE"});
}

TEST(ArrayAware, TheFixedList) {
    // The count pins the fixed list's size, so adding or dropping an array-aware name means
    // changing this number too. Membership is exact: lowercase "sum" and the empty name are not in
    // it.
    EXPECT_EQ(array_aware_builtin_count(), 624u);
    for (const char* name : {"SUM", "ZEROS", "__MAKE_UDT_ARRAY__", "CHAN.SEND", "TUI.VERSION$", "GUI.FLAG"})
        EXPECT_TRUE(is_array_aware_builtin(name)) << name;
    for (const char* name : {"ABS", "sum", "LEFT$", "__PIPE_APPLY", ""})
        EXPECT_FALSE(is_array_aware_builtin(name)) << name;
}

TEST(BuiltinTables, DefiningANameAgainReplacesItAndKeepsItsIndex) {
    BuiltinTable t;
    table_define(t, "TEST.REDEF", builtin_from_row({"TEST.REDEF", 0, 0, body_one}));
    int32_t index = native_index_by_name("TEST.REDEF");
    ASSERT_GE(index, 0);
    // Asking table_index_is_aware fills the cache entry at the index, which then holds 0 for a
    // name that is neither on the list nor a host name.
    EXPECT_FALSE(table_index_is_aware(t, index));
    EXPECT_EQ(t.native_aware_cache[static_cast<size_t>(index)], 0);

    // Marking the name as a host native before the redefinition: defining it again resets its
    // cache entry to -1, so the next query decides afresh and now sees the host name.
    t.host_native_names.insert("TEST.REDEF");
    table_define(t, "TEST.REDEF", builtin_from_row({"TEST.REDEF", 0, 0, body_two}));
    EXPECT_EQ(table_names(t), std::vector<std::string_view>{"TEST.REDEF"});
    EXPECT_EQ(native_index_by_name("TEST.REDEF"), index);
    EXPECT_EQ(table_at(t, static_cast<size_t>(index))->body, body_two);
    EXPECT_EQ(table_find(t, "TEST.REDEF")->body, body_two);
    EXPECT_EQ(t.native_aware_cache[static_cast<size_t>(index)], -1);  // decided afresh
    EXPECT_TRUE(table_index_is_aware(t, index));                      // host names count as aware
    EXPECT_EQ(table_find(t, "test.redef"), nullptr);
}

// Tables that bind the same builtins share one record of them; a table that binds
// its own first takes a copy, and the others keep what they had.
TEST(BuiltinTables, SharedBuiltinsAreCopiedBeforeOneTableBindsItsOwn) {
    BuiltinTable base;
    table_define(base, "TEST.SHARED", builtin_from_row({"TEST.SHARED", 0, 0, body_one}));
    BuiltinTable a, b;
    // Both tables share base's records, so a lookup in either returns the same pointer.
    table_share(a, base);
    table_share(b, base);
    EXPECT_EQ(table_find(a, "TEST.SHARED"), table_find(b, "TEST.SHARED"));
    // Defining in a copies its records first, which is why b and base keep body_one and never see
    // TEST.ONLY_A.
    table_define(a, "TEST.SHARED", builtin_from_row({"TEST.SHARED", 0, 0, body_two}));
    table_define(a, "TEST.ONLY_A", builtin_from_row({"TEST.ONLY_A", 0, 0, body_one}));
    EXPECT_EQ(table_find(a, "TEST.SHARED")->body, body_two);
    for (const BuiltinTable* t : {&b, &base}) {
        EXPECT_EQ(table_find(*t, "TEST.SHARED")->body, body_one);
        EXPECT_EQ(table_find(*t, "TEST.ONLY_A"), nullptr);
    }
    EXPECT_EQ(table_find(b, "TEST.SHARED"), table_find(base, "TEST.SHARED"));
}

TEST(BuiltinTables, CountErrors) {
    struct Case {
        int32_t min, max;
        size_t n;
        const char* error;  // nullptr: passes
        const char* hint = nullptr;
    } cases[] = {
        {1, -1, 100, nullptr},
        {0, 0, 1, "F: expected at most 0 argument(s), got 1"},
        {2, 3, 0, "F: expected at least 2 argument(s), got 0"},
        {2, 1, 0, "F: expected at least 2 argument(s), got 0"},  // the minimum is tested first
        {1, 1, 1, nullptr},
        // A hint follows a count too high, said as a sentence; too few reads as ever.
        {1, 1, 2, "F: expected 1 argument, got 2 (F([A, B]) gives the sum)", "F([A, B]) gives the sum"},
        {1, 2, 3, "F: expected at most 2 arguments, got 3 (F([A, B]) gives the sum)", "F([A, B]) gives the sum"},
        {1, 1, 0, "F: expected at least 1 argument(s), got 0", "F([A, B]) gives the sum"},
        {1, 1, 1, nullptr, "F([A, B]) gives the sum"},
    };
    // Each row becomes a BuiltinFn; check_count either returns or throws zvError code 23 with the
    // exact text, and a throw where the case expects none fails the ASSERT_NE. With a maximum of
    // -1, 100 arguments pass.
    for (const auto& c : cases) {
        BuiltinFn fn =
            builtin_from_row({"F", static_cast<int16_t>(c.min), static_cast<int16_t>(c.max), body_one, c.hint});
        try {
            fn.check_count(c.n);
            EXPECT_EQ(c.error, nullptr);
        } catch (const zvError& e) {
            ASSERT_NE(c.error, nullptr);
            EXPECT_EQ(e.code, 23);
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    // A copy keeps the name it was built with.
    BuiltinFn orig = builtin_from_row({"CVDATE", 1, 2, body_one});
    // The copy is what gets checked, so its error must still name CVDATE, the name given in the
    // row.
    BuiltinFn copy = orig;
    try {
        copy.check_count(0);
    } catch (const zvError& e) {
        EXPECT_STREQ(e.what(), "CVDATE: expected at least 1 argument(s), got 0");
    }
}

TEST(Args, AMissingArgumentIsACountError) {
    std::vector<Value> values{value_from_int64(4)};
    // Args carries the builtin's name for its errors: integer_or gives the default for an index
    // past the end, while str on a missing index throws error 23 naming the builtin and the count
    // it got.
    Args args("LEFT$", values);
    EXPECT_EQ(args.integer(0), 4);
    EXPECT_EQ(args.integer_or(1, 9), 9);
    try {
        args.str(1);
        FAIL();
    } catch (const zvError& e) {
        EXPECT_EQ(e.code, 23);
        EXPECT_STREQ(e.what(), "LEFT$: wrong number of arguments (got 1)");
    }
}

}  // namespace
}  // namespace zvb
