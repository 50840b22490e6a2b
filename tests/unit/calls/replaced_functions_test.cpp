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
// functions it keeps, FUNCS() how many it has, and HEAP() the bytes the heap holds in
// use.
struct Runner : Machine {
    Runner() {
        vm.run_source_hook = native_run_source_lambda;
        vm.eval_hook = native_eval_lambda;
        host_builtin(vm, "RETIRED", [](VM& vm, const std::vector<Value>&) {
            return value_from_int64(static_cast<int64_t>(vm.retired_functions.size()));
        });
        host_builtin(vm, "FUNCS", [](VM& vm, const std::vector<Value>&) {
            return value_from_int64(static_cast<int64_t>(vm.functions.size()));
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

// Each text runs 10,000 times inside one program: it replaces a function, or makes
// functions of its own (a binding's recomputation, a lambda) that nothing holds once
// the next round has replaced or dropped what held them. After each run RETIRED()
// must be 0, since no frame runs a function that went, FUNCS() stays where it was, and
// so does the heap after the first rounds (measured before the program ends, which
// drops every old version).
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
        {"rebind", R"zvb(EXECUTE "T -> A + " + STR$(I))zvb", "A = 2\nPRINT T", "10002\n"},
        {"unbind", R"zvb(EXECUTE "T -> A + " + STR$(I)
UNREACT "T")zvb",
         "A = 3\nPRINT T", "10001\n"},
        {"bind all anew", R"zvb(EXECUTE "T -> A + 1" + CHR$(10) + "U -> T * 2"
UNREACT "ALL")zvb",
         "PRINT U", "4\n"},
        {"lambda", R"zvb(F = EVAL("LAMBDA X -> X + " + STR$(I)))zvb", "PRINT F(1)", "10001\n"},
        {"lambda with a capture", R"zvb(EXECUTE "K = " + STR$(I) + CHR$(10) + "G = LAMBDA USE (K) X -> X * K")zvb",
         "PRINT G(2)", "20000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Runner r;
        r.run(std::string("A = 1\nT = 0\nU = 0\nMOST = 0\nMOST_FUNCS = 0\nFOR I = 1 TO 10000\n") + c.loop_body +
              "\nIF RETIRED() > MOST THEN MOST = RETIRED()\n"
              "IF FUNCS() > MOST_FUNCS THEN MOST_FUNCS = FUNCS()\n"
              "IF I = 10 THEN START = HEAP()\n"
              "IF I = 10 THEN FIRST_FUNCS = FUNCS()\n"
              "NEXT I\n"
              "GREW = HEAP() - START\n" +
              c.after + "\nPRINT MOST\n");
        EXPECT_EQ(r.out, std::string(c.out) + "0\n");
        EXPECT_LE(global(r.vm, "MOST_FUNCS").i, global(r.vm, "FIRST_FUNCS").i + 2) << "functions";
        EXPECT_LT(global(r.vm, "GREW").i, 2 * 1024 * 1024) << "bytes";  // megabytes when every version stays
    }
}

// A generated function lives while anything holds it: a REACT statement of a function
// binds its own recomputation again after executed text replaced the binding, and
// lambdas that executed text made are called, after that text is gone, through the
// variable, the map and the array that hold them.
TEST(ReplacedFunctions, GeneratedFunctionsThatAreHeldStay) {
    Runner r;
    r.run("A = 1\nT = 0\n"
          "SUB BIND_PLUS_ONE()\n  T -> A + 1\nEND SUB\n"
          "FOR I = 1 TO 100\n"
          "  BIND_PLUS_ONE\n"
          "  EXECUTE \"T -> A * 100\"\n"
          "NEXT I\n"
          "A = 2\nPRINT T\n"
          "BIND_PLUS_ONE\n"
          "A = 3\nPRINT T\n"
          "EXECUTE \"H = LAMBDA X -> X + 7\"\n"
          "M = {\"f\": EVAL(\"LAMBDA X -> X - 1\")}\n"
          "L = [EVAL(\"LAMBDA USE (A) X -> X * A\")]\n"
          "FOR I = 1 TO 3\n  EXECUTE \"Z = 0\"\nNEXT I\n"
          "G = M[\"f\"]\n"
          "PRINT H(1); \" \"; G(1); \" \"; SELECT(L[0], [5])\n");
    EXPECT_EQ(r.out, "200\n4\n8 0 [15]\n");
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
