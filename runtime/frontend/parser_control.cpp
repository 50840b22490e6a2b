// Conditionals, loops and jumps: IF (one-line and block), FOR, FOR EACH, DO ... LOOP,
// GOTO, and the console input statement INPUT.
#include "frontend/parser.h"

namespace zvb {

// if := IF expression THEN ( one-line-branches | NEWLINE block-branches )
// A one-line IF holds the statements up to the end of its line (by token line), an
// optional ELSE on the same line, and no closing keyword.
StmtPtr Parser::parse_if() {
    int32_t line = parser_advance().line;
    StmtPtr s = make_stmt(StmtKind::IF, line);
    SwitchCase branch;
    branch.match_value = parse_expression();
    parser_expect(TokenKind::THEN, "'THEN'");

    if (!parser_check(TokenKind::NEWLINE) && !parser_check(TokenKind::END_OF_FILE)) {
        // One line: a branch ends once the next token lies on a later line, or is a line
        // end, or (then-branch only) ELSE. Further declarators of a DIM stay in the
        // branch of their DIM.
        auto branch_ends = [&](bool at_else) {
            if (!pending.empty()) return false;
            if (parser_peek().line != line || check_any({TokenKind::NEWLINE, TokenKind::END_OF_FILE})) return true;
            return at_else && parser_check(TokenKind::ELSE);
        };
        if (!parser_check(TokenKind::ELSE)) {
            ++one_line_then_branches;
            do {
                branch.body.push_back(parse_statement());
            } while (!branch_ends(true));
            --one_line_then_branches;
        }
        s->cases.push_back(std::move(branch));
        if (parser_check(TokenKind::ELSE) && parser_peek().line == line) {
            parser_advance();
            SwitchCase otherwise;
            if (!parser_check(TokenKind::NEWLINE)) {
                while (!pending.empty() || !parser_check(TokenKind::END_OF_FILE)) {
                    otherwise.body.push_back(parse_statement());
                    if (branch_ends(one_line_then_branches > 0)) break;
                }
            }
            s->cases.push_back(std::move(otherwise));
        }
        return s;
    }

    // block-branches := block { ELSEIF expression THEN block } [ ELSE block ]
    //                   ( ENDIF | END IF )
    parser_expect_end_of_statement();
    skip_statement_end();
    const auto closers = {TokenKind::ELSEIF, TokenKind::ELSE, TokenKind::ENDIF};
    branch.body = parse_block(closers, TokenKind::IF);
    s->cases.push_back(std::move(branch));
    while (parser_match(TokenKind::ELSEIF)) {
        SwitchCase elseif;
        elseif.match_value = parse_expression();
        parser_expect(TokenKind::THEN, "'THEN'");
        parser_expect_end_of_statement();
        skip_statement_end();
        elseif.body = parse_block(closers, TokenKind::IF);
        s->cases.push_back(std::move(elseif));
    }
    if (parser_match(TokenKind::ELSE)) {
        parser_expect_end_of_statement();
        skip_statement_end();
        SwitchCase otherwise;
        otherwise.body = parse_block({TokenKind::ENDIF}, TokenKind::IF);
        s->cases.push_back(std::move(otherwise));
    }
    if (!parser_match(TokenKind::ENDIF)) {
        parser_expect(TokenKind::END, "'END'");
        parser_expect(TokenKind::IF, "'IF'");
    }
    parser_expect_end_of_statement();
    return s;
}

// for := FOR IDENT "=" expression TO expression [ STEP expression ] body NEXT [IDENT]
//      | FOR EACH IDENT IN expression body NEXT [IDENT]
// The name after NEXT is not compared with the loop variable.
StmtPtr Parser::parse_for() {
    int32_t line = parser_advance().line;
    StmtPtr s;
    if (parser_match(TokenKind::EACH)) {
        s = make_stmt(StmtKind::FOR_EACH, line);
        s->name = parser_expect(TokenKind::IDENT, "loop variable").text;
        parser_expect(TokenKind::IN, "'IN'");
        s->value = parse_expression();
    } else {
        s = make_stmt(StmtKind::FOR, line);
        s->name = parser_expect(TokenKind::IDENT, "loop variable").text;
        parser_expect(TokenKind::EQUAL, "'='");
        s->value = parse_expression();
        parser_expect(TokenKind::TO, "'TO'");
        s->limit = parse_expression();
        if (parser_match(TokenKind::STEP)) s->step = parse_expression();
    }
    if (parser_check(TokenKind::NEWLINE) || parser_check(TokenKind::COLON)) parser_advance();
    skip_statement_end();
    s->body = parse_block({TokenKind::NEXT});
    parser_expect(TokenKind::NEXT, "'NEXT'");
    parser_match(TokenKind::IDENT);
    parser_expect_end_of_statement();
    return s;
}

// do := DO [ (WHILE | UNTIL) expression ] body LOOP [ (WHILE | UNTIL) expression ]
// -- at most one condition
StmtPtr Parser::parse_do_loop() {
    StmtPtr s = make_stmt(StmtKind::DO_LOOP, parser_advance().line);
    if (parser_check(TokenKind::WHILE) || parser_check(TokenKind::UNTIL)) {
        s->pre_test = true;
        s->is_while = parser_advance().kind == TokenKind::WHILE;
        s->condition = parse_expression();
    }
    parser_expect_end_of_statement();
    skip_statement_end();
    s->body = parse_block({TokenKind::LOOP});
    parser_expect(TokenKind::LOOP, "'LOOP'");
    if (!s->pre_test && (parser_check(TokenKind::WHILE) || parser_check(TokenKind::UNTIL))) {
        s->is_while = parser_advance().kind == TokenKind::WHILE;
        s->condition = parse_expression();
    }
    parser_expect_end_of_statement();
    return s;
}

// goto := GOTO IDENT
StmtPtr Parser::parse_goto() {
    StmtPtr s = make_stmt(StmtKind::GOTO, parser_advance().line);
    s->text = parser_expect(TokenKind::IDENT, "label name").text;
    parser_expect_end_of_statement();
    return s;
}

// input := INPUT name | INPUT expression ("," | ";") IDENT
// One variable only: INPUT A, B takes A as the prompt and reads into B.
StmtPtr Parser::parse_input() {
    int32_t line = parser_advance().line;
    StmtPtr s = make_stmt(StmtKind::INPUT, line);
    ExprPtr first = parse_expression();
    if (!parser_check(TokenKind::COMMA) && !parser_check(TokenKind::SEMICOLON)) {
        if (first->kind != ExprKind::VARIABLE)
            fail_at(line, "INPUT expects a variable name (or prompt; var / prompt, var)");
        s->name = std::move(first->name);
        s->newline = false;
    } else {
        s->value = std::move(first);
        s->newline = parser_advance().kind == TokenKind::COMMA;
        s->name = parser_expect(TokenKind::IDENT, "variable name").text;
    }
    parser_expect_end_of_statement();
    return s;
}

}  // namespace zvb
