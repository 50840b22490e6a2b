// Expressions: the precedence ladder from "|>" down to primaries and their postfix
// chains, lambdas, map literals and argument lists.
#include "frontend/literals.h"
#include "frontend/parser.h"

namespace zvb {

namespace {

// The binary levels of the ladder, lowest precedence first. Operators of one level
// are left-associative and of equal rank; each level takes its operands from the next
// row, except that between AND and BOR sits the prefix NOT (parse_not), and below the
// multiplicative row come "^" (right-associative), the prefix "-" and BNOT, and the
// primaries. The pipe "|>" is lower than every row (parse_expression).
//   - NOT binds more loosely than comparisons and bitwise operators: NOT a = b is
//     NOT (a = b); x BAND 1 = 1 is x BAND (1 = 1).
//   - Infix NOT is "<>" unless THEN, AND, OR or a line end follows it.
//   - `a NAME@ b` is the call NAME(a, b), at the multiplicative level.
struct BinaryOperator {
    TokenKind token;
    TokenKind recorded;  // what the node's op says
};

struct BinaryLevel {
    const char* rule;
    BinaryOperator ops[8];
    size_t count;
};

using K = TokenKind;

const BinaryLevel kBinaryLevels[] = {
    {"or := and { (OR | ORELSE) and }", {{K::OR, K::OR}, {K::ORELSE, K::ORELSE}}, 2},
    {"and := not { (AND | ANDALSO) not }", {{K::AND, K::AND}, {K::ANDALSO, K::ANDALSO}}, 2},
    {"bor := xor { BOR xor }", {{K::BOR, K::BOR}}, 1},
    {"xor := band { (XOR | BXOR) band }", {{K::XOR, K::XOR}, {K::BXOR, K::BXOR}}, 2},
    {"band := comparison { BAND comparison }", {{K::BAND, K::BAND}}, 1},
    {"comparison := shift { (= | <> | < | > | <= | >= | IN | NOT) shift }",
     {{K::EQUAL, K::EQUAL},
      {K::NOT_EQUAL, K::NOT_EQUAL},
      {K::LESS, K::LESS},
      {K::GREATER, K::GREATER},
      {K::LESS_EQUAL, K::LESS_EQUAL},
      {K::GREATER_EQUAL, K::GREATER_EQUAL},
      {K::IN, K::IN},
      {K::NOT, K::NOT_EQUAL}},
     8},
    {"shift := additive { (SHL | SHR) additive }", {{K::SHL, K::SHL}, {K::SHR, K::SHR}}, 2},
    {"additive := multiplicative { (+ | -) multiplicative }", {{K::PLUS, K::PLUS}, {K::MINUS, K::MINUS}}, 2},
    {"multiplicative := power { (* | / | \\ | MOD | IDENT @) power }",
     {{K::STAR, K::STAR}, {K::SLASH, K::SLASH}, {K::BACKSLASH, K::BACKSLASH}, {K::MOD, K::MOD}},
     4},
};

constexpr size_t kLevelAnd = 1;
constexpr size_t kLevelComparison = 5;
constexpr size_t kLevelMultiplicative = 8;
static_assert(kLevelMultiplicative + 1 == sizeof(kBinaryLevels) / sizeof(kBinaryLevels[0]),
              "the multiplicative row is the last binary level");

const BinaryOperator* find_operator(size_t level, TokenKind kind) {
    const BinaryLevel& row = kBinaryLevels[level];
    for (size_t i = 0; i < row.count; ++i)
        if (row.ops[i].token == kind) return &row.ops[i];
    return nullptr;
}

ExprPtr make_binary(TokenKind op, ExprPtr left, ExprPtr right, int32_t line) {
    ExprPtr e = make_expr(ExprKind::BINARY, line);
    e->op = op;
    e->left = std::move(left);
    e->right = std::move(right);
    return e;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Sets a parser counter for one stretch of parsing and puts the old value back after
// it, also when the stretch fails.
struct ScopedSetting {
    ScopedSetting(int& slot, int value) : slot_(slot), saved_(slot) { slot_ = value; }
    ~ScopedSetting() { slot_ = saved_; }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    int& slot_;
    int saved_;
};

// The right side of "|>" receives the piped value: a name, a string or NAME@ is a
// function called with it, a lambda too, and any other expression takes it where its
// "?" stands. Without a "?" that value would be dropped.
bool takes_pipe_value(const Expr& right) { return pipe_calls_right_side(right) || uses_pipe_value(right); }

}  // namespace

// expression := or { "|>" or }
ExprPtr Parser::parse_expression() {
    const int32_t first_line = parser_peek().line;
    NestingGuard guard(*this, first_line);
    ExprPtr left = parse_binary_level(0);
    size_t links = 0;
    while (parser_check(TokenKind::PIPE)) {
        int32_t line = parser_advance().line;
        check_chain_links(++links, line);
        ExprPtr pipe = make_expr(ExprKind::PIPE, line);
        pipe->left = std::move(left);
        {
            ScopedSetting inside(pipe_rights_, pipe_rights_ + 1);
            pipe->right = parse_binary_level(0);
        }
        if (!takes_pipe_value(*pipe->right))
            fail_at(line,
                    "the right side of '|>' must be a function name, a LAMBDA, a function value or an expression "
                    "that uses '?', which stands for the piped value");
        left = std::move(pipe);
    }
    check_expression_height(*left, first_line);
    return left;
}

// statement-expression := expression, in which an "=" outside any bracket or
// parenthesis ends the expression instead of comparing. Used where a statement is an
// expression led by a name, so that F(1) = 2 fails at "=" rather than being a
// comparison whose value is silently dropped.
ExprPtr Parser::parse_statement_expression() {
    ScopedSetting ends(equals_ends_at_, nesting_ + 1);  // the depth inside parse_expression below
    return parse_expression();
}

// level := operand { operator operand }  -- one row of kBinaryLevels
ExprPtr Parser::parse_binary_level(size_t level) {
    auto operand = [this, level]() {
        if (level == kLevelAnd) return parse_not();
        if (level == kLevelMultiplicative) return parse_power();
        return parse_binary_level(level + 1);
    };
    ExprPtr left = operand();
    size_t links = 0;
    for (;;) {
        const Token& t = parser_peek();
        check_chain_links(++links, t.line);
        if (level == kLevelMultiplicative && t.kind == TokenKind::IDENT &&
            parser_peek_at(1).kind == TokenKind::AT) {
            Token name = parser_advance();
            parser_advance();
            ExprList args;
            args.push_back(std::move(left));
            args.push_back(parse_power());
            left = make_expr_call(name.text, std::move(args), name.line);
            continue;
        }
        const BinaryOperator* op = find_operator(level, t.kind);
        if (!op) break;
        if (t.kind == TokenKind::EQUAL && nesting_ == equals_ends_at_) break;
        if (level == kLevelComparison && t.kind == TokenKind::NOT) {
            TokenKind after = parser_peek_at(1).kind;
            if (after == TokenKind::THEN || after == TokenKind::AND || after == TokenKind::OR ||
                after == TokenKind::NEWLINE || after == TokenKind::END_OF_FILE)
                break;
        }
        int32_t line = parser_advance().line;
        left = make_binary(op->recorded, std::move(left), operand(), line);
    }
    return left;
}

// not := NOT not | bor
ExprPtr Parser::parse_not() {
    if (!parser_check(TokenKind::NOT)) return parse_binary_level(kLevelAnd + 1);
    int32_t line = parser_advance().line;
    NestingGuard guard(*this, line);
    return make_expr_unary(TokenKind::NOT, parse_not(), line);
}

// power := unary [ "^" power ]
ExprPtr Parser::parse_power() {
    ExprPtr base = parse_unary();
    if (!parser_check(TokenKind::CARET)) return base;
    int32_t line = parser_advance().line;
    NestingGuard guard(*this, line);
    return make_binary(TokenKind::CARET, std::move(base), parse_power(), line);
}

// unary := ("-" | BNOT) unary | primary
ExprPtr Parser::parse_unary() {
    if (!parser_check(TokenKind::MINUS) && !parser_check(TokenKind::BNOT)) return parse_primary();
    Token op = parser_advance();
    NestingGuard guard(*this, op.line);
    return make_expr_unary(op.kind, parse_unary(), op.line);
}

// primary := TRUE | FALSE | INT_LIT | FLOAT_LIT | STRING_LIT | "(" expression ")" postfix
//          | "[" [expression {"," expression}] "]" postfix | AWAIT unary | "?" | lambda
//          | THIS postfix | (SHL | SHR) "(" arguments | type-keyword "(" arguments postfix
//          | map | name
ExprPtr Parser::parse_primary() {
    const Token& t = parser_peek();
    int32_t line = t.line;
    switch (t.kind) {
        case TokenKind::TRUE:
        case TokenKind::FALSE: {
            ExprPtr e = make_expr(ExprKind::BOOL, line);
            e->bool_value = parser_advance().kind == TokenKind::TRUE;
            return e;
        }
        case TokenKind::INT_LIT:
            return make_expr_number(parse_int64_literal(parser_advance().text), line);
        case TokenKind::FLOAT_LIT: {
            ExprPtr e = make_expr(ExprKind::DOUBLE, line);
            e->float_value = parse_double_literal(parser_advance().text);
            return e;
        }
        case TokenKind::STRING_LIT:
            return make_expr_string(parser_advance().text, line);
        case TokenKind::LPAREN: {
            parser_advance();
            ExprPtr inner = parse_expression();
            parser_expect(TokenKind::RPAREN, "')'");
            return parse_postfix(std::move(inner));
        }
        case TokenKind::LBRACKET: {
            parser_advance();
            ExprList elements;
            if (!parser_check(TokenKind::RBRACKET)) elements = parse_bare_argument_list();
            parser_expect(TokenKind::RBRACKET, "']'");
            return parse_postfix(make_expr_array(std::move(elements), line));
        }
        case TokenKind::AWAIT: {
            parser_advance();
            NestingGuard guard(*this, line);
            ExprList args;
            args.push_back(parse_unary());
            return make_expr_call("AWAIT", std::move(args), line);
        }
        case TokenKind::QUESTION:
            if (pipe_rights_ == 0)
                fail_at(line, "'?' stands for the value piped by '|>' and is used only on its right side (a "
                              "LAMBDA's body does not see it)");
            parser_advance();
            return make_expr(ExprKind::PIPE_PLACEHOLDER, line);
        case TokenKind::LAMBDA:
            return parse_lambda();
        case TokenKind::THIS:
            parser_advance();
            return parse_postfix(make_expr_variable("THIS", line));
        case TokenKind::SHL:
        case TokenKind::SHR:
            if (parser_peek_at(1).kind != TokenKind::LPAREN) break;
            {
                std::string callee = parser_advance().text;
                parser_advance();
                return make_expr_call(std::move(callee), parse_argument_list(), line);
            }
        case TokenKind::BOOLEAN:
        case TokenKind::BYTE:
        case TokenKind::CHAR:
        case TokenKind::INT16:
        case TokenKind::INT32:
        case TokenKind::INT64:
        case TokenKind::FLOAT16:
        case TokenKind::FLOAT32:
        case TokenKind::FLOAT64:
        case TokenKind::STRING:
        case TokenKind::OBJECT:
        case TokenKind::TENSOR:
        case TokenKind::ARRAY:
        case TokenKind::DYNAMIC:
            // A type keyword called like a function is the builtin of that name:
            // TENSOR(2, 3). Declarations never reach here.
            if (parser_peek_at(1).kind != TokenKind::LPAREN) break;
            {
                std::string callee = parser_advance().text;
                parser_advance();
                return parse_postfix(make_expr_call(std::move(callee), parse_argument_list(), line));
            }
        case TokenKind::LBRACE:
            return parse_map_literal();
        case TokenKind::IDENT:
            return parse_name();
        default:
            break;
    }
    fail_unexpected();
}

// Whether the token can follow "." inside a dotted name: an identifier, or any token
// with a text beginning with a letter (keywords as in GFX.TEXT, even string literals).
bool Parser::is_name_part(const Token& token) const {
    if (token.kind == TokenKind::IDENT) return true;
    if (token.kind == TokenKind::NEWLINE || token.kind == TokenKind::END_OF_FILE) return false;
    return !token.text.empty() && is_ascii_letter(token.text[0]);
}

// name := IDENT { "." name-part } ( "@" | "(" arguments postfix | postfix )
ExprPtr Parser::parse_name() {
    Token first = parser_advance();
    std::string name = first.text;
    while (parser_check(TokenKind::DOT) && is_name_part(parser_peek_at(1))) {
        parser_advance();
        name += "." + parser_advance().text;
    }
    if (parser_match(TokenKind::AT)) {
        ExprPtr ref = make_expr_string(std::move(name), first.line);
        ref->is_function_ref = true;
        return ref;
    }
    if (parser_match(TokenKind::LPAREN))
        return parse_postfix(make_expr_call(std::move(name), parse_argument_list(), first.line));
    return parse_postfix(make_expr_variable(std::move(name), first.line));
}

// postfix := { subscript | "." member }
ExprPtr Parser::parse_postfix(ExprPtr base) {
    for (size_t links = 1;; ++links) {
        int32_t line = parser_peek().line;
        check_chain_links(links, line);
        if (parse_subscript(base, line)) continue;
        if (!parser_match(TokenKind::DOT)) return base;
        base = parse_member_access(std::move(base), line);
    }
}

// subscript := "[" expression { "," expression } "]" | "{" expression "}"
// Wraps base in one INDEX node per index (a[i, j] is a[i][j]); false, consuming
// nothing, when no subscript follows.
bool Parser::parse_subscript(ExprPtr& base, int32_t line) {
    if (parser_match(TokenKind::LBRACKET)) {
        ExprPtr index = parse_expression();
        for (size_t links = 1; parser_match(TokenKind::COMMA); ++links) {
            check_chain_links(links, line);
            base = make_expr_index(std::move(base), std::move(index), line);
            index = parse_expression();
        }
        parser_expect(TokenKind::RBRACKET, "']'");
        base = make_expr_index(std::move(base), std::move(index), line);
        return true;
    }
    if (parser_match(TokenKind::LBRACE)) {
        ExprPtr index = parse_expression();
        parser_expect(TokenKind::RBRACE, "'}'");
        base = make_expr_index(std::move(base), std::move(index), line);
        return true;
    }
    return false;
}

// member := any-token [ "(" arguments ]  -- after "."; a method call with arguments
ExprPtr Parser::parse_member_access(ExprPtr base, int32_t line) {
    std::string name = parser_advance().text;
    if (!parser_match(TokenKind::LPAREN)) return make_expr_member(std::move(base), std::move(name), line);
    return make_expr_method_call(std::move(base), std::move(name), parse_argument_list(), line);
}

// arguments := [ expression { "," expression } ] ")"  -- after "("
ExprList Parser::parse_argument_list() {
    ExprList args;
    if (!parser_check(TokenKind::RPAREN)) args = parse_bare_argument_list();
    parser_expect(TokenKind::RPAREN, "')'");
    return args;
}

// bare-arguments := expression { "," expression }
ExprList Parser::parse_bare_argument_list() {
    ExprList args;
    args.push_back(parse_expression());
    while (parser_match(TokenKind::COMMA)) args.push_back(parse_expression());
    return args;
}

// lambda := LAMBDA [ USE "(" IDENT {"," IDENT} ")" ] IDENT {"," IDENT} "->" expression
ExprPtr Parser::parse_lambda() {
    ExprPtr lambda = make_expr(ExprKind::LAMBDA, parser_advance().line);
    if (parser_match(TokenKind::USE)) {
        parser_expect(TokenKind::LPAREN, "'('");
        do {
            lambda->captures.push_back(parser_expect(TokenKind::IDENT, "capture var").text);
        } while (parser_match(TokenKind::COMMA));
        parser_expect(TokenKind::RPAREN, "')'");
    }
    do {
        lambda->params.push_back(parser_expect(TokenKind::IDENT, "parameter").text);
    } while (parser_match(TokenKind::COMMA));
    parser_expect(TokenKind::ARROW, "'->'");
    // The body is a function of its own: the "?" of a pipe around the lambda is not
    // seen there.
    ScopedSetting own_body(pipe_rights_, 0);
    lambda->right = parse_expression();
    return lambda;
}

// map := "{" [ STRING_LIT ":" expression { "," STRING_LIT ":" expression } ] "}"
ExprPtr Parser::parse_map_literal() {
    ExprPtr map = make_expr(ExprKind::MAP, parser_advance().line);
    if (!parser_check(TokenKind::RBRACE)) {
        do {
            map->keys.push_back(parser_expect(TokenKind::STRING_LIT, "map key string").text);
            parser_expect(TokenKind::COLON, "':'");
            map->args.push_back(parse_expression());
        } while (parser_match(TokenKind::COMMA));
    }
    parser_expect(TokenKind::RBRACE, "'}'");
    return map;
}

}  // namespace zvb
