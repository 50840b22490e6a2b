// The S-expression printer of the syntax tree (see syntax_tree_printer.h).
#include "frontend/syntax_tree_printer.h"

#include <charconv>

namespace zvb {

namespace {

class Printer {
public:
    std::string out;

    // Writes one expression in prefix form by recursing into its children. A null child prints as
    // null, so a missing operand still shows up in the output.
    void expr(const Expr* e) {
        if (!e) {
            out += "null";
            return;
        }
        switch (e->kind) {
            case ExprKind::INT: out += std::to_string(e->int_value); return;
            // Doubles go through number(), so a whole value such as 2.0 keeps its point and is
            // told apart from the INT 2.
            case ExprKind::DOUBLE: number(e->float_value); return;
            case ExprKind::STRING:
                // A function reference is written bare with a trailing @ (F@), while any other
                // STRING node is quoted.
                if (e->is_function_ref) {
                    out += e->name + "@";
                } else {
                    quoted(e->name);
                }
                return;
            case ExprKind::BOOL: out += e->bool_value ? "TRUE" : "FALSE"; return;
            case ExprKind::VARIABLE: out += e->name; return;
            case ExprKind::BINARY: form(op_text(e->op), {e->left.get(), e->right.get()}); return;
            case ExprKind::UNARY: form(op_text(e->op), {e->right.get()}); return;
            case ExprKind::CALL:
                // A CALL whose callee is "__METHOD__" and that has a left node is a method call.
                // The object is read from left->left and the method name from left->name.
                if (e->callee == "__METHOD__" && e->left) {
                    out += "(method ";
                    expr(e->left->left.get());
                    out += " " + e->left->name;
                } else {
                    out += "(call " + e->callee;
                }
                for (const ExprPtr& a : e->args) {
                    out += ' ';
                    expr(a.get());
                }
                out += ')';
                return;
            case ExprKind::INDEX: form("index", {e->left.get(), e->right.get()}); return;
            case ExprKind::ARRAY:
                out += '[';
                list(e->args);
                out += ']';
                return;
            case ExprKind::MAP:
                out += "(map";
                // The keys are matched to args by position. When keys is shorter than args, the
                // unmatched values get an empty quoted key.
                for (size_t i = 0; i < e->args.size(); ++i) {
                    out += ' ';
                    quoted(i < e->keys.size() ? e->keys[i] : "");
                    out += ' ';
                    expr(e->args[i].get());
                }
                out += ')';
                return;
            case ExprKind::MEMBER:
                out += "(member ";
                expr(e->left.get());
                out += " " + e->name + ")";
                return;
            case ExprKind::LAMBDA:
                // The parameters are joined by blanks. The (use ...) part appears only when there
                // are captures, e.g. (lambda (X) (use N) (+ X N)).
                out += "(lambda (" + join(e->params) + ") ";
                if (!e->captures.empty()) out += "(use " + join(e->captures) + ") ";
                expr(e->right.get());
                out += ')';
                return;
            case ExprKind::PIPE: form("|>", {e->left.get(), e->right.get()}); return;
            case ExprKind::PIPE_PLACEHOLDER: out += '?'; return;
        }
        // This is reached only for a kind that none of the cases above handles, since every case
        // returns.
        out += "?kind";
    }

    void stmt(const Stmt& s) {
        // Exported statements are wrapped, so (let X 1) becomes (export (let X 1)).
        if (s.is_exported) out += "(export ";
        stmt_body(s);
        if (s.is_exported) out += ')';
    }

