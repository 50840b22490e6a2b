// A compact S-expression form of the syntax tree, for tests and for looking at what
// the parser made of a text. Lines and file paths are not shown.
//
// Expressions: literals as written (1, 1.5, "text" with inner quotes doubled, TRUE),
// names bare (P.X), a function reference as NAME@, ? for the pipe placeholder,
// (op left right) for binary and (op operand) for unary operators with the operator's
// spelling (+, <>, MOD, NOT), (call F args...), (method object M args...),
// (index base index), [elements...], (map "key" value ...), (member object M),
// (lambda (params...) [(use captures...)] body), (|> value target).
//
// Statements: one form per kind, led by the kind in lower case, e.g. (let X 1),
// (dim A AS ARRAY OF INT64 udt POINT = value ctor (args...) static), (assign X 1),
// (expr value), (if (cond body...) (else body...)), (for I 1 10 step 2 body...),
// (function F (A B:INT64) AS STRING async body...); an exported statement is wrapped
// in (export ...). See the printer for the complete list.
#pragma once

#include <string>

#include "frontend/syntax_tree.h"

namespace zvb {

std::string expr_to_sexpr(const Expr& expr);
// The expression as source text, for messages that show what to write: A[1] + F(2, "x").
// Names come upper-cased, numbers as the printer writes them (1.5, 2.0), and "..."
// stands for a map or a lambda.
std::string expr_to_source(const Expr& expr);
std::string stmt_to_sexpr(const Stmt& stmt);
// The statements' forms separated by single blanks.
std::string program_to_sexpr(const StmtList& program);

}  // namespace zvb
