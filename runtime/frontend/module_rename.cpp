// Renaming of an imported module's names and stamping of its path (see
// module_rename.h).
#include "frontend/module_rename.h"

#include <stdexcept>

namespace zvb {

namespace {

// Names without an entry in the map pass through unchanged.
std::string renamed(const std::string& name, const RenameMap& map) {
    auto hit = map.find(name);
    return hit == map.end() ? name : hit->second;
}

// Empty slots in an expression list are skipped.
void rename_all(ExprList& list, const RenameMap& functions, const RenameMap& variables) {
    for (ExprPtr& e : list)
        if (e) rename_expr_names(*e, functions, variables);
}

void rename_optional(ExprPtr& e, const RenameMap& functions, const RenameMap& variables) {
    if (e) rename_expr_names(*e, functions, variables);
}

void rename_all(StmtList& list, const RenameMap& functions, const RenameMap& variables) {
    for (StmtPtr& s : list) rename_module_stmts(*s, functions, variables);
}

bool is_routine(const Stmt& s) { return s.kind == StmtKind::SUB || s.kind == StmtKind::FUNCTION; }

// The type name inside the value that DIM built for an array of a user type.
void rename_udt_array_type(Stmt& dim, const RenameMap& functions) {
    // Only a DIM value built as a __MAKE_UDT_ARRAY__ call that has a string second argument is
    // touched. That string is the user type's name, and types sit in the function map.
    Expr* v = dim.value.get();
    if (v && v->kind == ExprKind::CALL && v->callee == "__MAKE_UDT_ARRAY__" && v->args.size() >= 2 &&
        v->args[1]->kind == ExprKind::STRING)
        v->args[1]->name = renamed(v->args[1]->name, functions);
}

}  // namespace

// The whole name is looked up first, then the part before the first dot. With {P -> __MOD__P},
// "P.X.Y" becomes "__MOD__P.X.Y", while "Q.X" and "P" without a dot in a map lacking P stay
// unchanged.
std::string renamed_variable(const std::string& name, const RenameMap& variables) {
    auto hit = variables.find(name);
    if (hit != variables.end()) return hit->second;
    size_t dot = name.find('.');
    if (dot == std::string::npos) return name;
    auto head = variables.find(name.substr(0, dot));
    return head == variables.end() ? name : head->second + name.substr(dot);
}

void rename_module_stmts(Stmt& s, const RenameMap& functions, const RenameMap& variables) {
    switch (s.kind) {
        case StmtKind::SUB:
        case StmtKind::FUNCTION:
            s.decl_name = renamed(s.decl_name, functions);
            // Parameter names are never renamed, so one that matches a module variable is refused.
            // The error names the routine by its new name, because decl_name was rewritten just
            // above.
            for (const Param& p : s.params) {
                if (variables.count(p.name))
                    throw std::runtime_error("Parse error at line " + std::to_string(s.line) + ": parameter '" +
                                             p.name + "' in '" + s.decl_name +
                                             "' shadows a module-level variable of the same name; rename the "
                                             "parameter to avoid silent name capture.");
            }
            break;
        case StmtKind::TYPE:
            s.decl_name = renamed(s.decl_name, functions);
            // Methods were named TYPE.METHOD by the parser, so their entries in the function map
            // carry the dotted name.
            for (StmtPtr& method : s.body)
                if (is_routine(*method)) method->decl_name = renamed(method->decl_name, functions);
            break;
        case StmtKind::DIM:
            // An empty text means the DIM gave no user type.
            if (!s.text.empty()) s.text = renamed(s.text, functions);
            rename_udt_array_type(s, functions);
            s.name = renamed_variable(s.name, variables);
            break;
        case StmtKind::LET:
        case StmtKind::ASSIGN:
        case StmtKind::INDEX_ASSIGN:
        case StmtKind::FOR:
        case StmtKind::FOR_EACH:
        case StmtKind::INPUT:
        case StmtKind::REACT:
            s.name = renamed_variable(s.name, variables);
            break;
        case StmtKind::DESTRUCTURE:
            for (std::string& target : s.target_names) target = renamed_variable(target, variables);
            break;
        default:
            break;
    }
    // Once the kind-specific names are done, every expression slot is visited whatever the
    // statement kind. Kinds that leave a slot empty are skipped by rename_optional.
    rename_optional(s.value, functions, variables);
    rename_optional(s.limit, functions, variables);
    rename_optional(s.step, functions, variables);
    rename_optional(s.condition, functions, variables);
    rename_all(s.args, functions, variables);
    rename_all(s.indices, functions, variables);
    rename_all(s.ctor_args, functions, variables);
    for (SwitchCase& c : s.cases) {
        rename_optional(c.match_value, functions, variables);
        for (CaseValue& v : c.values) {
            rename_optional(v.low, functions, variables);
            rename_optional(v.high, functions, variables);
        }
    }
    // Nested statement bodies go through this same function, recursively.
    for_each_nested_body(s, [&](StmtList& list) { rename_all(list, functions, variables); });
}

void rename_expr_names(Expr& e, const RenameMap& functions, const RenameMap& variables) {
    switch (e.kind) {
        case ExprKind::STRING:
            // A plain string literal is left alone even when its text equals a module name. Only a
            // function reference is renamed.
            if (e.is_function_ref) e.name = renamed(e.name, functions);
            return;
        case ExprKind::VARIABLE:
            // A function of the module written bare, as a call without "()" would be.
            if (!variables.count(e.name) && functions.count(e.name)) {
                e.written_name = e.name;
                e.name = functions.at(e.name);
            } else {
                e.name = renamed_variable(e.name, variables);
            }
            return;
        case ExprKind::CALL:
            // A callee that is not a module function may still be a dotted call on a module
            // variable, such as P.M(1). renamed_variable rewrites its head.
            if (functions.count(e.callee)) {
                e.written_name = e.callee;
                e.callee = functions.at(e.callee);
            } else {
                e.callee = renamed_variable(e.callee, variables);
            }
            rename_all(e.args, functions, variables);
            rename_optional(e.left, functions, variables);
            return;
        case ExprKind::BINARY:
        case ExprKind::INDEX:
            rename_optional(e.left, functions, variables);
            rename_optional(e.right, functions, variables);
            return;
        case ExprKind::UNARY:
            rename_optional(e.right, functions, variables);
            return;
        case ExprKind::ARRAY:
        case ExprKind::MAP:
            rename_all(e.args, functions, variables);
            return;
        case ExprKind::MEMBER:
            rename_optional(e.left, functions, variables);
            return;
        case ExprKind::LAMBDA: {
            // Captures are renamed even when a parameter shadows a module variable. They name
            // variables outside the lambda.
            for (std::string& capture : e.captures) capture = renamed_variable(capture, variables);
            bool shadows = false;
            for (const std::string& p : e.params) shadows = shadows || variables.count(p) > 0;
            if (!shadows) {
                rename_optional(e.right, functions, variables);
                return;
            }
            // The map is copied only when some parameter shadows a module variable. The body then
            // sees no entry for the parameter names, so references to them stay as written.
            RenameMap visible = variables;
            for (const std::string& p : e.params) visible.erase(p);
            rename_optional(e.right, functions, visible);
            return;
        }
        case ExprKind::PIPE:
            rename_optional(e.left, functions, variables);
            // X |> F passes the function F by its bare name.
            if (e.right && e.right->kind == ExprKind::VARIABLE && functions.count(e.right->name)) {
                e.right->written_name = e.right->name;
                e.right->name = functions.at(e.right->name);
            } else {
                rename_optional(e.right, functions, variables);
            }
            return;
        default:
            return;
    }
}

void stamp_module_file(Stmt& s, const std::string& path) {
    // Only an empty file is set. Statements that already carry a path keep it, for example those
    // spliced in from a module this one imported.
    if (s.file.empty()) s.file = path;
    for_each_nested_body(s, [&](StmtList& list) {
        for (StmtPtr& child : list) stamp_module_file(*child, path);
    });
}

}  // namespace zvb
