// Block statements closed by one keyword (ENUM, SWITCH, TRY, TYPE) and the
// destructuring assignment [a, b] = v, which leaves the parser as plain assignments
// through hidden temporaries when its targets are not all plain names.
#include <atomic>
#include <limits>

#include "frontend/literals.h"
#include "frontend/parser.h"

namespace zvb {

namespace {

// Numbers the "__destr_<n>" temporaries; process-wide and never reset, so two parses
// never share a temporary name. Atomic because programs may be parsed on several
// threads at once (EXECUTE inside an ASYNC task).
std::atomic<int32_t> destructuring_counter{0};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// enum := ENUM IDENT end { member [ "=" [ "-" ] INT_LIT ] end } ENDENUM
// Members count on from the last explicit value; a keyword (LINE, STOP) is a valid
// member name. A member that would count on past the largest INT64 is an error.
StmtPtr Parser::parse_enum() {
    StmtPtr s = make_stmt(StmtKind::ENUM, parser_advance().line);
    s->decl_name = parser_expect(TokenKind::IDENT, "enum name").text;
    parser_expect_end_of_statement();
    skip_statement_end();
    int64_t counter = 0;
    bool past_largest = false;  // the previous member holds the largest INT64
    while (!parser_check(TokenKind::ENDENUM) && !parser_check(TokenKind::END_OF_FILE)) {
        const Token& t = parser_peek();
        if (t.kind != TokenKind::IDENT && !(!t.text.empty() && (is_ascii_letter(t.text[0]) || t.text[0] == '_')))
            fail_expected("enum member");
        const int32_t member_line = t.line;
        std::string name = parser_advance().text;
        const bool explicit_value = parser_check(TokenKind::EQUAL);
        if (past_largest && !explicit_value)
            fail_at(member_line, "enum member " + name + " counts past the largest INT64 value");
        if (parser_match(TokenKind::EQUAL)) {
            if (parser_check(TokenKind::INT_LIT)) {
                counter = parse_int64_literal(parser_advance().text);
            } else if (parser_match(TokenKind::MINUS)) {
                counter = -parse_int64_literal(parser_expect(TokenKind::INT_LIT, "integer").text);
            }
        }
        s->enum_members.push_back(EnumMember{std::move(name), counter});
        parser_expect_end_of_statement();
        skip_statement_end();
        past_largest = counter == std::numeric_limits<int64_t>::max();
        if (!past_largest) ++counter;
    }
    parser_expect(TokenKind::ENDENUM, "'ENDENUM'");
    parser_expect_end_of_statement();
    return s;
}

// switch := SWITCH expression end { CASE value { "," value } end block
//                                  | DEFAULT end block } ENDSWITCH
// value := expression [ TO expression ]
StmtPtr Parser::parse_switch() {
    StmtPtr s = make_stmt(StmtKind::SWITCH, parser_advance().line);
    s->value = parse_expression();
    parser_expect_end_of_statement();
    skip_statement_end();
    while (!parser_check(TokenKind::ENDSWITCH) && !parser_check(TokenKind::END_OF_FILE)) {
        SwitchCase c;
        if (parser_match(TokenKind::CASE)) {
            do {
                refuse_case_is();
                CaseValue v;
                v.low = parse_expression();
                if (parser_match(TokenKind::TO)) v.high = parse_expression();
                c.values.push_back(std::move(v));
            } while (parser_match(TokenKind::COMMA));
        } else if (!parser_match(TokenKind::DEFAULT)) {
            fail_at(parser_peek().line, "expected CASE, DEFAULT, or ENDSWITCH");
        }
        parser_expect_end_of_statement();
        skip_statement_end();
        c.body = parse_block({TokenKind::CASE, TokenKind::DEFAULT, TokenKind::ENDSWITCH});
        s->cases.push_back(std::move(c));
    }
    parser_expect(TokenKind::ENDSWITCH, "'ENDSWITCH'");
    parser_expect_end_of_statement();
    return s;
}

// CASE IS > 3 of other BASICs would read IS as a variable and match the subject
// against a truth value, taking the wrong branch without a word.
void Parser::refuse_case_is() const {
    const Token& word = parser_peek();
    if (word.kind != TokenKind::IDENT || word.text != "IS") return;
    const TokenKind next = parser_peek_at(1).kind;
    if (next != TokenKind::EQUAL && next != TokenKind::NOT_EQUAL && next != TokenKind::LESS &&
        next != TokenKind::GREATER && next != TokenKind::LESS_EQUAL && next != TokenKind::GREATER_EQUAL)
        return;
    fail_at(word.line, "CASE IS " + parser_peek_at(1).text +
                           " is no form of SWITCH: a CASE lists values and ranges LOW TO HIGH (CASE 1, 4 TO 9); "
                           "test a comparison with IF ... ELSEIF");
}

// try := TRY end block [ CATCH end block ] [ FINALLY end block ] ENDTRY
StmtPtr Parser::parse_try() {
    StmtPtr s = make_stmt(StmtKind::TRY, parser_advance().line);
    parser_expect_end_of_statement();
    skip_statement_end();
    s->body = parse_block({TokenKind::CATCH, TokenKind::FINALLY, TokenKind::ENDTRY});
    if (parser_match(TokenKind::CATCH)) {
        parser_expect_end_of_statement();
        skip_statement_end();
        s->catch_body = parse_block({TokenKind::FINALLY, TokenKind::ENDTRY});
    }
    if (parser_match(TokenKind::FINALLY)) {
        parser_expect_end_of_statement();
        skip_statement_end();
        s->finally_body = parse_block({TokenKind::ENDTRY});
    }
    parser_expect(TokenKind::ENDTRY, "'ENDTRY'");
    parser_expect_end_of_statement();
    return s;
}

// type := TYPE IDENT end { (SUB | FUNCTION) method | IDENT [ AS type-name ] end
//                        | any other token, skipped } ENDTYPE
// Methods are named TYPE.METHOD and take THIS first. Because other tokens are skipped
// one by one, DIM X AS INTEGER declares the field X, while a field named by a keyword
// (TEXT AS STRING) declares nothing.
StmtPtr Parser::parse_type_block() {
    StmtPtr s = make_stmt(StmtKind::TYPE, parser_advance().line);
    s->decl_name = parser_expect(TokenKind::IDENT, "type name").text;
    parser_expect_end_of_statement();
    skip_statement_end();
    while (!parser_check(TokenKind::ENDTYPE) && !parser_check(TokenKind::END_OF_FILE)) {
        if (parser_check(TokenKind::SUB) || parser_check(TokenKind::FUNCTION)) {
            StmtPtr method = parser_check(TokenKind::SUB) ? parse_sub() : parse_function();
            method->decl_name = s->decl_name + "." + method->decl_name;
            method->params.insert(method->params.begin(), Param{"THIS", TypeCode::OBJECT});
            s->body.push_back(std::move(method));
        } else if (parser_check(TokenKind::IDENT)) {
            Field f;
            f.name = parser_advance().text;
            if (parser_match(TokenKind::AS)) f.type_code = parse_type_name();
            s->fields.push_back(std::move(f));
            parser_expect_end_of_statement();
        } else {
            parser_advance();
        }
        skip_statement_end();
    }
    parser_expect(TokenKind::ENDTYPE, "'ENDTYPE'");
    parser_expect_end_of_statement();
    return s;
}

// destructure := "[" expression { "," expression } "]" "=" expression
// Targets are variables or indexed elements. All plain names: the names form. Else a
// group: the source (or each element of a literal of the same length) goes to fresh
// temporaries first, so [A[I], A[J]] = [A[J], A[I]] swaps; then each target is set.
StmtPtr Parser::parse_destructuring() {
    int32_t line = parser_advance().line;
    ExprList targets = parse_bare_argument_list();
    parser_expect(TokenKind::RBRACKET, "']'");
    parser_expect(TokenKind::EQUAL, "'='");
    ExprPtr source = parse_expression();
    parser_expect_end_of_statement();

    StmtPtr s = make_stmt(StmtKind::DESTRUCTURE, line);
    bool all_names = true;
    for (const ExprPtr& t : targets) {
        if (t->kind != ExprKind::VARIABLE && t->kind != ExprKind::INDEX)
            fail_at(line, "destructuring target must be a variable or an indexed element");
        all_names = all_names && t->kind == ExprKind::VARIABLE;
    }
    if (all_names) {
        for (ExprPtr& t : targets) s->target_names.push_back(std::move(t->name));
        s->value = std::move(source);
        return s;
    }

    auto fresh_temporary = [&](ExprPtr value) {
        std::string name = "__destr_" + std::to_string(destructuring_counter.fetch_add(1));
        s->body.push_back(make_stmt_let(name, TypeCode::NONE, std::move(value), line));
        return name;
    };
    ExprList sources;
    if (source->kind == ExprKind::ARRAY && source->args.size() == targets.size()) {
        for (ExprPtr& element : source->args) sources.push_back(make_expr_variable(fresh_temporary(std::move(element)), line));
    } else {
        std::string whole = fresh_temporary(std::move(source));
        for (size_t i = 0; i < targets.size(); ++i)
            sources.push_back(make_expr_index(make_expr_variable(whole, line), make_expr_number(static_cast<int64_t>(i), line), line));
    }
    for (size_t i = 0; i < targets.size(); ++i) {
        ExprPtr& target = targets[i];
        if (target->kind == ExprKind::VARIABLE) {
            s->body.push_back(make_stmt_let(std::move(target->name), TypeCode::NONE, std::move(sources[i]), line));
            continue;
        }
        ExprList indices;  // collected innermost last, then put back in source order
        Expr* node = target.get();
        while (node->kind == ExprKind::INDEX) {
            indices.insert(indices.begin(), std::move(node->right));
            node = node->left.get();
        }
        if (node->kind != ExprKind::VARIABLE) fail_at(line, "destructuring index target must have a variable base");
        s->body.push_back(make_stmt_index_assign(node->name, std::move(indices), std::move(sources[i]), line));
    }
    return s;
}

}  // namespace zvb
