// Statement dispatch and the statements led by a keyword that need no block: PRINT,
// RETURN, CALL, END, the console and graphics statements, EXIT and CONTINUE, THROW,
// statements on THIS, ON, RAISEEVENT, HELP, MODULE, EXPORT, DECLARE, ASYNC, STATIC.
// ON, RAISEEVENT, DECLARE, HELP and the graphics keywords leave as expression
// statements calling a function, so the compiler sees only calls.
#include <stdexcept>

#include "frontend/parser.h"

namespace zvb {

// statement := the form chosen by the current token (or the next pending statement)
StmtPtr Parser::parse_statement() {
    if (!pending.empty()) {
        StmtPtr next = std::move(pending.front());
        pending.pop_front();
        return next;
    }
    const Token& t = parser_peek();
    NestingGuard guard(*this, t.line);
    switch (t.kind) {
        case TokenKind::IDENT: return parse_simple_statement();
        case TokenKind::LET: return parse_let();
        case TokenKind::DIM: return parse_dim_statement();
        case TokenKind::CONST: return parse_const();
        case TokenKind::SUB: return parse_sub();
        case TokenKind::FUNCTION: return parse_function();
        case TokenKind::IF: return parse_if();
        case TokenKind::DO: return parse_do_loop();
        case TokenKind::FOR: return parse_for();
        case TokenKind::GOTO: return parse_goto();
        case TokenKind::INPUT: return parse_input();
        case TokenKind::PRINT: return parse_print();
        case TokenKind::RETURN: return parse_return();
        case TokenKind::CALL: {
            int32_t line = parser_advance().line;
            ExprPtr value = parse_expression();
            parser_expect_end_of_statement();
            return make_stmt_expr(std::move(value), line);
        }
        case TokenKind::END: return parse_end();
        case TokenKind::SLEEP:
        case TokenKind::STOP:
        case TokenKind::COLOR:
        case TokenKind::LOCATE:
        case TokenKind::CURSOR:
        case TokenKind::CLS:
        case TokenKind::OPTION: return parse_console_statement();
        case TokenKind::SCREEN:
        case TokenKind::SCREENFLIP:
        case TokenKind::DRAWCOLOR:
        case TokenKind::SETFONT:
        case TokenKind::PSET:
        case TokenKind::LINE:
        case TokenKind::RECT:
        case TokenKind::CIRCLE:
        case TokenKind::ELLIPSE:
        case TokenKind::ROUNDED_RECT:
        case TokenKind::CIRCLE_SECTOR:
        case TokenKind::TEXT:
        case TokenKind::PLOTRAW:
        case TokenKind::TOGGLE_FULLSCREEN: return parse_graphics_statement();
        case TokenKind::EXITFUNC:
        case TokenKind::EXITDO:
        case TokenKind::EXITFOR: {
            Token word = parser_advance();
            StmtPtr s = make_stmt(StmtKind::EXIT, word.line);
            s->exit_function = word.kind == TokenKind::EXITFUNC;
            parser_expect_end_of_statement();
            return s;
        }
        case TokenKind::CONTINUEFOR:
        case TokenKind::CONTINUEDO: {
            StmtPtr s = make_stmt(StmtKind::CONTINUE, parser_advance().line);
            parser_expect_end_of_statement();
            return s;
        }
        case TokenKind::THROW: {
            StmtPtr s = make_stmt(StmtKind::THROW, parser_advance().line);
            if (!at_statement_end()) s->value = parse_expression();
            parser_expect_end_of_statement();
            return s;
        }
        case TokenKind::ENUM: return parse_enum();
        case TokenKind::SWITCH: return parse_switch();
        case TokenKind::TRY: return parse_try();
        case TokenKind::TYPE: return parse_type_block();
        case TokenKind::THIS: return parse_this_statement();
        case TokenKind::ON: return parse_on();
        case TokenKind::RAISEEVENT: return parse_raiseevent();
        case TokenKind::HELP: return parse_help();
        case TokenKind::MODULE: return parse_module();
        case TokenKind::EXPORT: return parse_export();
        case TokenKind::DECLARE: return parse_declare();
        case TokenKind::ASYNC: return parse_async();
        case TokenKind::STATIC: return parse_static();
        case TokenKind::LBRACKET: return parse_destructuring();
        default: fail_unexpected();
    }
}

// print := PRINT [ expression { ("," | ";") expression } [ "," | ";" ] ]
StmtPtr Parser::parse_print() {
    StmtPtr s = make_stmt(StmtKind::PRINT, parser_advance().line);
    if (at_statement_end()) {
        parser_expect_end_of_statement();
        return s;
    }
    s->args.push_back(parse_expression());
    s->separators.push_back(0);
    while (parser_check(TokenKind::COMMA) || parser_check(TokenKind::SEMICOLON)) {
        int32_t separator = parser_advance().kind == TokenKind::COMMA ? 1 : 2;
        if (at_statement_end()) {
            s->newline = false;
            break;
        }
        s->args.push_back(parse_expression());
        s->separators.push_back(separator);
    }
    parser_expect_end_of_statement();
    return s;
}

// return := RETURN [ expression ]  -- without one before ":", a line end or ELSE, as THROW
StmtPtr Parser::parse_return() {
    StmtPtr s = make_stmt(StmtKind::RETURN, parser_advance().line);
    if (!at_statement_end()) s->value = parse_expression();
    parser_expect_end_of_statement();
    return s;
}

// end := END  -- followed by a line end, ":", ELSE or the end of the input
StmtPtr Parser::parse_end() {
    int32_t line = parser_peek().line;
    TokenKind after = parser_peek_at(1).kind;
    if (after != TokenKind::NEWLINE && after != TokenKind::END_OF_FILE && after != TokenKind::COLON &&
        after != TokenKind::ELSE)
        fail_at(line, "unexpected 'END'");
    parser_advance();
    parser_expect_end_of_statement();
    return make_stmt(StmtKind::END, line);
}

// console := SLEEP e | STOP | COLOR e "," e | LOCATE e "," e | CURSOR e | OPTION e
//          | CLS [ e { "," e } ]
StmtPtr Parser::parse_console_statement() {
    Token word = parser_advance();
    StmtPtr s = make_stmt(StmtKind::STOP, word.line);
    switch (word.kind) {
        case TokenKind::SLEEP:
        case TokenKind::CURSOR:
        case TokenKind::OPTION:
            s->kind = word.kind == TokenKind::SLEEP    ? StmtKind::SLEEP
                      : word.kind == TokenKind::CURSOR ? StmtKind::CURSOR
                                                       : StmtKind::OPTION;
            s->value = parse_expression();
            break;
        case TokenKind::COLOR:
        case TokenKind::LOCATE:
            s->kind = word.kind == TokenKind::COLOR ? StmtKind::COLOR : StmtKind::LOCATE;
            s->args.push_back(parse_expression());
            parser_expect(TokenKind::COMMA, "','");
            s->args.push_back(parse_expression());
            break;
        case TokenKind::CLS:
            s->kind = StmtKind::CLS;
            if (!at_statement_end()) s->args = parse_bare_argument_list();
            break;
        default:  // STOP
            break;
    }
    parser_expect_end_of_statement();
    return s;
}

// graphics := keyword [ e { "," e } ]  -- a call of the builtin named like the keyword;
// the arguments are not parenthesised (PSET (10) passes one parenthesised expression)
StmtPtr Parser::parse_graphics_statement() {
    Token word = parser_advance();
    ExprList args;
    if (!at_statement_end()) args = parse_bare_argument_list();
    parser_expect_end_of_statement();
    return make_stmt_expr(make_expr_call(word.text, std::move(args), word.line), word.line);
}

// this := THIS "." member ( "=" e | "(" [arguments] ")" | nothing )
StmtPtr Parser::parse_this_statement() {
    int32_t line = parser_advance().line;
    parser_expect(TokenKind::DOT, "'.'");
    std::string member = parser_advance().text;
    if (parser_match(TokenKind::EQUAL)) {
        ExprPtr value = parse_expression();
        parser_expect_end_of_statement();
        ExprList indices;
        indices.push_back(make_expr_string(member, line));
        return make_stmt_index_assign("THIS", std::move(indices), std::move(value), line);
    }
    if (parser_match(TokenKind::LPAREN)) {
        ExprList args = parse_argument_list();
        parser_expect_end_of_statement();
        return make_stmt_expr(make_expr_call("THIS." + member, std::move(args), line), line);
    }
    parser_expect_end_of_statement();
    return make_stmt_expr(make_expr_member(make_expr_variable("THIS", line), std::move(member), line), line);
}

// on := ON expression CALL IDENT  -- __EVENT_ON(event, "HANDLER")
// The handler's name is marked as a function reference, so that module import renames
// it together with the SUB it names.
StmtPtr Parser::parse_on() {
    int32_t line = parser_advance().line;
    ExprList args;
    args.push_back(parse_expression());
    parser_expect(TokenKind::CALL, "'CALL'");
    ExprPtr handler = make_expr_string(parser_expect(TokenKind::IDENT, "handler name").text, line);
    handler->is_function_ref = true;
    args.push_back(std::move(handler));
    parser_expect_end_of_statement();
    return make_stmt_expr(make_expr_call("__EVENT_ON", std::move(args), line), line);
}

// raiseevent := RAISEEVENT expression { "," expression }  -- __EVENT_RAISE(...)
StmtPtr Parser::parse_raiseevent() {
    int32_t line = parser_advance().line;
    ExprList args = parse_bare_argument_list();
    parser_expect_end_of_statement();
    return make_stmt_expr(make_expr_call("__EVENT_RAISE", std::move(args), line), line);
}

// help := HELP [ any-token ]  -- HELP("text of the token"), also HELP ELSE
StmtPtr Parser::parse_help() {
    int32_t line = parser_advance().line;
    ExprList args;
    if (!check_any({TokenKind::COLON, TokenKind::NEWLINE, TokenKind::END_OF_FILE}))
        args.push_back(make_expr_string(parser_advance().text, line));
    parser_expect_end_of_statement();
    return make_stmt_expr(make_expr_call("HELP", std::move(args), line), line);
}

// module := MODULE [ IDENT ]  -- does nothing; the name is not recorded
StmtPtr Parser::parse_module() {
    int32_t line = parser_advance().line;
    parser_match(TokenKind::IDENT);
    parser_expect_end_of_statement();
    return make_stmt_expr(make_expr_number(0, line), line);
}

// export := EXPORT ( module | statement )  -- marks LET, CONST, DIM, an assignment
// (EXPORT U = 9 exports U as EXPORT LET U = 9 does, EXPORT [A, B] = V both names),
// SUB, FUNCTION, TYPE
// Only the returned statement is marked: of EXPORT DIM A, B only A.
StmtPtr Parser::parse_export() {
    parser_advance();
    if (parser_check(TokenKind::MODULE)) return parse_module();
    StmtPtr s = parse_statement();
    switch (s->kind) {
        case StmtKind::LET:
        case StmtKind::DIM:
        case StmtKind::ASSIGN:
        case StmtKind::DESTRUCTURE:
        case StmtKind::SUB:
        case StmtKind::FUNCTION:
        case StmtKind::TYPE: s->is_exported = true; break;
        default: break;
    }
    return s;
}

namespace {

// The foreign-call type texts: every integer spelling means "INTEGER".
std::string ffi_type_text(const std::string& word) {
    if (word == "INTEGER" || word == "LONG" || word == "INT64" || word == "INT32") return "INTEGER";
    return word;
}

}  // namespace

// declare := DECLARE (FUNCTION | SUB) IDENT LIB STRING_LIT [ ALIAS STRING_LIT ]
//            "(" [ IDENT AS any-token { "," IDENT AS any-token } ] ")" [ AS any-token ]
// -- __FFI_DECLARE(name, library, alias, [types], [names], return type)
StmtPtr Parser::parse_declare() {
    int32_t line = parser_advance().line;
    if (!parser_check(TokenKind::FUNCTION) && !parser_check(TokenKind::SUB))
        fail_at(line, "expected FUNC or SUB after DECLARE");
    bool is_function = parser_advance().kind == TokenKind::FUNCTION;
    std::string name = parser_expect(TokenKind::IDENT, "function name").text;
    if (parser_peek().text != "LIB") fail_at(line, "expected LIB");
    parser_advance();
    std::string library = parser_expect(TokenKind::STRING_LIT, "DLL name").text;
    std::string alias = name;
    if (parser_peek().text == "ALIAS") {
        parser_advance();
        alias = parser_expect(TokenKind::STRING_LIT, "alias name").text;
    }
    parser_expect(TokenKind::LPAREN, "'('");
    ExprList types;
    ExprList names;
    if (!parser_check(TokenKind::RPAREN)) {
        do {
            names.push_back(make_expr_string(parser_expect(TokenKind::IDENT, "param name").text, line));
            parser_expect(TokenKind::AS, "'AS'");
            types.push_back(make_expr_string(ffi_type_text(parser_advance().text), line));
        } while (parser_match(TokenKind::COMMA));
    }
    parser_expect(TokenKind::RPAREN, "')'");
    std::string return_type = is_function ? "INTEGER" : "VOID";
    if (parser_match(TokenKind::AS)) return_type = ffi_type_text(parser_advance().text);
    parser_expect_end_of_statement();

    ExprList args;
    args.push_back(make_expr_string(std::move(name), line));
    args.push_back(make_expr_string(std::move(library), line));
    args.push_back(make_expr_string(std::move(alias), line));
    args.push_back(make_expr_array(std::move(types), line));
    args.push_back(make_expr_array(std::move(names), line));
    args.push_back(make_expr_string(std::move(return_type), line));
    return make_stmt_expr(make_expr_call("__FFI_DECLARE", std::move(args), line), line);
}

// async := ASYNC function
StmtPtr Parser::parse_async() {
    parser_advance();
    if (!parser_check(TokenKind::FUNCTION)) throw std::runtime_error("Parse error: expected FUNC after ASYNC");
    StmtPtr s = parse_function();
    s->is_async = true;
    return s;
}

// static := STATIC DIM declarator { "," declarator }  -- further declarators go to pending
StmtPtr Parser::parse_static() {
    int32_t line = parser_advance().line;
    if (!parser_check(TokenKind::DIM))
        throw std::runtime_error("Line " + std::to_string(line) + ": expected DIM after STATIC");
    parser_advance();
    StmtPtr first = parse_dim(line);
    first->is_static = true;
    while (parser_match(TokenKind::COMMA)) {
        StmtPtr more = parse_dim(line);
        more->is_static = true;
        pending.push_back(std::move(more));
    }
    parser_expect_end_of_statement();
    return first;
}

}  // namespace zvb
