// The parser's cursor, token operations, error messages and statement lists.
#include <stdexcept>

#include "frontend/parser.h"

namespace zvb {

namespace {

// Deepest nesting of expressions and statements (each parenthesis, bracket, argument
// list, lambda body, prefix operator, "^" operand and nested statement counts one).
// A level costs about fourteen native frames of the expression ladder; 200 levels
// stay far below a 1 MB thread stack, and no real program comes close.
constexpr int kMaxNesting = 200;

// Highest expression tree (and longest operator chain) accepted. Each level costs a
// few native frames in every walk of the tree.
constexpr size_t kMaxExpressionHeight = 1000;
constexpr const char* kTooComplex = "expression too complex";

}  // namespace

Parser::NestingGuard::NestingGuard(Parser& parser, int32_t line) : parser_(parser) {
    if (++parser_.nesting_ > kMaxNesting) {
        --parser_.nesting_;
        parser_.fail_at(line, "nesting too deep");
    }
}

void Parser::check_chain_links(size_t links, int32_t line) const {
    if (links > kMaxExpressionHeight) fail_at(line, kTooComplex);
}

// The height is found with a work list: the tree may be as high as the chains that
// were accepted allow, and the check itself must not recurse.
void Parser::check_expression_height(const Expr& e, int32_t line) const {
    std::vector<std::pair<const Expr*, size_t>> work{{&e, 1}};
    while (!work.empty()) {
        const auto [node, height] = work.back();
        work.pop_back();
        if (height > kMaxExpressionHeight) fail_at(line, kTooComplex);
        if (node->left) work.emplace_back(node->left.get(), height + 1);
        if (node->right) work.emplace_back(node->right.get(), height + 1);
        for (const ExprPtr& a : node->args)
            if (a) work.emplace_back(a.get(), height + 1);
    }
}

Parser parser_init(std::vector<Token> tokens) {
    Parser p;
    if (tokens.empty() || tokens.back().kind != TokenKind::END_OF_FILE) {
        Token eof;
        if (!tokens.empty()) eof.line = tokens.back().line;
        tokens.push_back(eof);
    }
    p.tokens = std::move(tokens);
    return p;
}

TypeCode type_token_code(TokenKind kind) {
    auto k = static_cast<int32_t>(kind);
    auto first = static_cast<int32_t>(TokenKind::BOOLEAN);
    auto last = static_cast<int32_t>(TokenKind::DYNAMIC);
    if (k < first || k > last) return TypeCode::NONE;
    return static_cast<TypeCode>(k - first + 1);
}

const Token& Parser::parser_peek() const { return tokens[cursor]; }

const Token& Parser::parser_peek_at(uint64_t k) const {
    uint64_t last = tokens.size() - 1;
    return tokens[(k > last - cursor) ? last : cursor + k];
}

bool Parser::parser_check(TokenKind kind) const { return parser_peek().kind == kind; }

Token Parser::parser_advance() {
    Token t = parser_peek();
    if (cursor + 1 < tokens.size()) ++cursor;
    return t;
}

bool Parser::parser_match(TokenKind kind) {
    if (!parser_check(kind)) return false;
    parser_advance();
    return true;
}

Token Parser::parser_expect(TokenKind kind, const std::string& description) {
    if (!parser_check(kind)) fail_expected(description);
    return parser_advance();
}

void Parser::parser_expect_end_of_statement() {
    if (parser_check(TokenKind::NEWLINE) || parser_check(TokenKind::COLON)) {
        parser_advance();
        return;
    }
    if (parser_check(TokenKind::END_OF_FILE) || parser_check(TokenKind::ELSE)) return;
    fail_at(parser_peek().line, "expected end of statement, got '" + parser_peek().text + "'");
}

void Parser::skip_statement_end() {
    while (parser_check(TokenKind::NEWLINE)) parser_advance();
}

void Parser::fail_at(int32_t line, const std::string& what) const {
    throw std::runtime_error("Parse error at line " + std::to_string(line) + ": " + what);
}

void Parser::fail_at(const Stmt& s, const std::string& what) const {
    throw std::runtime_error("Parse error at " + place_of(s) + ": " + what);
}

void Parser::fail_expected(const std::string& description) const {
    fail_at(parser_peek().line, "expected " + description + ", got '" + parser_peek().text + "'");
}

void Parser::fail_unexpected() const {
    fail_at(parser_peek().line, "unexpected token '" + parser_peek().text + "'");
}

bool Parser::at_statement_end() const {
    return check_any({TokenKind::COLON, TokenKind::NEWLINE, TokenKind::END_OF_FILE, TokenKind::ELSE});
}

bool Parser::check_any(std::initializer_list<TokenKind> kinds) const {
    for (TokenKind k : kinds)
        if (parser_check(k)) return true;
    return false;
}

// block := { statement }  -- up to a closer, END <end_pair>, or the end of the input
StmtList Parser::parse_block(std::initializer_list<TokenKind> closers, TokenKind end_pair) {
    StmtList body;
    for (;;) {
        if (pending.empty()) {
            if (parser_check(TokenKind::END_OF_FILE) || check_any(closers)) break;
            if (end_pair != TokenKind::END_OF_FILE && parser_check(TokenKind::END) &&
                parser_peek_at(1).kind == end_pair)
                break;
        }
        body.push_back(parse_statement());
        skip_statement_end();
    }
    return body;
}

}  // namespace zvb
