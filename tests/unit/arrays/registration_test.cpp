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

std::string rows_of(BuiltinFamily family) {
    std::string out;
    for (size_t i = 0; i < family.count; ++i) {
        const BuiltinRow& r = family.rows[i];
        out += out.empty() ? "" : " ";
        out += r.name;
        if (r.min_args != kUncounted)
            out += " " + std::to_string(r.min_args) + ".." + (r.max_args == kAnyCount ? "any" : std::to_string(r.max_args));
    }
    return out;
}

std::vector<std::string> names_of(BuiltinFamily family) {
    std::vector<std::string> names;
    for (size_t i = 0; i < family.count; ++i) names.emplace_back(family.rows[i].name);
    return names;
}

TEST(ArrayFamilies, RowsAndCounts) {
    EXPECT_EQ(rows_of(array_builtins()),
              "LENV 1..1 TYPEOF 1..any TENSOR 1..2 IOTA 1..3 RESHAPE ZEROS ONES RANGE ISNUM ISSTR ISARR ISMAP ISBOOL "
              "ISNONE ISNULL");
    EXPECT_EQ(rows_of(array_mutation_builtins()),
              "PUSH 2..any POP 1..1 FILLV 2..2 COPYV 2..2 APPEND 2..2 TAKE 2..2 DROP 2..2 SHIFT CHUNK 2..2 FLATTEN");
    EXPECT_EQ(rows_of(statistics_builtins()),
              "NORMALIZE DISTANCE SUM 1..2 PRODUCT MIN MAX MEAN MEDIAN VARIANCE STDEV CUMSUM CUMPROD HISTOGRAM LINSPACE");
    EXPECT_EQ(rows_of(map_builtins()),
              "MAP.EXISTS MAP.KEYS MAP.VALUES MAP.ITEMS MAP.SIZE MAP.DELETE MAP.CLEAR MAP.MERGE MAP.FROM");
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
    EXPECT_EQ(rows_of(ordering_builtins()),
              "DIFF 1..2 REVERSE 1..1 UNIQUE 1..1 SHUFFLE 1..1 FIND_IN_ARRAY GRADE SORT 1..2 XSORT ROTATE COUNT INDEXOF");
    EXPECT_EQ(rows_of(higher_order_builtins()),
              "ANY ALL SCAN SELECT FILTER TAKE_WHILE DROP_WHILE ENUMERATE 1..1 REDUCE ZIP");
    EXPECT_EQ(rows_of(matrix_edit_builtins()), "MVLET MVINS STACK SLICE PLACE");
    EXPECT_EQ(rows_of(matrix_builtins()), "TRANSPOSE MATMUL SOLVE INVERT CONVOLVE OUTER DOT CROSS");
    EXPECT_EQ(rows_of(grouping_builtins()), "GROUPBY AGG 3..3 TALLY 1..1");
    EXPECT_EQ(rows_of(linalg_builtins()), "SVD 1..1 QR 1..1 DET 1..1 EIG 1..1 FFT 1..1 IFFT 1..1");
    for (BuiltinFamily f : {ordering_builtins(), higher_order_builtins(), matrix_edit_builtins(), matrix_builtins(),
                            grouping_builtins(), linalg_builtins()})
        expect_array_awareness(f, names_of(f));
}

TEST(ArrayFamilies, LinearAlgebraIsRegisteredOnlyWhenAsked) {
    VM vm;
    EXPECT_EQ(table_find(vm.builtins, "SVD"), nullptr);
    register_linalg_builtins(vm);
    for (const char* name : {"SVD", "QR", "DET", "EIG", "FFT", "IFFT"}) EXPECT_NE(table_find(vm.builtins, name), nullptr);
}

}  // namespace
}  // namespace zvb