    // The expression as a program would write it; an operand that is itself an
    // operation is put in parentheses, and "..." stands for what has no short form
    // (maps, lambdas).
    void source(const Expr* e) {
        // A null expression writes nothing here, unlike expr(), which writes null.
        if (!e) return;
        auto operand = [this](const Expr* x) {
            // Only binary and unary operands get parentheses, so A - (B + C) keeps its grouping
            // while A[1] or F(2) are left bare.
            const bool wrap = x && (x->kind == ExprKind::BINARY || x->kind == ExprKind::UNARY);
            if (wrap) out += '(';
            source(x);
            if (wrap) out += ')';
        };
        auto arguments = [this](const ExprList& args) {
            for (size_t i = 0; i < args.size(); ++i) {
                if (i) out += ", ";
                source(args[i].get());
            }
        };
        switch (e->kind) {
            case ExprKind::INT:
            case ExprKind::DOUBLE:
            case ExprKind::STRING:
            case ExprKind::BOOL:
            // Literals and names look the same in both forms, so expr() writes them.
            case ExprKind::VARIABLE: expr(e); return;
            case ExprKind::BINARY:
                operand(e->left.get());
                out += " " + op_text(e->op) + " ";
                operand(e->right.get());
                return;
            case ExprKind::UNARY:
                // Minus is written directly against its operand (-X, -(A + B)). Other unary
                // operators are followed by a blank, as in NOT X.
                out += e->op == TokenKind::MINUS ? "-" : op_text(e->op) + " ";
                operand(e->right.get());
                return;
            case ExprKind::CALL:
                // For a method call the left node is printed as source, so a MEMBER there comes
                // out as OBJ.M before the argument list.
                if (e->callee == "__METHOD__" && e->left) {
                    source(e->left.get());
                } else {
                    out += e->callee;
                }
                out += '(';
                arguments(e->args);
                out += ')';
                return;
            case ExprKind::INDEX:
                operand(e->left.get());
                out += '[';
                source(e->right.get());
                out += ']';
                return;
            case ExprKind::ARRAY:
                out += '[';
                arguments(e->args);
                out += ']';
                return;
            case ExprKind::MEMBER:
                operand(e->left.get());
                out += "." + e->name;
                return;
            case ExprKind::PIPE:
                source(e->left.get());
                out += " |> ";
                source(e->right.get());
                return;
            case ExprKind::PIPE_PLACEHOLDER: out += '?'; return;
            // Any kind not listed above, such as MAP and LAMBDA, has no short source form and
            // becomes "...".
            default: out += "..."; return;
        }
    }

private:
    // Writes the statement's own form without the export wrapper. Each case opens a parenthesis
    // with the lower-case kind and closes it before returning.
    void stmt_body(const Stmt& s) {
        switch (s.kind) {
            case StmtKind::LET:
                // When there is no type or value, type() and value() add nothing, so a bare
                // declaration prints as (let X).
                out += s.is_const ? "(const " : "(let ";
                out += s.name;
                type(" AS ", s.type_code);
                value(s.value.get());
                out += ')';
                return;
            case StmtKind::DIM:
                out += "(dim " + s.name;
                type(" AS ", s.type_code);
                type(" OF ", s.element_type);
                // A non-empty text names a user-defined type and is printed after the word udt.
                if (!s.text.empty()) out += " udt " + s.text;
                if (s.value) {
                    out += " = ";
                    expr(s.value.get());
                }
                if (!s.ctor_args.empty()) {
                    out += " ctor (";
                    list(s.ctor_args);
                    out += ')';
                }
                if (s.is_static) out += " static";
                out += ')';
                return;
            case StmtKind::PRINT:
                out += "(print";
                for (size_t i = 0; i < s.args.size(); ++i) {
                    // A missing separator counts as 0. With args [A, B] and separators [0, 1] the
                    // output is (print A , B): 1 writes a comma, 2 a semicolon, anything else a
                    // single blank.
                    int32_t sep = i < s.separators.size() ? s.separators[i] : 0;
                    out += sep == 1 ? " , " : sep == 2 ? " ; " : " ";
                    expr(s.args[i].get());
                }
                if (!s.newline) out += " nonl";
                out += ')';
                return;
            case StmtKind::INPUT:
                out += "(input ";
                if (s.value) {
                    expr(s.value.get());
                    // The prompt is followed by a comma or a semicolon depending on newline, and
                    // then by the variable name.
                    out += s.newline ? " , " : " ; ";
                }
                out += s.name + ")";
                return;
            case StmtKind::GOTO: out += "(goto " + s.text + ")"; return;
            case StmtKind::LABEL: out += "(label " + s.text + ")"; return;
            case StmtKind::IF:
                out += "(if";
                // Each case with a match_value is printed as its condition followed by its body. A
                // case without one is printed as the else branch.
                for (const SwitchCase& c : s.cases) {
                    out += " (";
                    if (c.match_value)
                        expr(c.match_value.get());
                    else
                        out += "else";
                    stmts(c.body);
                    out += ')';
                }
                out += ')';
                return;
            case StmtKind::SUB:
            case StmtKind::FUNCTION:
                out += s.kind == StmtKind::SUB ? "(sub " : "(function ";
                out += s.decl_name + " (";
                // Parameters are separated by blanks, and a typed one carries its type after a
                // colon, as in (A B:INT64).
                for (size_t i = 0; i < s.params.size(); ++i) {
                    if (i) out += ' ';
                    out += s.params[i].name;
                    type(":", s.params[i].type_code);
                }
                out += ')';
                type(" AS ", s.return_type);
                if (s.is_async) out += " async";
                stmts(s.body);
                out += ')';
                return;
            case StmtKind::DO_LOOP:
                out += "(do";
                // The test position and its while or until word appear only when there is a
                // condition, so an endless loop prints as (do body...).
                if (s.condition) {
                    out += s.pre_test ? " pre" : " post";
                    out += s.is_while ? " while " : " until ";
                    expr(s.condition.get());
                }
                stmts(s.body);
                out += ')';
                return;
            case StmtKind::FOR:
                out += "(for " + s.name + " ";
                expr(s.value.get());
                out += ' ';
                expr(s.limit.get());
                if (s.step) {
                    out += " step ";
                    expr(s.step.get());
                }
                stmts(s.body);
                out += ')';
                return;
            case StmtKind::FOR_EACH:
                out += "(for-each " + s.name + " ";
                expr(s.value.get());
                stmts(s.body);
                out += ')';
                return;
            case StmtKind::RETURN: simple("return", s); return;
            case StmtKind::THROW: simple("throw", s); return;
            case StmtKind::SLEEP: simple("sleep", s); return;
            case StmtKind::CURSOR: simple("cursor", s); return;
            case StmtKind::OPTION: simple("option", s); return;
            case StmtKind::EXPRESSION: simple("expr", s); return;
            case StmtKind::STOP: out += "(stop)"; return;
            case StmtKind::END: out += "(end)"; return;
            case StmtKind::CONTINUE: out += "(continue)"; return;
            // The exit_function flag selects which of the two exit forms is printed.
            case StmtKind::EXIT: out += s.exit_function ? "(exit-func)" : "(exit)"; return;
            case StmtKind::CLS: with_args("cls", s); return;
            case StmtKind::LOCATE: with_args("locate", s); return;
            case StmtKind::COLOR: with_args("color", s); return;
            case StmtKind::ASSIGN:
                out += "(assign " + s.name;
                value(s.value.get());
                out += ')';
                return;
            case StmtKind::REACT:
                out += "(react " + s.name + " ";
                quoted(s.text);
                value(s.value.get());
                out += ')';
                return;
            case StmtKind::INDEX_ASSIGN:
                // There are three shapes. With no args the target is a name plus an index list, as
                // in (set A (1 2) v). With text "__INDEX__" the args are written in turn, as in
                // (set-index ...). Otherwise args[0] is the object and text the member, as in
                // (set-member OBJ F v).
                if (s.args.empty()) {
                    out += "(set " + s.name + " (";
                    list(s.indices);
                    out += ')';
                } else if (s.text == "__INDEX__") {
                    out += "(set-index";
                    for (const ExprPtr& a : s.args) {
                        out += ' ';
                        expr(a.get());
                    }
                } else {
                    out += "(set-member ";
                    expr(s.args[0].get());
                    out += " " + s.text;
                }
                value(s.value.get());
                out += ')';
                return;
            case StmtKind::DESTRUCTURE:
                // An empty body means one list of target names receives the value. A non-empty
                // body is a group of nested statements printed in turn.
                if (s.body.empty()) {
                    out += "(destructure (" + join(s.target_names) + ")";
                    value(s.value.get());
                } else {
                    out += "(destructure-group";
                    stmts(s.body);
                }
                out += ')';
                return;
            case StmtKind::ENUM:
                out += "(enum " + s.decl_name;
                for (const EnumMember& m : s.enum_members) out += " (" + m.name + " " + std::to_string(m.value) + ")";
                out += ')';
                return;
            case StmtKind::SWITCH:
                out += "(switch ";
                expr(s.value.get());
                for (const SwitchCase& c : s.cases) {
                    // A case with neither values nor a match_value is the default. The other cases
                    // list their values, and a value with a high end prints as (low TO high).
                    if (c.values.empty() && !c.match_value) {
                        out += " (default";
                    } else {
                        out += " (case (";
                        for (size_t i = 0; i < c.values.size(); ++i) {
                            if (i) out += ' ';
                            if (c.values[i].high) {
                                out += '(';
                                expr(c.values[i].low.get());
                                out += " TO ";
                                expr(c.values[i].high.get());
                                out += ')';
                            } else {
                                expr(c.values[i].low.get());
                            }
                        }
                        out += ')';
                    }
                    stmts(c.body);
                    out += ')';
                }
                out += ')';
                return;
            case StmtKind::TRY:
                out += "(try (";
                // The try body is wrapped in its own parentheses with no leading blank, as in (try
                // ((expr 1) (expr 2)) (catch ...)). Catch and finally are left out when empty.
                list_of_stmts(s.body);
                out += ')';
                if (!s.catch_body.empty()) {
                    out += " (catch";
                    stmts(s.catch_body);
                    out += ')';
                }
                if (!s.finally_body.empty()) {
                    out += " (finally";
                    stmts(s.finally_body);
                    out += ')';
                }
                out += ')';
                return;
            case StmtKind::TYPE:
                out += "(type " + s.decl_name + " (fields";
                // Fields print as NAME or NAME:TYPE inside (fields ...), and the type's body
                // statements follow after it.
                for (const Field& f : s.fields) {
                    out += " " + f.name;
                    type(":", f.type_code);
                }
                out += ')';
                stmts(s.body);
                out += ')';
                return;
        }
        // This is reached only for a statement kind that no case above handles.
        out += "(?kind)";
    }

