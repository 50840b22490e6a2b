// IMPORT: splicing modules through the resolver, renaming a module's names in every
// place they can stand, importing once, file stamps, errors, and the default
// resolver's file search.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <unistd.h>

#include "frontend/module_resolver.h"
#include "frontend_test_util.h"

namespace zvb {
namespace {

namespace fs = std::filesystem;
using test::MemoryModules;

std::vector<std::string> sexprs(const StmtList& list) {
    std::vector<std::string> out;
    for (const StmtPtr& s : list) out.push_back(stmt_to_sexpr(*s));
    return out;
}

// Each module imports the next: a chain of thousands stops at a fixed depth with an
// error instead of exhausting the native stack; a chain of a hundred loads.
TEST(Import, ChainsOfModulesStopAtAFixedDepth) {
    auto chain = [](int length) -> ModuleResolver {
        return [length](const std::string& name) -> std::pair<std::string, std::string> {
            const int n = std::stoi(name.substr(1));
            std::string text = n + 1 < length ? "IMPORT M" + std::to_string(n + 1) + "\n" : "";
            return {text + "X" + std::to_string(n) + " = 1\n", "mods/" + name + ".zvb"};
        };
    };
    EXPECT_EQ(test::parse_text("IMPORT M0\n", chain(100)).size(), 100u);
    EXPECT_EQ(test::parse_error("IMPORT M0\n", chain(20000)),
              "Parse error at line 1: modules nested too deeply (more than 256 IMPORTs, each inside the module "
              "before)");
}

TEST(Import, ExportedNamesGetTheModulePrefixAndOthersAreHidden) {
    MemoryModules m;
    m.texts["MATHS"] =
        "EXPORT FUNCTION ADD(A, B)\n"
        "  RETURN A + B + SCALE(COUNT)\n"
        "END FUNCTION\n"
        "FUNCTION SCALE(N)\n"
        "  RETURN N * 2\n"
        "END FUNCTION\n"
        "DIM COUNT\n"
        "EXPORT DIM X\n"
        "Y = X\n"
        "EXPORT Z = Y\n";
    EXPECT_EQ(sexprs(test::parse_text("import maths\nPRINT MATHS.ADD(1, 2)", m.resolver())),
              (std::vector<std::string>{
                  "(export (function MATHS.ADD (A B) (return (+ (+ A B) (call __MATHS__SCALE __MATHS__COUNT)))))",
                  "(function __MATHS__SCALE (N) (return (* N 2)))",
                  "(dim __MATHS__COUNT)",
                  "(export (dim MATHS.X))",
                  "(assign __MATHS__Y MATHS.X)",
                  "(export (assign MATHS.Z __MATHS__Y))",
                  "(print (call MATHS.ADD 1 2))",
              }));
}

TEST(Import, TypesAndTheirMethodsAreRenamedWithTheirUses) {
    MemoryModules m;
    m.texts["G"] =
        "TYPE POINT\n  X\n  SUB MOVE(D)\n  END SUB\nENDTYPE\n"
        "EXPORT TYPE SHAPE\nENDTYPE\n"
        "DIM P AS POINT\n"
        "EXPORT DIM ORIGIN AS POINT\n"  // an exported DIM keeps its user type
        "DIM S AS SHAPE(1)\n";
    EXPECT_EQ(sexprs(test::parse_text("IMPORT G", m.resolver())),
              (std::vector<std::string>{
                  "(type __G__POINT (fields X) (sub __G__POINT.MOVE (THIS:OBJECT D)))",
                  "(export (type G.SHAPE (fields)))",
                  "(dim __G__P AS OBJECT udt __G__POINT)",
                  "(export (dim G.ORIGIN AS OBJECT udt __G__POINT))",
                  "(dim __G__S AS OBJECT udt G.SHAPE ctor (1))",
              }));
}

// Every place a module-level name can stand is rewritten, so a module's loops, input,
// bindings, handlers and pipes reach its own variables and functions.
TEST(Import, RenamingReachesEveryPlaceANameCanStand) {
    MemoryModules m;
    m.texts["M"] =
        "DIM I, P, ITEMS, TOTAL, NAME$\n"
        "TYPE POINT\nENDTYPE\n"
        "SUB ONKEY(E)\nEND SUB\n"
        "FUNCTION TWICE(V)\n  RETURN V * 2\nEND FUNCTION\n"
        "SUB RUN()\n"
        "  FOR I = 1 TO 3: NEXT\n"
        "  FOR EACH I IN ITEMS: NEXT\n"
        "  INPUT NAME$\n"
        "  INPUT \"?\"; NAME$\n"
        "  TOTAL -> I * 2\n"
        "  P.X -> I\n"
        "  [I, TOTAL] = ITEMS\n"
        "  [ITEMS[0], I] = [1, 2]\n"
        "  P.X = 1\n"
        "  P.MOVE(2)\n"
        "  PRINT P.X, P.Y.Z\n"
        "  ON \"KEYDOWN\" CALL ONKEY\n"
        "  DIM Q[3] AS POINT\n"
        "  DIM R AS POINT[]\n"
        "  PRINT 5 |> TWICE\n"
        "  PRINT ITEMS |> TWICE(?)\n"
        "  F = TWICE@\n"
        "  F = LAMBDA I -> I + TOTAL\n"
        "  F = LAMBDA USE (TOTAL) K -> K + TOTAL\n"
        "  ITEMS[I] = TOTAL\n"
        "END SUB\n"
        "P.X = 5\n";
    StmtList program = test::parse_text("IMPORT M", m.resolver());
    ASSERT_EQ(program.size(), 10u);
    const Stmt& run = *program[8];
    ASSERT_EQ(run.decl_name, "__M__RUN");
    std::vector<std::string> body = sexprs(run.body);
    for (std::string& s : body) s = std::regex_replace(s, std::regex("__destr_[0-9]+"), "__destr_#");
    EXPECT_EQ(body, (std::vector<std::string>{
                        "(for __M__I 1 3)",
                        "(for-each __M__I __M__ITEMS)",
                        "(input __M__NAME$)",
                        "(input \"?\" ; __M__NAME$)",
                        "(react __M__TOTAL \"I * 2\" (* __M__I 2))",
                        "(react __M__P.X \"I\" __M__I)",
                        "(destructure (__M__I __M__TOTAL) __M__ITEMS)",
                        "(destructure-group (let __destr_# 1) (let __destr_# 2) (set __M__ITEMS (0) __destr_#) "
                        "(let __M__I __destr_#))",
                        "(assign __M__P.X 1)",
                        "(expr (call __M__P.MOVE 2))",
                        "(print __M__P.X , __M__P.Y.Z)",
                        "(expr (call __EVENT_ON \"KEYDOWN\" __M__ONKEY@))",
                        "(dim Q AS ARRAY OF OBJECT udt __M__POINT = (call __MAKE_UDT_ARRAY__ [3] \"__M__POINT\"))",
                        "(dim R AS ARRAY OF OBJECT udt __M__POINT = (call __MAKE_UDT_ARRAY__ [0] \"__M__POINT\"))",
                        "(print (|> 5 __M__TWICE))",
                        "(print (|> __M__ITEMS (call __M__TWICE ?)))",
                        "(assign F __M__TWICE@)",
                        "(assign F (lambda (I) (+ I __M__TOTAL)))",  // the parameter shadows the module's I
                        "(assign F (lambda (K) (use __M__TOTAL) (+ K __M__TOTAL)))",
                        "(set __M__ITEMS (__M__I) __M__TOTAL)",
                    }));
    // A top-level store into a member of a module variable belongs to the module.
    EXPECT_EQ(stmt_to_sexpr(*program[9]), "(assign __M__P.X 5)");
}

TEST(Import, HiddenAndDottedDeclarationsAreSplicedUnchanged) {
    MemoryModules m;
    m.texts["M"] =
        "SUB HELPER()\nEND SUB\n"
        "SUB __INIT()\n  HELPER\nEND SUB\n"
        "FUNCTION __F()\n  HELPER\nEND FUNCTION\n"
        "__X = HELPER()\n"
        "A.B = HELPER()\n"
        "HELPER\n";
    EXPECT_EQ(sexprs(test::parse_text("IMPORT M", m.resolver())),
              (std::vector<std::string>{
                  "(sub __M__HELPER ())",
                  "(sub __INIT () (expr (call HELPER)))",
                  "(function __F () (expr (call HELPER)))",
                  "(assign __X (call HELPER))",
                  "(assign A.B (call HELPER))",
                  "(expr (call __M__HELPER))",
              }));
}

TEST(Import, AModuleIsSplicedOncePerParse) {
    MemoryModules m;
    m.texts["A"] = "IMPORT B\nA_VAL = 1\n";
    m.texts["B"] = "IMPORT A\nIMPORT C\nB_VAL = 2\n";  // A imports B imports A: a cycle
    m.texts["C"] = "C_VAL = 3\n";
    EXPECT_EQ(test::program_sexpr("IMPORT C\nIMPORT A\nIMPORT C\nIMPORT B\nX = 1", m.resolver()),
              "(assign __C__C_VAL 3) (assign __B__B_VAL 2) (assign __A__A_VAL 1) (assign X 1)");
    EXPECT_EQ(m.asked, (std::map<std::string, int>{{"A", 1}, {"B", 1}, {"C", 1}}));
}

TEST(Import, DeclaratorsQueuedBeforeAnImportStayBeforeIt) {
    MemoryModules m;
    m.texts["M"] = "Z = 1";
    EXPECT_EQ(test::program_sexpr("DIM A, B\nIMPORT M\nDIM C, D", m.resolver()),
              "(dim A) (dim B) (assign __M__Z 1) (dim C) (dim D)");
}

TEST(Import, StatementsCarryTheFileTheyCameFrom) {
    MemoryModules m;
    m.texts["M"] = "SUB S()\n  IF A THEN\n    X = 1\n  END IF\nEND SUB\nSUB __T()\n  IF A THEN\n    X = 1\n  END IF\nEND SUB\n";
    Parser p = test::parser_for("IMPORT M\nIF A THEN\n  IF B THEN\n    Y = 1\n  END IF\nEND IF", m.resolver());
    p.file_name = "main.zvb";
    StmtList program = p.parse_program();
    ASSERT_EQ(program.size(), 3u);
    // A module's statements carry its path all the way down...
    EXPECT_EQ(program[0]->file, "mods/M.zvb");
    EXPECT_EQ(program[0]->body[0]->cases[0].body[0]->file, "mods/M.zvb");
    // ...except inside a statement spliced unchanged, where only its body is stamped.
    EXPECT_EQ(program[1]->file, "mods/M.zvb");
    EXPECT_EQ(program[1]->body[0]->file, "mods/M.zvb");
    EXPECT_EQ(program[1]->body[0]->cases[0].body[0]->file, "");
    // The main program's statements carry the parser's file name, one level deep.
    EXPECT_EQ(program[2]->file, "main.zvb");
    EXPECT_EQ(program[2]->cases[0].body[0]->file, "");
}

struct ImportErrorCase {
    const char* program;
    const char* module_text;  // the text of module M; null: M does not exist
    const char* message;
};

void PrintTo(const ImportErrorCase& c, std::ostream* os) { *os << '"' << c.program << '"'; }

class ImportErrors : public testing::TestWithParam<ImportErrorCase> {};

TEST_P(ImportErrors, Message) {
    MemoryModules m;
    if (GetParam().module_text) m.texts["M"] = GetParam().module_text;
    EXPECT_EQ(test::parse_error(GetParam().program, m.resolver()), GetParam().message) << GetParam().program;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportErrors,
    testing::Values(
        ImportErrorCase{"X = 1\nIMPORT M", nullptr, "Parse error at line 2: cannot load module 'M'"},
        ImportErrorCase{"IMPORT M", "", "Parse error at line 1: cannot load module 'M'"},
        ImportErrorCase{"IMPORT \"M\"", "X = 1", "Parse error at line 1: expected module name, got 'M'"},
        ImportErrorCase{"IMPORT M, N", "X = 1", "Parse error at line 1: expected end of statement, got ','"},
        ImportErrorCase{"SUB S()\nIMPORT M\nEND SUB", "X = 1", "Parse error at line 2: unexpected token 'IMPORT'"},
        // Errors inside a module carry the module's own lines.
        ImportErrorCase{"X = 1\n\n\nIMPORT M", "\nY = +", "Parse error at line 2: unexpected token '+'"},
        ImportErrorCase{"IMPORT M", "PRINT #", "Unexpected character '#' at line 1:7"},
        ImportErrorCase{"IMPORT M", "DIM COUNT\nEXPORT FUNCTION ADD(COUNT)\nEND FUNCTION",
                        "Parse error at line 2: parameter 'COUNT' in 'M.ADD' shadows a module-level variable of the "
                        "same name; rename the parameter to avoid silent name capture."},
        ImportErrorCase{"IMPORT M", "TYPE T\nSUB MOVE(COUNT)\nEND SUB\nENDTYPE\nCOUNT = 0",
                        "Parse error at line 2: parameter 'COUNT' in '__M__T.MOVE' shadows a module-level variable of "
                        "the same name; rename the parameter to avoid silent name capture."}));

TEST(Import, WithoutAResolverImportIsNotAvailable) {
    EXPECT_EQ(test::parse_error("\nIMPORT M"), "Parse error at line 2: IMPORT not available (no file reader)");
}

// The default resolver's search, in a scratch base directory and working directory.
class ModuleFiles : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("zvb_modules_" + std::to_string(::getpid()) + "_" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "base" / "modules");
        fs::create_directories(root_ / "cwd" / "modules");
        saved_cwd_ = fs::current_path();
        fs::current_path(root_ / "cwd");
    }
    void TearDown() override {
        fs::current_path(saved_cwd_);
        fs::remove_all(root_);
    }
    static void write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    fs::path root_;
    fs::path saved_cwd_;
};

