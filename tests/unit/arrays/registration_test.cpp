// The array families' rows: names in core-table order, argument counts, and every
// name receiving arrays whole.
#include "array_test_support.h"
#include "builtins/data/grouping.h"
#include "builtins/data/higher_order.h"
#include "builtins/data/linear_algebra.h"
#include "builtins/data/matrices.h"
#include "builtins/data/matrix_edits.h"
#include "builtins/data/ordering.h"

namespace zvb {
namespace {

using namespace zvb::test;

// Builds one space-separated text for a family: each row's name in table order, then "min..max"
// unless min_args is kUncounted, with kAnyCount shown as "any"; a row TYPEOF with min 1 and no
// maximum reads "TYPEOF 1..any".
std::string rows_of(BuiltinFamily family) {
    std::string out;
    for (size_t i = 0; i < family.count; ++i) {
        const BuiltinRow& r = family.rows[i];
        // The space goes before every name but the first, so the text neither starts nor ends with
        // one.
        out += out.empty() ? "" : " ";
        out += r.name;
        // A row marked kUncounted contributes its bare name.
        if (r.min_args != kUncounted)
            out += " " + std::to_string(r.min_args) + ".." + (r.max_args == kAnyCount ? "any" : std::to_string(r.max_args));
    }
    return out;
}

// Collects the row names in the family's own order, to pair each family with its names for
// expect_array_awareness.
std::vector<std::string> names_of(BuiltinFamily family) {
    std::vector<std::string> names;
    for (size_t i = 0; i < family.count; ++i) names.emplace_back(family.rows[i].name);
    return names;
}

// Whole strings are compared, so a renamed, reordered, added or dropped row, or a changed count,
// fails this check.
TEST(ArrayFamilies, RowsAndCounts) {
    EXPECT_EQ(rows_of(array_builtins()),
              "LENV 1..1 TYPEOF 1..any TENSOR 1..2 IOTA 1..3 RESHAPE 2..2 ZEROS 1..1 ONES 1..1 RANGE 2..3 ISNUM 1..1 "
              "ISSTR 1..1 ISARR 1..1 ISMAP 1..1 ISBOOL 1..1 ISNONE 1..1 ISNULL 1..1");
    EXPECT_EQ(rows_of(array_mutation_builtins()),
              "PUSH 2..2 POP 1..1 FILLV 2..2 COPYV 2..2 APPEND 2..2 TAKE 2..2 DROP 2..2 SHIFT 2..3 CHUNK 2..2 "
              "FLATTEN 1..1");
    EXPECT_EQ(rows_of(statistics_builtins()),
              "NORMALIZE 1..1 DISTANCE 2..2 SUM 1..2 PRODUCT 1..1 MIN 1..1 MAX 1..1 MEAN 1..1 MEDIAN 1..1 VARIANCE 1..1 "
              "STDEV 1..1 CUMSUM 1..1 CUMPROD 1..1 HISTOGRAM 1..2 LINSPACE 3..3");
    EXPECT_EQ(rows_of(map_builtins()),
              "MAP.EXISTS 2..2 MAP.KEYS 1..1 MAP.VALUES 1..1 MAP.ITEMS 1..1 MAP.SIZE 1..1 MAP.DELETE 2..2 MAP.CLEAR 1..1 "
              "MAP.MERGE 2..2 MAP.FROM 1..1");
    // Every name of each family is handed over, not a sample, so a row added later is covered
    // without editing this loop.
    for (BuiltinFamily f : {array_builtins(), array_mutation_builtins(), statistics_builtins(), map_builtins()})
        expect_array_awareness(f, names_of(f));
}

}  // namespace
}  // namespace zvb

namespace zvb {
namespace {

using namespace zvb::test;

// The families added for ordering, higher-order walks, matrices and grouping, and the
// linear-algebra group that hosts add after construction.
TEST(ArrayFamilies, OrderingMatrixAndGroupingRows) {
    // SORT's 1..2 matches the ordering tests' calls with an optional descending flag, and XSORT
    // takes up to three arguments.
    EXPECT_EQ(rows_of(ordering_builtins()),
              "DIFF 1..2 REVERSE 1..1 UNIQUE 1..1 SHUFFLE 1..1 FIND_IN_ARRAY 2..2 GRADE 1..1 SORT 1..2 XSORT 1..3 "
              "ROTATE 2..2 COUNT 2..2 INDEXOF 2..2");
    EXPECT_EQ(rows_of(higher_order_builtins()),
              "ANY 1..1 ALL 1..1 SCAN 2..2 SELECT 2..2 FILTER 2..2 TAKE_WHILE 2..2 DROP_WHILE 2..2 ENUMERATE 1..1 "
              "REDUCE 2..3 ZIP 1..any");
    EXPECT_EQ(rows_of(matrix_edit_builtins()), "MVLET 4..4 MVINS 4..4 STACK 1..any SLICE 3..4 PLACE 3..3");
    EXPECT_EQ(rows_of(matrix_builtins()),
              "TRANSPOSE 1..1 MATMUL 2..2 SOLVE 2..2 INVERT 1..1 CONVOLVE 2..3 OUTER 3..3 DOT 2..2 CROSS 2..2");
    EXPECT_EQ(rows_of(grouping_builtins()), "GROUPBY 2..2 AGG 3..3 TALLY 1..1");
    EXPECT_EQ(rows_of(linalg_builtins()), "SVD 1..1 QR 1..1 DET 1..1 EIG 1..1 FFT 1..1 IFFT 1..1");
    for (BuiltinFamily f : {ordering_builtins(), higher_order_builtins(), matrix_edit_builtins(), matrix_builtins(),
                            grouping_builtins(), linalg_builtins()})
        expect_array_awareness(f, names_of(f));
}

// A newly constructed VM has no SVD, and after register_linalg_builtins each of the six
// linear-algebra names is found in vm.builtins.
TEST(ArrayFamilies, LinearAlgebraIsRegisteredOnlyWhenAsked) {
    VM vm;
    // Checked before registering, so the later finds show the call added the names rather than
    // construction.
    EXPECT_EQ(table_find(vm.builtins, "SVD"), nullptr);
    register_linalg_builtins(vm);
    for (const char* name : {"SVD", "QR", "DET", "EIG", "FFT", "IFFT"}) EXPECT_NE(table_find(vm.builtins, name), nullptr);
}

}  // namespace
}  // namespace zvb
