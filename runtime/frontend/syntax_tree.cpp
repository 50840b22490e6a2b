// Allocation and builders of syntax tree nodes (see syntax_tree.h).
#include "frontend/syntax_tree.h"

#include <vector>

namespace zvb {

// Indexes the table by the enum's numeric value, so the table's order must match TypeCode's: INT64
// is 6, giving names[6] = "INT64"; NONE (0) gives "", and any value outside 0..14 gives "?".
const char* type_code_name(TypeCode code) {
    static const char* const names[] = {"",       "BOOLEAN", "BYTE",   "CHAR",    "INT16",
                                        "INT32",  "INT64",   "FLOAT16", "FLOAT32", "FLOAT64",
                                        "STRING", "OBJECT",  "TENSOR", "ARRAY",   "DYNAMIC"};
    auto n = static_cast<int32_t>(code);
    return (n >= 0 && n <= 14) ? names[n] : "?";
}

// Recognises only the shape parse_declare builds: an EXPRESSION statement whose value is a CALL of
// "__FFI_DECLARE" with a STRING first argument; anything else yields an empty string.
std::string foreign_declared_name(const Stmt& s) {
    if (s.kind != StmtKind::EXPRESSION || !s.value || s.value->kind != ExprKind::CALL ||
        s.value->callee != "__FFI_DECLARE" || s.value->args.empty())
        return std::string();
    const Expr* name = s.value->args[0].get();
    if (!name || name->kind != ExprKind::STRING) return std::string();
    std::string upper = name->name;
    // Upper-cases ASCII letters only, so a declared "MessageBox" comes back as "MESSAGEBOX", the
    // spelling calls use.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// A MEMBER right side is called with the piped value only when it holds no "?" of this pipe; a
// MEMBER that uses "?" is evaluated as an expression instead.
bool pipe_calls_right_side(const Expr& right) {
    return right.kind == ExprKind::VARIABLE || right.kind == ExprKind::STRING || right.kind == ExprKind::LAMBDA ||
           (right.kind == ExprKind::MEMBER && !uses_pipe_value(right));
}

// A work list, as trees may be as high as the parser's limit.
bool uses_pipe_value(const Expr& right) {
    // An explicit stack instead of recursion, so a tree as deep as the parser allows cannot
    // overflow the call stack.
    std::vector<const Expr*> work{&right};
    while (!work.empty()) {
        const Expr* e = work.back();
        work.pop_back();
        if (e->kind == ExprKind::PIPE_PLACEHOLDER) return true;
        // A lambda's body is a function of its own, so a "?" inside it never refers to this pipe.
        if (e->kind == ExprKind::LAMBDA) continue;
        if (e->left) work.push_back(e->left.get());
        // A nested PIPE's right side owns its "?"s, so only that pipe's left side is searched
        // further.
        if (e->right && e->kind != ExprKind::PIPE) work.push_back(e->right.get());
        for (const ExprPtr& a : e->args)
            if (a) work.push_back(a.get());
    }
    return false;
}

ExprPtr new_expr() { return std::make_unique<Expr>(); }

// The defaults come from Stmt's member initialisers, which leave newline, is_while and
// exit_function true.
StmtPtr new_stmt() { return std::make_unique<Stmt>(); }

// Moving into the slot destroys whatever subtree it held before.
void expr_ptr_assign(ExprPtr& slot, ExprPtr value) { slot = std::move(value); }

ExprPtr make_expr(ExprKind kind, int32_t line) {
    ExprPtr e = new_expr();
    e->kind = kind;
    e->line = line;
    return e;
}

StmtPtr make_stmt(StmtKind kind, int32_t line) {
    StmtPtr s = new_stmt();
    s->kind = kind;
    s->line = line;
    return s;
}

ExprPtr make_expr_number(int64_t value, int32_t line) {
    ExprPtr e = make_expr(ExprKind::INT, line);
    e->int_value = value;
    return e;
}

ExprPtr make_expr_string(std::string text, int32_t line) {
    ExprPtr e = make_expr(ExprKind::STRING, line);
    e->name = std::move(text);
    return e;
}

ExprPtr make_expr_variable(std::string name, int32_t line) {
    ExprPtr e = make_expr(ExprKind::VARIABLE, line);
    e->name = std::move(name);
    return e;
}

ExprPtr make_expr_unary(TokenKind op, ExprPtr operand, int32_t line) {
    ExprPtr e = make_expr(ExprKind::UNARY, line);
    e->op = op;
    e->right = std::move(operand);
    return e;
}

ExprPtr make_expr_call(std::string callee, ExprList args, int32_t line) {
    ExprPtr e = make_expr(ExprKind::CALL, line);
    e->callee = std::move(callee);
    e->args = std::move(args);
    return e;
}

ExprPtr make_expr_index(ExprPtr base, ExprPtr index, int32_t line) {
    ExprPtr e = make_expr(ExprKind::INDEX, line);
    e->left = std::move(base);
    e->right = std::move(index);
    return e;
}

ExprPtr make_expr_array(ExprList elements, int32_t line) {
    ExprPtr e = make_expr(ExprKind::ARRAY, line);
    e->args = std::move(elements);
    return e;
}

ExprPtr make_expr_member(ExprPtr object, std::string name, int32_t line) {
    ExprPtr e = make_expr(ExprKind::MEMBER, line);
    e->left = std::move(object);
    e->name = std::move(name);
    return e;
}

// The object lives in the MEMBER under left, not in args, so args holds only the explicit
// arguments.
ExprPtr make_expr_method_call(ExprPtr object, std::string method, ExprList args, int32_t line) {
    ExprPtr call = make_expr_call("__METHOD__", std::move(args), line);
    call->left = make_expr_member(std::move(object), std::move(method), line);
    return call;
}

StmtPtr make_stmt_expr(ExprPtr value, int32_t line) {
    StmtPtr s = make_stmt(StmtKind::EXPRESSION, line);
    s->value = std::move(value);
    return s;
}

StmtPtr make_stmt_assign(std::string name, ExprPtr value, int32_t line) {
    StmtPtr s = make_stmt(StmtKind::ASSIGN, line);
    s->name = std::move(name);
    s->value = std::move(value);
    return s;
}

// Leaving args and text empty is what marks this as the name form of INDEX_ASSIGN rather than the
// member or container form.
StmtPtr make_stmt_index_assign(std::string name, ExprList indices, ExprPtr value, int32_t line) {
    StmtPtr s = make_stmt(StmtKind::INDEX_ASSIGN, line);
    s->name = std::move(name);
    s->indices = std::move(indices);
    s->value = std::move(value);
    return s;
}

// is_const stays false; a CONST statement must set it after this call.
StmtPtr make_stmt_let(std::string name, TypeCode type_code, ExprPtr value, int32_t line) {
    StmtPtr s = make_stmt(StmtKind::LET, line);
    s->name = std::move(name);
    s->type_code = type_code;
    s->value = std::move(value);
    return s;
}

}  // namespace zvb