TEST_F(ModuleFiles, CandidatesAreTriedInOrder) {
    const std::string base = (root_ / "base").string();
    const std::vector<std::pair<std::string, fs::path>> candidates = {
        {base + "/MATHS.zvb", root_ / "base" / "MATHS.zvb"},
        {base + "/maths.zvb", root_ / "base" / "maths.zvb"},
        {"MATHS.zvb", root_ / "cwd" / "MATHS.zvb"},
        {"maths.zvb", root_ / "cwd" / "maths.zvb"},
        {base + "/modules/MATHS.zvb", root_ / "base" / "modules" / "MATHS.zvb"},
        {base + "/modules/maths.zvb", root_ / "base" / "modules" / "maths.zvb"},
    };
    for (size_t i = 0; i < candidates.size(); ++i) write(candidates[i].second, "X = " + std::to_string(i) + "\n");
    for (size_t i = 0; i < candidates.size(); ++i) {
        auto [text, path] = resolve_module_in(base, "MATHS");
        EXPECT_EQ(path, candidates[i].first);
        EXPECT_EQ(text, "X = " + std::to_string(i) + "\n");
        fs::remove(candidates[i].second);
    }
    EXPECT_EQ(resolve_module_in(base, "MATHS"), (std::pair<std::string, std::string>{}));
}

