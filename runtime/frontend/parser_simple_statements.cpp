// Statements led by an identifier: labels, reactive bindings, assignments to plain,
// dotted, indexed and member targets, call statements with or without parentheses
// (GFX.LINE 1, 2, 3, 4), the command words (CD, DIR, ...) and expression statements.
//
// The form is chosen by looking ahead from the identifier; every node built here
// carries the identifier's line.
#include <stdexcept>

#include "frontend/parser.h"

namespace zvb {

namespace {

bool is_command_word(const std::string& name) {
    static const char* const words[] = {"CD", "PWD", "MKDIR", "KILL", "DIR", "TRON", "TROFF", "DUMP"};
    for (const char* w : words)
        if (name == w) return true;
    return false;
}

// Tokens that can begin the unparenthesised arguments of a dotted call (GFX.LINE 1, 2).
bool is_argument_start(TokenKind k) {
    switch (k) {
        case TokenKind::STRING_LIT:
        case TokenKind::INT_LIT:
        case TokenKind::FLOAT_LIT:
        case TokenKind::IDENT:
        case TokenKind::THIS:
        case TokenKind::TRUE:
        case TokenKind::FALSE:
        case TokenKind::NOT:
        case TokenKind::MINUS:
        case TokenKind::LPAREN:
        case TokenKind::LBRACKET:
        case TokenKind::LBRACE: return true;
        default: return false;
    }
}

// ... of a method call without parentheses (P.M 5): the same without "(".
bool is_method_argument_start(TokenKind k) { return k != TokenKind::LPAREN && is_argument_start(k); }

// ... of a plain call without parentheses (FOO 1, 2): no THIS, "(", "[" or "{".
bool is_call_argument_start(TokenKind k) {
    switch (k) {
        case TokenKind::INT_LIT:
        case TokenKind::FLOAT_LIT:
        case TokenKind::STRING_LIT:
        case TokenKind::IDENT:
        case TokenKind::TRUE:
        case TokenKind::FALSE:
        case TokenKind::NOT:
        case TokenKind::MINUS: return true;
        default: return false;
    }
}

// Whether a one-point name reads as a builtin family call (GFX.CLS): the part before
// the point has at least three characters, all upper-case letters, digits or "_".
// Shorter heads (P.M) are objects, whose members the chain reads.
bool has_family_head(const std::string& name) {
    size_t dot = name.find('.');
    if (name.find('.', dot + 1) != std::string::npos) return true;  // two or more points
    if (dot < 3) return false;
    for (size_t i = 0; i < dot; ++i) {
        char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

}  // namespace

// simple := command-word | label | react | assignment | dotted | indexed | call
//         | expression
StmtPtr Parser::parse_simple_statement() {
    const Token& name = parser_peek();
    int32_t line = name.line;
    TokenKind next = parser_peek_at(1).kind;
    if (is_command_word(name.text) && next != TokenKind::LPAREN && next != TokenKind::ARROW &&
        next != TokenKind::COLON && next != TokenKind::DOT && next != TokenKind::EQUAL)
        return parse_command_word();
    switch (next) {
        case TokenKind::COLON: {  // label := IDENT ":" [NEWLINE]
            // A call of NAME rides along: where NAME is a SUB or FUNCTION of the program
            // the compiler makes the statement that call (module renaming reaches it as
            // any call), so that BUMP: BUMP calls twice instead of dropping the first.
            StmtPtr s = make_stmt(StmtKind::LABEL, line);
            s->text = parser_advance().text;
            s->value = make_expr_call(s->text, {}, line);
            parser_advance();
            parser_match(TokenKind::NEWLINE);
            return s;
        }
        case TokenKind::ARROW: {
            std::string target = parser_advance().text;
            parser_advance();
            return parse_react(std::move(target), line);
        }
        case TokenKind::EQUAL: {
            std::string target = parser_advance().text;
            parser_advance();
            ExprPtr value = parse_expression();
            parser_expect_end_of_statement();
            return make_stmt_assign(std::move(target), std::move(value), line);
        }
        case TokenKind::DOT: return parse_dotted_statement();
        case TokenKind::LBRACKET:
        case TokenKind::LBRACE: return parse_indexed_target();
        case TokenKind::LPAREN: {
            ExprPtr value = parse_statement_expression();
            parser_expect_end_of_statement();
            return make_stmt_expr(std::move(value), line);
        }
        // A lone name is a call, also directly before the ELSE of a one-line IF.
        case TokenKind::NEWLINE:
        case TokenKind::END_OF_FILE:
        case TokenKind::ELSE: {
            ExprPtr call = make_expr_call(parser_advance().text, {}, line);
            parser_expect_end_of_statement();
            return make_stmt_expr(std::move(call), line);
        }
        default: break;
    }
    if (is_call_argument_start(next)) {
        std::string callee = parser_advance().text;
        ExprPtr call = make_expr_call(std::move(callee), parse_bare_argument_list(), line);
        parser_expect_end_of_statement();
        return make_stmt_expr(std::move(call), line);
    }
    ExprPtr value = parse_statement_expression();
    parser_expect_end_of_statement();
    return make_stmt_expr(std::move(value), line);
}

// command := (CD | PWD | MKDIR | KILL | DIR | TRON | TROFF | DUMP) [ bare-arguments ]
// CD and PWD print the directory their builtin returns.
StmtPtr Parser::parse_command_word() {
    Token word = parser_advance();
    ExprList args;
    if (!at_statement_end()) args = parse_bare_argument_list();
    parser_expect_end_of_statement();
    ExprPtr call = make_expr_call(word.text, std::move(args), word.line);
    if (word.text != "CD" && word.text != "PWD") return make_stmt_expr(std::move(call), word.line);
    StmtPtr print = make_stmt(StmtKind::PRINT, word.line);
    print->args.push_back(std::move(call));
    print->separators.push_back(0);
    return print;
}

// react := target "->" expression  -- after the "->"; keeps the expression's source
// text as its tokens' texts joined by single blanks
StmtPtr Parser::parse_react(std::string target, int32_t line) {
    uint64_t start = cursor;
    StmtPtr s = make_stmt(StmtKind::REACT, line);
    s->name = std::move(target);
    s->value = parse_expression();
    for (uint64_t i = start; i < cursor; ++i) {
        if (i > start) s->text += ' ';
        s->text += tokens[i].text;
    }
    parser_expect_end_of_statement();
    return s;
}

// Whether the "[" at the cursor opens a bracket group that is followed by "=".
bool Parser::bracket_group_is_assigned() const {
    int depth = 0;
    for (uint64_t i = cursor; i < tokens.size(); ++i) {
        TokenKind k = tokens[i].kind;
        if (k == TokenKind::NEWLINE || k == TokenKind::END_OF_FILE) return false;
        if (k == TokenKind::LBRACKET) ++depth;
        if (k == TokenKind::RBRACKET && --depth == 0)
            return i + 1 < tokens.size() && tokens[i + 1].kind == TokenKind::EQUAL;
    }
    return false;
}

// dotted := IDENT "." name-part { "." name-part }
//           ( "=" e | "->" e | "(" arguments [chain] | "[" indices "]" "=" e
//           | bare-arguments | nothing | chain )
// A name read as a whole is a variable or a builtin family member (GFX.LINE); when it
// turns out to be an object access, the chain re-reads it from after the first name.
StmtPtr Parser::parse_dotted_statement() {
    Token first = parser_advance();
    int32_t line = first.line;
    uint64_t after_first = cursor;
    std::string name = first.text;
    for (;;) {
        if (parser_check(TokenKind::DOT)) {
            parser_advance();
            if (!is_name_part(parser_peek())) break;
            name += "." + parser_advance().text;
            continue;
        }
        if (parser_match(TokenKind::EQUAL)) {
            ExprPtr value = parse_expression();
            parser_expect_end_of_statement();
            return make_stmt_assign(std::move(name), std::move(value), line);
        }
        if (parser_match(TokenKind::ARROW)) return parse_react(std::move(name), line);
        const Token& prev = tokens[cursor - 1];
        const Token& t = parser_peek();
        if (t.kind == TokenKind::LPAREN && t.line == prev.line && t.column == prev.column + 1) {
            parser_advance();
            ExprPtr call = make_expr_call(std::move(name), parse_argument_list(), line);
            if (check_any({TokenKind::DOT, TokenKind::LBRACKET, TokenKind::LBRACE}))
                return parse_chain(std::move(call), line);
            parser_expect_end_of_statement();
            return make_stmt_expr(std::move(call), line);
        }
        if (t.kind == TokenKind::LBRACKET && bracket_group_is_assigned()) {
            parser_advance();
            ExprList indices = parse_bare_argument_list();
            parser_expect(TokenKind::RBRACKET, "']'");
            parser_expect(TokenKind::EQUAL, "'='");
            ExprPtr value = parse_expression();
            parser_expect_end_of_statement();
            return make_stmt_index_assign(std::move(name), std::move(indices), std::move(value), line);
        }
        // The name has ended: a command call if it looks like one, else the chain.
        if (has_family_head(name)) {
            if (is_argument_start(t.kind)) {
                ExprPtr call = make_expr_call(std::move(name), parse_bare_argument_list(), line);
                parser_expect_end_of_statement();
                return make_stmt_expr(std::move(call), line);
            }
            if (at_statement_end()) {
                ExprPtr call = make_expr_call(std::move(name), {}, line);
                parser_expect_end_of_statement();
                return make_stmt_expr(std::move(call), line);
            }
        }
        break;
    }
    cursor = after_first;
    return parse_chain(make_expr_variable(first.text, line), line);
}

// chain := { "." member [ bare-arguments ] | subscript } [ "=" expression ]
StmtPtr Parser::parse_chain(ExprPtr base, int32_t line) {
    for (;;) {
        if (parse_subscript(base, line)) continue;
        if (parser_match(TokenKind::EQUAL)) return finish_assignment_to(std::move(base), line);
        if (!parser_match(TokenKind::DOT)) {
            parser_expect_end_of_statement();
            return make_stmt_expr(std::move(base), line);
        }
        // P.M 5: a method call without parentheses ends the statement.
        if (is_method_argument_start(parser_peek_at(1).kind)) {
            std::string method = parser_advance().text;
            ExprPtr call = make_expr_method_call(std::move(base), std::move(method), parse_bare_argument_list(), line);
            parser_expect_end_of_statement();
            return make_stmt_expr(std::move(call), line);
        }
        base = parse_member_access(std::move(base), line);
    }
}

// After the "=" of an assignment to a member (member form) or an element of a
// computed container (container form); anything else cannot be assigned.
StmtPtr Parser::finish_assignment_to(ExprPtr target, int32_t line) {
    ExprPtr value = parse_expression();
    parser_expect_end_of_statement();
    StmtPtr s = make_stmt(StmtKind::INDEX_ASSIGN, line);
    if (target->kind == ExprKind::MEMBER) {
        s->args.push_back(std::move(target->left));
        s->text = std::move(target->name);
    } else if (target->kind == ExprKind::INDEX) {
        s->args.push_back(std::move(target->left));
        s->args.push_back(std::move(target->right));
        s->text = "__INDEX__";
    } else {
        throw std::runtime_error("Cannot assign to expression at line " + std::to_string(line));
    }
    s->value = std::move(value);
    return s;
}

// indexed := IDENT { "[" indices "]" | "{" index "}" | "." member [ "(" arguments ] }
//            [ "=" expression ]
// While only subscripts follow the name, the target stays simple: A[i][j] = v is the
// name form with the indices i, j.
StmtPtr Parser::parse_indexed_target() {
    Token first = parser_advance();
    int32_t line = first.line;
    ExprList pending_indices;
    ExprPtr base;
    bool simple = true;
    auto make_base = [&]() {
        if (base) return;
        base = make_expr_variable(first.text, line);
        for (ExprPtr& index : pending_indices) base = make_expr_index(std::move(base), std::move(index), line);
        pending_indices.clear();
    };
    auto add_indices = [&](ExprList indices) {
        for (ExprPtr& index : indices) {
            if (simple)
                pending_indices.push_back(std::move(index));
            else
                base = make_expr_index(std::move(base), std::move(index), line);
        }
    };
    for (;;) {
        if (parser_match(TokenKind::LBRACKET)) {
            ExprList indices = parse_bare_argument_list();
            parser_expect(TokenKind::RBRACKET, "']'");
            add_indices(std::move(indices));
        } else if (parser_match(TokenKind::LBRACE)) {
            ExprList indices;
            indices.push_back(parse_expression());
            parser_expect(TokenKind::RBRACE, "'}'");
            add_indices(std::move(indices));
        } else if (parser_match(TokenKind::DOT)) {
            make_base();
            simple = false;
            base = parse_member_access(std::move(base), line);
        } else if (parser_match(TokenKind::EQUAL)) {
            if (!simple) return finish_assignment_to(std::move(base), line);
            ExprPtr value = parse_expression();
            parser_expect_end_of_statement();
            return make_stmt_index_assign(first.text, std::move(pending_indices), std::move(value), line);
        } else {
            make_base();
            parser_expect_end_of_statement();
            return make_stmt_expr(std::move(base), line);
        }
    }
}

}  // namespace zvb
