// Declarations: LET, CONST, DIM (with its array, user-type and constructor forms),
// SUB and FUNCTION with their parameter lists, and the type word after AS.
//
// DIM's bounds and arrays of user types are rewritten here into calls of the builtins
// ZEROS and __MAKE_UDT_ARRAY__, so that the compiler only sees an initial value.
#include "frontend/parser.h"

namespace zvb {

// type-name := IDENT | type-keyword [ OF ]  -- an identifier is OBJECT, except DATE,
// which is STRING; OF is taken after ARRAY only
TypeCode Parser::parse_type_name() {
    if (parser_check(TokenKind::IDENT))
        return parser_advance().text == "DATE" ? TypeCode::STRING : TypeCode::OBJECT;
    TypeCode code = type_token_code(parser_peek().kind);
    if (code == TypeCode::NONE)
        fail_at(parser_peek().line, "expected type name, got '" + parser_peek().text + "'");
    parser_advance();
    if (code == TypeCode::ARRAY) parser_match(TokenKind::OF);
    return code;
}

// let := LET IDENT [ AS type-name ] "=" expression
StmtPtr Parser::parse_let() {
    int32_t line = parser_advance().line;
    std::string name = parser_expect(TokenKind::IDENT, "variable name").text;
    TypeCode type = parser_match(TokenKind::AS) ? parse_type_name() : TypeCode::NONE;
    parser_expect(TokenKind::EQUAL, "'='");
    ExprPtr value = parse_expression();
    parser_expect_end_of_statement();
    return make_stmt_let(std::move(name), type, std::move(value), line);
}

// const := CONST IDENT "=" expression
StmtPtr Parser::parse_const() {
    int32_t line = parser_advance().line;
    std::string name = parser_expect(TokenKind::IDENT, "constant name").text;
    parser_expect(TokenKind::EQUAL, "'=' after constant name");
    ExprPtr value = parse_expression();
    parser_expect_end_of_statement();
    StmtPtr s = make_stmt_let(std::move(name), TypeCode::NONE, std::move(value), line);
    s->is_const = true;
    return s;
}

// dim-statement := DIM declarator { "," declarator }  -- further declarators go to pending
StmtPtr Parser::parse_dim_statement() {
    int32_t line = parser_advance().line;
    StmtPtr first = parse_dim(line);
    while (parser_match(TokenKind::COMMA)) pending.push_back(parse_dim(line));
    parser_expect_end_of_statement();
    return first;
}

// declarator := IDENT [ "[" [bounds] "]" ] [ AS [REACT] type [ "(" [args] ")" ] [ "[" "]" ]
//               [ OF-element ] ] [ "=" expression ]
// where type is a keyword, MAP, or a possibly dotted user type name.
StmtPtr Parser::parse_dim(int32_t line) {
    StmtPtr s = make_stmt(StmtKind::DIM, line);
    s->name = parser_expect(TokenKind::IDENT, "variable name").text;
    bool has_bounds = false;
    if (parser_match(TokenKind::LBRACKET)) {
        ExprList bounds;
        if (!parser_check(TokenKind::RBRACKET)) bounds = parse_bare_argument_list();
        parser_expect(TokenKind::RBRACKET, "']'");
        ExprList zeros_args;
        zeros_args.push_back(make_expr_array(std::move(bounds), line));
        s->value = make_expr_call("ZEROS", std::move(zeros_args), line);
        s->type_code = TypeCode::ARRAY;
        has_bounds = true;
    }
    if (parser_match(TokenKind::AS)) {
        if (parser_check(TokenKind::IDENT) && parser_peek().text == "REACT") parser_advance();
        std::string user_type;
        if (parser_check(TokenKind::IDENT) && parser_peek().text != "MAP") {
            user_type = parser_peek().text;
            // The cursor stays on the last identifier of a dotted name (MOD.POINT),
            // which parse_type_name then reads.
            while (parser_peek_at(1).kind == TokenKind::DOT) {
                parser_advance();
                parser_advance();
                if (parser_check(TokenKind::IDENT)) user_type += "." + parser_peek().text;
            }
        }
        TypeCode t = parse_type_name();
        if (!user_type.empty() && parser_match(TokenKind::LPAREN)) {
            if (!parser_check(TokenKind::RPAREN)) s->ctor_args = parse_bare_argument_list();
            parser_expect(TokenKind::RPAREN, "')' after constructor arguments");
        }
        bool of_user_type = t == TypeCode::OBJECT && !user_type.empty();
        if (parser_check(TokenKind::LBRACKET) && parser_peek_at(1).kind == TokenKind::RBRACKET) {
            parser_advance();
            parser_advance();
            s->type_code = TypeCode::ARRAY;
            s->element_type = t;
            if (!s->value && of_user_type) {
                ExprList sizes;
                sizes.push_back(make_expr_number(0, line));
                ExprList args;
                args.push_back(make_expr_array(std::move(sizes), line));
                args.push_back(make_expr_string(user_type, line));
                s->value = make_expr_call("__MAKE_UDT_ARRAY__", std::move(args), line);
            } else if (!s->value) {
                s->value = make_expr_array({}, line);
            }
        } else if (has_bounds) {
            s->element_type = t;
            if (of_user_type && s->value->callee == "ZEROS") {
                s->value->callee = "__MAKE_UDT_ARRAY__";
                s->value->args.push_back(make_expr_string(user_type, line));
                for (ExprPtr& arg : s->ctor_args) s->value->args.push_back(std::move(arg));
                s->ctor_args.clear();
            }
        } else {
            s->type_code = t;
            if (t == TypeCode::ARRAY && type_token_code(parser_peek().kind) != TypeCode::NONE)
                s->element_type = type_token_code(parser_advance().kind);
        }
        s->text = std::move(user_type);
    }
    if (parser_match(TokenKind::EQUAL)) s->value = parse_expression();
    return s;
}

// params := "(" [ IDENT [ AS type-name ] { "," IDENT [ AS type-name ] } ] ")"
std::vector<Param> Parser::parse_param_list() {
    parser_expect(TokenKind::LPAREN, "'('");
    std::vector<Param> params;
    if (!parser_check(TokenKind::RPAREN)) {
        do {
            Param p;
            p.name = parser_expect(TokenKind::IDENT, "parameter name").text;
            if (parser_match(TokenKind::AS)) p.type_code = parse_type_name();
            params.push_back(std::move(p));
        } while (parser_match(TokenKind::COMMA));
    }
    parser_expect(TokenKind::RPAREN, "')'");
    return params;
}

// sub := SUB IDENT params body ( ENDSUB | END SUB )
StmtPtr Parser::parse_sub() { return parse_routine(StmtKind::SUB); }

// function := FUNCTION IDENT params [ AS type-name ] body ( ENDFUNC | END FUNCTION )
StmtPtr Parser::parse_function() { return parse_routine(StmtKind::FUNCTION); }

// routine := the shared head and body of sub and function above
StmtPtr Parser::parse_routine(StmtKind kind) {
    bool is_sub = kind == StmtKind::SUB;
    StmtPtr s = make_stmt(kind, parser_advance().line);
    s->decl_name = parser_expect(TokenKind::IDENT, is_sub ? "sub name" : "function name").text;
    s->params = parse_param_list();
    if (!is_sub && parser_match(TokenKind::AS)) s->return_type = parse_type_name();
    parser_expect_end_of_statement();
    skip_statement_end();
    TokenKind closer = is_sub ? TokenKind::ENDSUB : TokenKind::ENDFUNC;
    TokenKind end_pair = is_sub ? TokenKind::SUB : TokenKind::FUNCTION;
    s->body = parse_block({closer}, end_pair);
    if (parser_match(closer)) {
        parser_expect_end_of_statement();
        return s;
    }
    parser_expect(TokenKind::END, "'END'");
    parser_expect(end_pair, is_sub ? "'SUB'" : "'FUNCTION'");
    parser_expect_end_of_statement();
    return s;
}

}  // namespace zvb
