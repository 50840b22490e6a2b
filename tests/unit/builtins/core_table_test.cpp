// The core table: every machine registers the same names in the same order, so the
// native indexes agree across machines and threads.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "builtins/core_table.h"
#include "engine/vm.h"

namespace zvb {
namespace {

TEST(CoreTable, IndexesFollowTheTableOrderInEveryMachine) {
    VM first;
    size_t count = 0;
    const char* const* names = core_builtin_names(count);
    std::set<std::string> seen;
    for (size_t i = 0; i < count; ++i) {
        EXPECT_TRUE(seen.insert(names[i]).second) << names[i] << " listed twice";
        EXPECT_EQ(native_index_by_name(names[i]), static_cast<int32_t>(i)) << names[i];
        EXPECT_NE(table_find(first.builtins, names[i]), nullptr) << names[i];
    }
    EXPECT_EQ(table_names(first.builtins).size(), count);  // nothing beyond the table

    // A machine on another thread finds every name known and takes the same indexes.
    std::thread([&] {
        VM other;
        // CDATE is bound to a copy of CVDATE, which keeps CVDATE's name for its errors.
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(table_at(other.builtins, i)->name,
                      std::string(names[i]) == "CDATE" ? std::string("CVDATE") : std::string(names[i]))
                << i;
    }).join();
}

TEST(CoreTable, ConstantsPiAndE) {
    VM vm;
    EXPECT_EQ(value_to_string(vm.globals[vm.global_slots.at("PI")]), "3.141593");
    EXPECT_EQ(vm.globals[vm.global_slots.at("E")].d, 2.718281828459045);
    EXPECT_EQ(vm.constant_names.count("PI"), 1u);
    EXPECT_EQ(vm.constant_names.count("E"), 1u);
}

}  // namespace
}  // namespace zvb
