// The program loop and IMPORT: a module's text is fetched through the resolver, parsed
// by a nested parser, its own top-level names are renamed (module_rename.h), and its
// statements are spliced in place of the IMPORT. After parsing, a program and all its
// modules are one statement list.
#include <map>
#include <stdexcept>

#include "frontend/builtin_names.h"
#include "frontend/lexer.h"
#include "frontend/module_rename.h"
#include "frontend/parser.h"

namespace zvb {

namespace {

// Deepest chain of modules, each imported by the one before.
constexpr int kMaxImportDepth = 256;

bool is_dotted_or_hidden(const std::string& name) {
    return name.find('.') != std::string::npos || name.compare(0, 2, "__") == 0;
}

// Collected module names: name -> exported by any of its declarations.
using NameSet = std::map<std::string, bool>;

void collect(NameSet& set, const std::string& name, bool exported) { set[name] = set[name] || exported; }

// The names a module makes its own: the SUBs, FUNCTIONs and TYPEs at its top level,
// and every variable its code outside functions writes, also in a block (a loop, an
// IF, a TRY, a SWITCH, at any depth), the loop variables too. An indexed assignment
// creates no variable, so it makes none the module's. A name is exported when any
// statement that writes it is marked EXPORT, wherever that stands.
void collect_module_names(const StmtList& stmts, NameSet& functions, NameSet& variables) {
    for (const StmtPtr& s : stmts) {
        if (s->kind == StmtKind::SUB || s->kind == StmtKind::FUNCTION) {
            if (!is_dotted_or_hidden(s->decl_name)) collect(functions, s->decl_name, s->is_exported);
        } else if (s->kind == StmtKind::TYPE && !is_dotted_or_hidden(s->decl_name)) {
            collect(functions, s->decl_name, s->is_exported);
            for (const StmtPtr& method : s->body)
                if (method->kind == StmtKind::SUB || method->kind == StmtKind::FUNCTION)
                    collect(functions, method->decl_name, s->is_exported);
        }
    }
    for_each_body_statement(stmts, [&variables](const Stmt& s) {
        for_each_written_name(s, [&](const std::string& name, bool indexed) {
            if (!indexed && !is_dotted_or_hidden(name)) collect(variables, name, s.is_exported);
        });
    });
}

constexpr auto kEveryStatement = [](const Stmt&) { return true; };

// Calls `f` with each statement of the list that `keep` takes and with every statement
// of the bodies nested in those, which are no deeper than the parser's nesting limit.
template <class Keep, class F>
void for_each_kept_statement(const StmtList& stmts, Keep&& keep, F&& f) {
    for (const StmtPtr& s : stmts) {
        if (!keep(*s)) continue;
        f(*s);
        for_each_nested_body(*s, [&f](const StmtList& list) { for_each_kept_statement(list, kEveryStatement, f); });
    }
}

// Fails at the first FUNCTION or SUB of the statements (nested ones included) named
// like a builtin (when `builtins`) or like what a DECLARE ... LIB among them
// declares; only the top-level statements that `keep` takes count, with all that is
// nested in them. `place` gives a statement's place for the message.
template <class Keep, class PlaceOf>
void check_routine_names(const StmtList& stmts, bool builtins, Keep&& keep, PlaceOf&& place) {
    std::map<std::string, const Stmt*> declared;  // the first declaration of each name
    for_each_kept_statement(stmts, keep, [&declared](const Stmt& s) {
        std::string name = foreign_declared_name(s);
        if (!name.empty()) declared.emplace(std::move(name), &s);
    });
    for_each_kept_statement(stmts, keep, [&](const Stmt& s) {
        if (s.kind != StmtKind::FUNCTION && s.kind != StmtKind::SUB) return;
        const std::string& name = s.decl_name;
        const std::string what = std::string(s.kind == StmtKind::SUB ? "SUB " : "FUNCTION ") + name;
        auto fail = [&](const std::string& why) {
            throw std::runtime_error("Parse error at " + place(s) + ": " + what + ": " + why);
        };
        if (builtins && bound_native_index(name) >= 0)
            fail("a builtin has that name, so a call of " + name +
                 " would reach the builtin, never this definition; give it another name");
        auto it = declared.find(name);
        if (it != declared.end())
            fail("the DECLARE at " + place(*it->second) + " makes " + name + " a builtin, so a call of " + name +
                 " would reach the foreign function, never this definition; give one of them another name");
    });
}

RenameMap build_rename_map(const NameSet& names, const std::string& module) {
    RenameMap map;
    for (const auto& [name, exported] : names)
        map[name] = exported ? module + "." + name : "__" + module + "__" + name;
    return map;
}

// Statements that declare a name that is not the module's own are spliced exactly as
// parsed: routines and types with a point or a leading "__" in their name, and LET,
// DIM or assignments to such a name -- unless the name is a dotted access to one of
// the module's variables (P.X = 1), which belongs to the module like P itself.
bool keeps_foreign_name(const Stmt& s, const RenameMap& variables) {
    switch (s.kind) {
        case StmtKind::SUB:
        case StmtKind::FUNCTION:
        case StmtKind::TYPE: return is_dotted_or_hidden(s.decl_name);
        case StmtKind::LET:
        case StmtKind::DIM:
        case StmtKind::ASSIGN:
            return is_dotted_or_hidden(s.name) && renamed_variable(s.name, variables) == s.name;
        default: return false;
    }
}

}  // namespace

// program := { IMPORT IDENT end | statement }
StmtList Parser::parse_program() {
    StmtList program;
    skip_statement_end();
    while (!pending.empty() || !parser_check(TokenKind::END_OF_FILE)) {
        if (pending.empty() && parser_check(TokenKind::IMPORT)) {
            for (StmtPtr& s : parse_import()) program.push_back(std::move(s));
        } else {
            StmtPtr s = parse_statement();
            if (s->file.empty() && !file_name.empty()) {
                s->file = file_name;
                for (StmtPtr& child : s->body)
                    if (child->file.empty()) child->file = file_name;
            }
            program.push_back(std::move(s));
        }
        skip_statement_end();
    }
    // A module's own names are final only once it is spliced and renamed, so the
    // outermost parse checks the whole program.
    if (import_depth == 0) check_definition_names(program);
    return program;
}

// Every FUNCTION and SUB, wherever it stands (in a block, in another body, a TYPE's
// methods, a module's under their spliced names), under a name no builtin has and no
// DECLARE ... LIB of the program declares: a call by that name would reach the
// builtin (builtin_names.h), or the foreign function once its declaration has run, so
// the definition could never run. Refused whichever of the two comes first.
void Parser::check_definition_names(const StmtList& program) const {
    check_routine_names(program, true, kEveryStatement, [this](const Stmt& s) { return place_of(s); });
}

// The DECLARE ... LIB of a module and its FUNCTION or SUB of one name, under the names
// the module wrote, before renaming makes the definition's another: within the module
// every call of the name would reach the definition, never the foreign function the
// declaration makes a builtin of for the whole program. The module's own definitions
// of builtin names are its own (renamed, they hide no builtin), so only the pair is
// refused here, and only where the module wrote both: a DECLARE in a module it imports
// (spliced in at its top level, each statement marked with that module's file) leaves
// its calls of the name to its own definition.
void Parser::check_module_definition_names(const StmtList& module, const std::string& path) const {
    check_routine_names(
        module, false, [&path](const Stmt& s) { return s.file == path; },
        [&path](const Stmt& s) { return "line " + std::to_string(s.line) + " in " + (s.file.empty() ? path : s.file); });
}

std::string Parser::place_of(const Stmt& s) const {
    std::string place = "line " + std::to_string(s.line);
    if (!s.file.empty() && s.file != file_name) place += " in " + s.file;
    return place;
}

// import := IMPORT IDENT end  -- the module's statements, or none when already imported
StmtList Parser::parse_import() {
    int32_t line = parser_advance().line;
    std::string module = parser_expect(TokenKind::IDENT, "module name").text;
    parser_expect_end_of_statement();
    if (!imported.insert(module).second) return {};
    if (!resolver) fail_at(line, "IMPORT not available (no file reader)");
    if (import_depth >= kMaxImportDepth)
        fail_at(line, "modules nested too deeply (more than " + std::to_string(kMaxImportDepth) +
                          " IMPORTs, each inside the module before)");
    auto [source, path] = resolver(module);
    if (source.empty()) fail_at(line, "cannot load module '" + module + "'");

    Lexer lexer = lexer_init(std::move(source));
    Parser nested = parser_init(lexer_tokenize(lexer));
    nested.resolver = resolver;
    nested.imported = imported;
    nested.import_depth = import_depth + 1;
    nested.file_name = path;
    StmtList stmts = nested.parse_program();
    imported = std::move(nested.imported);
    check_module_definition_names(stmts, path);

    NameSet function_names;
    NameSet variable_names;
    collect_module_names(stmts, function_names, variable_names);
    RenameMap functions = build_rename_map(function_names, module);
    RenameMap variables = build_rename_map(variable_names, module);
    for (StmtPtr& s : stmts) {
        if (keeps_foreign_name(*s, variables)) continue;
        rename_module_stmts(*s, functions, variables);
        stamp_module_file(*s, path);
    }
    return stmts;
}

}  // namespace zvb