    void number(double d) {
        char buf[64];
        // With no format given, to_chars writes the shortest text that reads back as the same
        // double. A buffer of 64 chars holds any such text.
        auto r = std::to_chars(buf, buf + sizeof buf, d);
        std::string text(buf, r.ptr);
        // A result with no point, exponent, nan or inf letters gets ".0" added, so 2 becomes 2.0.
        // Results like 1.5, 1e+20 or inf are kept as they are.
        if (text.find_first_of(".enai") == std::string::npos) text += ".0";
        out += text;
    }

    void quoted(const std::string& text) {
        out += '"';
        for (char c : text) {
            // A quote inside the text is doubled, so a"b prints as "a""b".
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }

    static std::string op_text(TokenKind op) {
        const char* spelling = token_kind_spelling(op);
        // Uses the token's fixed spelling (+, <>, MOD). When the spelling is empty, it falls back
        // to the enum name.
        return *spelling ? spelling : token_kind_name(op);
    }

    static std::string join(const std::vector<std::string>& names) {
        std::string s;
        // Joins with single blanks: ["A", "B"] gives "A B", and an empty list gives "".
        for (size_t i = 0; i < names.size(); ++i) s += (i ? " " : "") + names[i];
        return s;
    }

    // Writes a head and its operands as one parenthesised form, e.g. form("+", {1, 2}) gives (+ 1
    // 2).
    void form(const std::string& head, std::initializer_list<const Expr*> operands) {
        out += "(" + head;
        for (const Expr* e : operands) {
            out += ' ';
            expr(e);
        }
        out += ')';
    }

    // Puts blanks only between items, since the callers supply the surrounding brackets.
    void list(const ExprList& items) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (i) out += ' ';
            expr(items[i].get());
        }
    }

