// Renaming of an imported module's names, and stamping of its file path, on parsed
// statements (used by IMPORT in parser_program.cpp).
//
// A module's own top-level names are rewritten so that exported ones read MOD.NAME
// and all others __MOD__NAME. Two maps drive it: the function map (functions, subs,
// types and their methods) and the variable map. A name is rewritten wherever it can
// stand: declarations and assignment targets (LET, DIM, ASSIGN, INDEX_ASSIGN, FOR,
// FOR EACH, INPUT, REACT, destructuring), the user type of a DIM (also inside its
// __MAKE_UDT_ARRAY__ call), variables, callees, function references (NAME@, and the
// handler of ON ... CALL), pipes into a function by its bare name, lambda captures,
// and the head of a dotted name (P.X, P.M(1)) whose head is a module variable.
// A lambda's own parameters shadow module variables of the same name in its body. A
// callee, or a name read bare, renamed as one of the module's functions keeps the name
// it was written with (Expr::written_name), so that the compiler still finds a
// function's own variable of that name, which a call or read reaches first.
#pragma once

#include <string>
#include <unordered_map>

#include "frontend/syntax_tree.h"

namespace zvb {

// Old name -> new name; a name that is no key stays as it is.
using RenameMap = std::unordered_map<std::string, std::string>;

// Rewrites the names in the statement and everything nested in it, in place. Fails
// (std::runtime_error) when a parameter of a SUB or FUNCTION, methods included, is
// named like a module variable: inside the body the two could not be told apart.
void rename_module_stmts(Stmt& stmt, const RenameMap& functions, const RenameMap& variables);

// Rewrites the names in the expression tree in place.
void rename_expr_names(Expr& expr, const RenameMap& functions, const RenameMap& variables);

// Sets `file` to the path on the statement and every nested statement whose `file`
// is empty.
void stamp_module_file(Stmt& stmt, const std::string& path);

// A variable name through the variable map: the whole name, or else the head of a
// dotted name (P.X with P a module variable becomes __MOD__P.X).
std::string renamed_variable(const std::string& name, const RenameMap& variables);

}  // namespace zvb
