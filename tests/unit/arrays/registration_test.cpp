// The four families' rows: names in core-table order, argument counts, and every
// name receiving arrays whole.
#include "array_test_support.h"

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