    void list_of_stmts(const StmtList& body) {
        for (size_t i = 0; i < body.size(); ++i) {
            if (i) out += ' ';
            stmt(*body[i]);
        }
    }

    // The statements of a body, each after a blank.
    void stmts(const StmtList& body) {
        for (const StmtPtr& s : body) {
            out += ' ';
            stmt(*s);
        }
    }

    void type(const char* prefix, TypeCode code) {
        // Writes nothing for NONE. Otherwise it writes the prefix and the code's name, as in " AS
        // INT64".
        if (code != TypeCode::NONE) out += prefix + std::string(type_code_name(code));
    }

    void value(const Expr* e) {
        // An absent value adds neither a blank nor a form.
        if (!e) return;
        out += ' ';
        expr(e);
    }

    void simple(const char* head, const Stmt& s) {
        out += "(" + std::string(head);
        value(s.value.get());
        out += ')';
    }

    // Every argument is written after a blank, so a statement with no args prints as (cls).
    void with_args(const char* head, const Stmt& s) {
        out += "(" + std::string(head);
        for (const ExprPtr& a : s.args) {
            out += ' ';
            expr(a.get());
        }
        out += ')';
    }
};

}  // namespace

std::string expr_to_sexpr(const Expr& expr) {
    // Each entry point uses a fresh Printer, so output never carries over between calls.
    Printer p;
    p.expr(&expr);
    return p.out;
}

std::string expr_to_source(const Expr& expr) {
    Printer p;
    p.source(&expr);
    return p.out;
}

std::string stmt_to_sexpr(const Stmt& stmt) {
    Printer p;
    p.stmt(stmt);
    return p.out;
}

std::string program_to_sexpr(const StmtList& program) {
    Printer p;
    for (size_t i = 0; i < program.size(); ++i) {
        // The first statement gets no leading blank and every later one gets exactly one.
        if (i) p.out += ' ';
        p.stmt(*program[i]);
    }
    return p.out;
}

}  // namespace zvb
