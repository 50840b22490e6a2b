// Functions replaced while a program runs (EXECUTE, EVAL, IMPORT inside EXECUTE): the
// old code lives exactly as long as a frame runs it, the frames of runs suspended by
// a nested run included, so a loop that redefines functions keeps no old versions.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "calls_test_support.h"
#include "engine/run_source.h"
#include "unit/engine/heap_in_use.h"

namespace zvb::test {
namespace {

// A machine whose EXECUTE and EVAL run text, whose RETIRED() tells how many replaced
// functions it keeps, and HEAP() the bytes the heap holds in use.
struct Runner : Machine {
    Runner() {
        vm.run_source_hook = native_run_source_lambda;
        vm.eval_hook = native_eval_lambda;
        host_builtin(vm, "RETIRED", [](VM& vm, const std::vector<Value>&) {
            return value_from_int64(static_cast<int64_t>(vm.retired_functions.size()));
        });
        host_builtin(vm, "HEAP", [](VM&, const std::vector<Value>&) {
            return value_from_int64(static_cast<int64_t>(heap_in_use()));
        });
    }
    void run(const std::string& source) { run_source(vm, source); }
};

// The working directory for the scope: a fresh folder, where IMPORT finds modules.
struct ScratchCwd {
    std::filesystem::path old = std::filesystem::current_path(), dir;
    ScratchCwd() {
        char name[] = "/tmp/zvb_replaced_XXXXXX";
        dir = mkdtemp(name);
        std::filesystem::current_path(dir);
    }
    ~ScratchCwd() {
        std::filesystem::current_path(old);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Each text runs 10,000 times inside one program; after each run RETIRED() must be 0,
// since no frame runs the function it replaced, and the heap stays where it was after
// the first rounds (measured before the program ends, which drops every old version).
TEST(ReplacedFunctions, RedefiningInALoopKeepsNoOldVersion) {
    ScratchCwd cwd;
    std::ofstream("shapes.zvb") << "EXPORT FUNCTION AREA(W, H)\n  RETURN W * H\nEND FUNCTION\n"
                                   "FUNCTION HIDDEN(X)\n  RETURN X\nEND FUNCTION\n"
                                   "EXPORT TYPE BOX\n  W\n"
                                   "  FUNCTION SIZE()\n    RETURN THIS.W\n  END FUNCTION\n"
                                   "ENDTYPE\n";
    struct Case {
        const char* how;
        const char* loop_body;
        const char* after;
        const char* out;
    };
    const Case cases[] = {
        {"EXECUTE", R"zvb(EXECUTE "FUNCTION F(X)" + CHR$(10) + "RETURN X + " + STR$(I) + CHR$(10) + "END FUNCTION")zvb",
         "PRINT F(1)", "10001\n"},
        {"EVAL",
         R"zvb(V = EVAL("0" + CHR$(10) + "FUNCTION F(X)" + CHR$(10) + "RETURN X * 2" + CHR$(10) + "END FUNCTION"))zvb",
         "PRINT F(4)", "8\n"},
        {"IMPORT", R"zvb(EXECUTE "IMPORT SHAPES")zvb", "PRINT SHAPES.AREA(2, 3)", "6\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Runner r;
        r.run(std::string("MOST = 0\nFOR I = 1 TO 10000\n") + c.loop_body +
              "\nIF RETIRED() > MOST THEN MOST = RETIRED()\n"
              "IF I = 10 THEN START = HEAP()\n"
              "NEXT I\n"
              "GREW = HEAP() - START\n" +
              c.after + "\nPRINT MOST\n");
        EXPECT_EQ(r.out, std::string(c.out) + "0\n");
        EXPECT_LT(global(r.vm, "GREW").i, 2 * 1024 * 1024) << "bytes";  // megabytes when every version stays
    }
}

// G is replaced by a run nested two deep while G's own frame is set aside by the
// first: G finishes on its old code (its text constant still readable), the next
// call runs the new G, and the old one goes at the next run's end.
TEST(ReplacedFunctions, ARunningFunctionKeepsItsCodeThroughNestedRuns) {
    Runner r;
    r.run("FUNCTION G()\n"
          "  EXECUTE \"H()\"\n"
          "  PRINT \"G goes on, retired \"; RETIRED()\n"
          "END FUNCTION\n"
          "FUNCTION H()\n"
          "  EXECUTE \"FUNCTION G()\" + CHR$(10) + \"PRINT \"\"new G\"\"\" + CHR$(10) + \"END FUNCTION\"\n"
          "  PRINT \"H, retired \"; RETIRED()\n"
          "END FUNCTION\n"
          "G()\n"
          "G()\n"
          "EXECUTE \"X = 1\"\n"
          "PRINT \"after a run, retired \"; RETIRED()\n");
    EXPECT_EQ(r.out, "H, retired 1\nG goes on, retired 1\nnew G\nafter a run, retired 0\n");
    EXPECT_TRUE(r.vm.retired_functions.empty());
}

}  // namespace
}  // namespace zvb::test
