// The syntax tree: the hand-over from the parser to the compiler.
//
// Two flat records, Expr and Stmt, each holding the union of the fields that any of
// its kinds uses; `kind` says which fields carry meaning (listed per kind below).
// Fields a kind does not use keep their initial values. Every child node is held by a
// unique owning pointer and every child list is a vector of them: destroying a node
// destroys its whole subtree, and nodes are never shared. Absent optional children
// are null, absent texts empty, absent lists empty.
//
// Lines: every node records the line of the token that opened it (for an operator
// node, the operator token), where a token's line is the line just past its last
// character (see token.h).
//
// Names arrive upper-cased from the lexer. Names of an imported module's own
// top-level declarations are already rewritten (MOD.NAME when exported, __MOD__NAME
// otherwise), so the compiler sees one program with ordinary, possibly dotted, names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/token.h"

namespace zvb {

// The declared type of a name ("AS ..."): 0 none, then the type keywords in order.
// A user type (TYPE) is declared as OBJECT together with its name; DATE as STRING.
enum class TypeCode : int32_t {
    NONE = 0,
    BOOLEAN = 1,
    BYTE = 2,
    CHAR = 3,
    INT16 = 4,
    INT32 = 5,
    INT64 = 6,
    FLOAT16 = 7,
    FLOAT32 = 8,
    FLOAT64 = 9,
    STRING = 10,
    OBJECT = 11,
    TENSOR = 12,
    ARRAY = 13,
    DYNAMIC = 14,
};

// The type's keyword ("INT64"), or "" for NONE.
const char* type_code_name(TypeCode code);

enum class ExprKind : int32_t {
    INT = 0,               // int_value
    DOUBLE = 1,            // float_value
    STRING = 2,            // name = the literal text. is_function_ref: written NAME@, a
                           // reference to the function NAME passed around as its name
                           // (also set on the handler name of ON ... CALL); the
                           // compiler treats it as a plain string constant.
    BOOL = 3,              // bool_value
    VARIABLE = 4,          // name, possibly dotted (A.B.C, as one name); also "THIS"
    BINARY = 5,            // op, left, right. op is one of EQUAL, NOT_EQUAL, LESS,
                           // GREATER, LESS_EQUAL, GREATER_EQUAL, IN, OR, ORELSE, AND,
                           // ANDALSO, BOR, XOR, BXOR, BAND, SHL, SHR, MOD,
                           // PLUS, MINUS, STAR, SLASH, BACKSLASH, CARET.
    UNARY = 6,             // op (NOT, BNOT or MINUS), the operand in right (left null)
    CALL = 7,              // callee (possibly dotted) and args in order. Fixed callees
                           // made by the parser: "AWAIT" (one argument), "SHL", "SHR",
                           // "ZEROS", "__MAKE_UDT_ARRAY__", "__EVENT_ON",
                           // "__EVENT_RAISE", "__FFI_DECLARE", "HELP", the graphics
                           // keywords, "THIS.<member>", and "__METHOD__": a method call,
                           // with left a MEMBER node (object in its left, method name in
                           // its name) and args the arguments without the object.
    INDEX = 8,             // left the indexed value, right the index; a[i, j] is
                           // INDEX(INDEX(a, i), j), the same tree as a[i][j]; a{k} too
    ARRAY = 9,             // args, the elements in order
    MAP = 10,              // keys (string literals) and args (values), parallel lists in
                           // source order; a key written twice stands twice
    MEMBER = 11,           // left the object, name the member as written (upper-cased
                           // when it was an identifier)
    LAMBDA = 12,           // params, captures (the names after USE), right the body
    PIPE = 13,             // left |> right
    PIPE_PLACEHOLDER = 14, // "?": the value piped in by the enclosing PIPE; no fields
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;
using ExprList = std::vector<ExprPtr>;

struct Expr {
    ExprKind kind = ExprKind::INT;
    int32_t line = 0;
    int64_t int_value = 0;
    double float_value = 0.0;
    std::string name;
    bool bool_value = false;
    bool is_function_ref = false;
    TokenKind op = TokenKind::PLUS;  // a new node says PLUS: only kind marks a BINARY
    ExprPtr left;
    ExprPtr right;
    std::string callee;
    // CALL and VARIABLE: the name as the source wrote it where a module's renaming made
    // it the name of one of the module's functions, else empty. Inside a function, a
    // variable of the function's own under that name is called (or read) before the
    // module's function.
    std::string written_name;
    ExprList args;
    std::vector<std::string> keys;
    std::vector<std::string> params;
    std::vector<std::string> captures;
};

enum class StmtKind : int32_t {
    LET = 0,           // LET and CONST: name, type_code (NONE without AS), value,
                       // is_const (CONST; a constant has no AS)
    DIM = 1,           // one declarator: name, type_code, element_type, text (the user
                       // type name, possibly dotted, or "DATE"; else empty), value (the
                       // initial value or null), ctor_args (AS T(args) of a single
                       // object), is_static (STATIC DIM). Bounds and arrays of user types
                       // arrive as value = ZEROS([bounds]) or
                       // __MAKE_UDT_ARRAY__([bounds], "T", ctor arrays...).
    PRINT = 2,         // args the items; separators one per item (0 first, 1 after ",",
                       // 2 after ";"); newline false when a separator ends the statement.
                       // The command forms CD and PWD print their call this way.
    INPUT = 3,         // name the variable (possibly dotted); value the prompt or null;
                       // newline true when a "," followed the prompt (then "? " is shown)
    GOTO = 4,          // text the label
    LABEL = 5,         // text the label; value the call of that name without arguments,
                       // which the statement is when the name is a SUB or FUNCTION
    IF = 6,            // cases: one SwitchCase per branch in source order, condition in
                       // match_value, statements in body; an ELSE branch is last and has
                       // a null match_value
    SUB = 7,           // decl_name, params, body
    FUNCTION = 8,      // decl_name, params, return_type (NONE without AS), body, is_async
    DO_LOOP = 9,       // body; condition (null: endless); pre_test (condition after DO);
                       // is_while (WHILE, or no condition) vs UNTIL
    FOR = 10,          // name the loop variable, value the start, limit, step (or null),
                       // body
    RETURN = 11,       // value or null
    EXPRESSION = 12,   // value, evaluated for its effect and dropped (every call
                       // statement, CALL, ON, RAISEEVENT, HELP, DECLARE, MODULE, the
                       // graphics keywords)
    ASSIGN = 13,       // name (possibly dotted) = value
    INDEX_ASSIGN = 14, // value plus one of three forms, told apart by args and text:
                       //   name form: name (possibly dotted), indices (one or more, in
                       //     source order), args empty, text empty: A[i, j] = v;
                       //   member form: args = {object}, text = member name: A[1].B = v;
                       //   container form: args = {container, index}, text "__INDEX__":
                       //     A[1].B[2] = v.
    DESTRUCTURE = 15,  // [a, b] = v: target_names and value when all targets are plain
                       // names; otherwise body, a group of LET and INDEX_ASSIGN
                       // statements through hidden "__destr_<n>" temporaries
    ENUM = 16,         // decl_name, enum_members (each a global decl_name.member)
    SWITCH = 17,       // value the subject; cases (values and body; a case with neither
                       // values nor match_value is DEFAULT)
    TRY = 18,          // body, catch_body, finally_body
    THROW = 19,        // value or null
    TYPE = 20,         // decl_name, fields, body (the methods: SUB and FUNCTION
                       // statements named TYPE.METHOD with a first parameter THIS)
    FOR_EACH = 21,     // name the loop variable, value the iterated expression, body
    SLEEP = 22,        // value
    STOP = 23,         // no fields
    END = 24,          // no fields
    CLS = 25,          // args (none or more)
    LOCATE = 26,       // args (two)
    COLOR = 27,        // args (two)
    CURSOR = 28,       // value
    OPTION = 29,       // value (an option word arrives as a VARIABLE)
    EXIT = 30,         // exit_function: true for EXITFUNC, false for EXITDO and EXITFOR
                       // (both leave the innermost loop)
    CONTINUE = 31,     // no fields; continues the innermost loop
    REACT = 32,        // name the target (possibly dotted), value the expression, text
                       // its source text (the tokens' texts joined by single blanks)
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using StmtList = std::vector<StmtPtr>;

// One value of a CASE: low alone, or the range low TO high.
struct CaseValue {
    ExprPtr low;
    ExprPtr high;  // null unless the case gives a range
};

// One branch of an IF (condition in match_value, null for ELSE) or one CASE/DEFAULT
// of a SWITCH (values; match_value is never set by the parser).
struct SwitchCase {
    ExprPtr match_value;
    std::vector<CaseValue> values;
    StmtList body;
};

struct Param {
    std::string name;
    TypeCode type_code = TypeCode::NONE;
};

struct EnumMember {
    std::string name;
    int64_t value = 0;
};

struct Field {
    std::string name;
    TypeCode type_code = TypeCode::NONE;
};

struct Stmt {
    StmtKind kind = StmtKind::LET;
    int32_t line = 0;
    // The path of the source file the statement came from: a module's path for its
    // statements, the parser's file name for the main program; empty when unknown.
    std::string file;
    std::string name;
    TypeCode type_code = TypeCode::NONE;
    bool is_const = false;
    bool is_static = false;
    TypeCode element_type = TypeCode::NONE;  // DIM of an array: the element type
    ExprPtr value;
    ExprList args;
    std::vector<int32_t> separators;
    bool newline = true;
    std::string text;
    std::vector<SwitchCase> cases;
    std::string decl_name;
    std::vector<Param> params;
    TypeCode return_type = TypeCode::NONE;
    StmtList body;
    ExprPtr condition;
    bool pre_test = false;
    bool is_while = true;
    bool exit_function = true;
    bool is_async = false;
    ExprPtr limit;
    ExprPtr step;
    ExprList indices;
    std::vector<std::string> target_names;
    std::vector<EnumMember> enum_members;
    std::vector<Field> fields;
    ExprList ctor_args;
    StmtList catch_body;
    StmtList finally_body;
    // Set by EXPORT on a LET/CONST, DIM, assignment (plain or destructuring), SUB,
    // FUNCTION or TYPE. A flag of its own, so that an exported DIM keeps its user type
    // name in `text`. Only module import reads it.
    bool is_exported = false;
};

// Calls f on every statement list nested directly in the statement (a Stmt or a
// const Stmt): the body, the CATCH and FINALLY bodies, and each branch's or case's.
template <typename S, typename F>
void for_each_nested_body(S& s, F&& f) {
    f(s.body);
    f(s.catch_body);
    f(s.finally_body);
    for (auto& c : s.cases) f(c.body);
}

// Whether the statement is a body of its own (SUB, FUNCTION, TYPE and its methods),
// whose names are not those of the code around it.
inline bool is_own_body(const Stmt& s) {
    return s.kind == StmtKind::SUB || s.kind == StmtKind::FUNCTION || s.kind == StmtKind::TYPE;
}

// Calls f on each statement of the list and, depth first, on every statement of the
// blocks nested in them (IF and its one-line form, SWITCH, DO, FOR, FOR EACH, TRY with
// its CATCH and FINALLY): all the code of one body. A SUB, FUNCTION or TYPE met on the
// way is passed to f but not entered. No deeper than the parser's nesting limit.
template <typename F>
void for_each_body_statement(const StmtList& list, F&& f) {
    for (const StmtPtr& s : list) {
        f(*s);
        if (!is_own_body(*s) && s->kind != StmtKind::DESTRUCTURE)
            for_each_nested_body(*s, [&f](const StmtList& nested) { for_each_body_statement(nested, f); });
    }
}

// Whether a name is a hidden temporary of a destructuring group (the parser's
// "__destr_N"): never a variable of the program.
inline bool is_destructuring_temp(const std::string& name) { return name.rfind("__destr_", 0) == 0; }

// Calls f(name, indexed) with each name the statement itself writes as a variable: the
// target of LET, CONST, DIM, INPUT, REACT and an assignment, the variable of FOR and
// FOR EACH, every target of a destructuring (its hidden temporaries left out), and,
// with `indexed` true, the base variable of an indexed assignment, which changes the
// variable's value but never creates it. Nested statements are not looked at.
template <typename F>
void for_each_written_name(const Stmt& s, F&& f) {
    switch (s.kind) {
        case StmtKind::LET:
        case StmtKind::DIM:
        case StmtKind::INPUT:
        case StmtKind::REACT:
        case StmtKind::ASSIGN:
        case StmtKind::FOR:
        case StmtKind::FOR_EACH: f(s.name, false); break;
        case StmtKind::INDEX_ASSIGN:
            if (!s.name.empty()) f(s.name, true);
            break;
        case StmtKind::DESTRUCTURE:
            for (const std::string& target : s.target_names) f(target, false);
            // The group form: its parts name the targets, through hidden temporaries.
            for (const StmtPtr& part : s.body)
                if (!part->name.empty() && !is_destructuring_temp(part->name))
                    f(part->name, part->kind == StmtKind::INDEX_ASSIGN);
            break;
        default: break;
    }
}

// The name a DECLARE ... LIB statement (or a call of __FFI_DECLARE written out) makes
// a builtin of when it runs, in capitals as calls name it; empty for any other
// statement.
std::string foreign_declared_name(const Stmt& s);

// Whether the right side of a PIPE is called with the piped value: a name (of a
// function, or of a variable holding a function value), a string or NAME@, a LAMBDA,
// a method of an object (THIS.M, A[1].M) without "?". Any other right side is an
// expression in which "?" stands for that value.
bool pipe_calls_right_side(const Expr& right);
// Whether a "?" in the expression stands for the value of the pipe whose right side it
// is: a pipe nested in it takes the "?"s of its own right side, and a lambda's body is
// a function of its own, where the pipe's value is not seen.
bool uses_pipe_value(const Expr& right);

// Allocation.
ExprPtr new_expr();
StmtPtr new_stmt();  // newline, is_while and exit_function set; all else initial
void expr_ptr_assign(ExprPtr& slot, ExprPtr value);
// A new node of the kind with the line; every other field initial.
ExprPtr make_expr(ExprKind kind, int32_t line);
StmtPtr make_stmt(StmtKind kind, int32_t line);

// Builders: a new node with the given fields; owned arguments are moved in.
ExprPtr make_expr_number(int64_t value, int32_t line);                    // INT
ExprPtr make_expr_string(std::string text, int32_t line);                 // STRING
ExprPtr make_expr_variable(std::string name, int32_t line);               // VARIABLE
ExprPtr make_expr_unary(TokenKind op, ExprPtr operand, int32_t line);     // UNARY
ExprPtr make_expr_call(std::string callee, ExprList args, int32_t line);  // CALL
ExprPtr make_expr_index(ExprPtr base, ExprPtr index, int32_t line);       // INDEX
ExprPtr make_expr_array(ExprList elements, int32_t line);                 // ARRAY
ExprPtr make_expr_member(ExprPtr object, std::string name, int32_t line);  // MEMBER
// CALL of "__METHOD__" with left = MEMBER(object, method).
ExprPtr make_expr_method_call(ExprPtr object, std::string method, ExprList args, int32_t line);
StmtPtr make_stmt_expr(ExprPtr value, int32_t line);                      // EXPRESSION
StmtPtr make_stmt_assign(std::string name, ExprPtr value, int32_t line);  // ASSIGN
StmtPtr make_stmt_index_assign(std::string name, ExprList indices, ExprPtr value,
                               int32_t line);  // INDEX_ASSIGN, name form
StmtPtr make_stmt_let(std::string name, TypeCode type_code, ExprPtr value, int32_t line);  // LET

}  // namespace zvb