TEST_F(ModuleFiles, DefaultResolverSearchesFromTheProgramBaseDirectory) {
    write(root_ / "cwd" / "MATHS.zvb", "EXPORT FUNCTION ADD(A, B)\r\n  RETURN A + B\r\nEND FUNCTION\r\n");
    write(root_ / "cwd" / "modules" / "maths.zvb", "wrong");
    write(root_ / "cwd" / "modules" / "geo.zvb", "EXPORT DIM ORIGIN\r\n");
    auto [text, path] = resolve_module("MATHS");
    EXPECT_EQ(path, "./MATHS.zvb");
    EXPECT_EQ(text, "EXPORT FUNCTION ADD(A, B)\n  RETURN A + B\nEND FUNCTION\n");  // CR LF read as LF
    EXPECT_EQ(resolve_module("GEO").second, "./modules/geo.zvb");
    EXPECT_EQ(test::program_sexpr("IMPORT MATHS\nIMPORT GEO", resolve_module),
              "(export (function MATHS.ADD (A B) (return (+ A B)))) (export (dim GEO.ORIGIN))");
}

TEST_F(ModuleFiles, EmptyOrMissingFilesCannotBeLoaded) {
    write(root_ / "cwd" / "EMPTY.zvb", "");
    fs::create_directories(root_ / "cwd" / "DIRNAME.zvb");
    EXPECT_EQ(test::parse_error("IMPORT EMPTY", resolve_module), "Parse error at line 1: cannot load module 'EMPTY'");
    EXPECT_EQ(test::parse_error("IMPORT DIRNAME", resolve_module),
              "Parse error at line 1: cannot load module 'DIRNAME'");
    EXPECT_EQ(test::parse_error("IMPORT NOWHERE", resolve_module),
              "Parse error at line 1: cannot load module 'NOWHERE'");
}

}  // namespace
}  // namespace zvb
