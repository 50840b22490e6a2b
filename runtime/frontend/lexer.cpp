// The lexer (see lexer.h). Leans on token_kinds.def for the keyword spellings and on
// literals.h for converting hexadecimal and binary literals.
#include "frontend/lexer.h"

#include <stdexcept>

#include "frontend/literals.h"

namespace zvb {

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_binary_digit(int c) { return c == '0' || c == '1'; }

char to_upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The byte at the current position plus an offset, or -1 past the end.
int lexer_peek(const Lexer& lx, uint64_t offset = 0) {
    uint64_t at = lx.pos + offset;
    return at < lx.source.size() ? static_cast<unsigned char>(lx.source[at]) : -1;
}

// Consumes one byte; a line feed starts a new line, every other byte one column.
char lexer_advance(Lexer& lx) {
    char c = lx.source[lx.pos++];
    if (c == '\n') {
        ++lx.line;
        lx.column = 1;
    } else {
        ++lx.column;
    }
    return c;
}

Token token_init(const Lexer& lx, TokenKind kind, std::string text) {
    return Token{kind, std::move(text), lx.line, lx.column};
}

// Advances up to, not over, the next line feed or the end of the text.
void lexer_skip_line(Lexer& lx) {
    while (lexer_peek(lx) != -1 && lexer_peek(lx) != '\n') lexer_advance(lx);
}

// identifier := (letter | "_") { letter | digit | "_" } [ "$" ]
// The word REM (exactly) is a comment to the end of the line and yields a NEWLINE.
Token lexer_scan_identifier(Lexer& lx) {
    std::string text;
    while (is_letter(lexer_peek(lx)) || is_digit(lexer_peek(lx)) || lexer_peek(lx) == '_')
        text += to_upper_ascii(lexer_advance(lx));
    if (lexer_peek(lx) == '$') text += lexer_advance(lx);
    if (text == "REM") {
        lexer_skip_line(lx);
        return token_init(lx, TokenKind::NEWLINE, token_kind_spelling(TokenKind::NEWLINE));
    }
    const auto& table = keyword_table();
    auto hit = table.find(text);
    TokenKind kind = hit == table.end() ? TokenKind::IDENT : hit->second;
    return token_init(lx, kind, std::move(text));
}

// number := digits-and-at-most-one-point [ ("e" | "E") [ "+" | "-" ] { digit } ]
// A second point ends the number and is left for the next token.
Token lexer_scan_number(Lexer& lx) {
    std::string text;
    bool seen_point = false;
    bool is_float = false;
    while (is_digit(lexer_peek(lx)) || (lexer_peek(lx) == '.' && !seen_point)) {
        if (lexer_peek(lx) == '.') seen_point = is_float = true;
        text += lexer_advance(lx);
    }
    if (lexer_peek(lx) == 'e' || lexer_peek(lx) == 'E') {
        is_float = true;
        text += lexer_advance(lx);
        if (lexer_peek(lx) == '+' || lexer_peek(lx) == '-') text += lexer_advance(lx);
        while (is_digit(lexer_peek(lx))) text += lexer_advance(lx);
    }
    return token_init(lx, is_float ? TokenKind::FLOAT_LIT : TokenKind::INT_LIT, std::move(text));
}

// string := '"' { any byte | '""' } '"'  -- no backslash escapes; line feeds are kept.
// An unterminated string silently takes the rest of the text.
Token lexer_scan_string(Lexer& lx) {
    lexer_advance(lx);
    std::string text;
    while (lexer_peek(lx) != -1) {
        if (lexer_peek(lx) == '"') {
            lexer_advance(lx);
            if (lexer_peek(lx) != '"') break;
            lexer_advance(lx);
            text += '"';
        } else {
            text += lexer_advance(lx);
        }
    }
    return token_init(lx, TokenKind::STRING_LIT, std::move(text));
}

// $hexdigits or %binarydigits, converted to a decimal INT_LIT.
Token lexer_scan_radix_literal(Lexer& lx, int base) {
    lexer_advance(lx);
    std::string digits;
    auto in_base = base == 16 ? is_hex_digit : is_binary_digit;
    while (in_base(lexer_peek(lx))) digits += lexer_advance(lx);
    uint64_t value = parse_unsigned_digits(digits, base);
    return token_init(lx, TokenKind::INT_LIT, std::to_string(value));
}

// A control byte (a NUL above all) is named by its code: in the message itself it
// would cut the report short wherever the text is read as a C string.
[[noreturn]] void fail_unexpected_character(const Lexer& lx) {
    const unsigned char c = static_cast<unsigned char>(lx.source[lx.pos]);
    std::string shown(1, static_cast<char>(c));
    if (c < 0x20 || c == 0x7F) {
        static const char kHex[] = "0123456789ABCDEF";
        shown = std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    }
    throw std::runtime_error("Unexpected character '" + shown + "' at line " + std::to_string(lx.line) + ":" +
                             std::to_string(lx.column));
}

TokenKind single_char_kind(int c) {
    switch (c) {
        case '=': return TokenKind::EQUAL;
        case '+': return TokenKind::PLUS;
        case '*': return TokenKind::STAR;
        case '/': return TokenKind::SLASH;
        case '\\': return TokenKind::BACKSLASH;
        case '^': return TokenKind::CARET;
        case '(': return TokenKind::LPAREN;
        case ')': return TokenKind::RPAREN;
        case '[': return TokenKind::LBRACKET;
        case ']': return TokenKind::RBRACKET;
        case '{': return TokenKind::LBRACE;
        case '}': return TokenKind::RBRACE;
        case ',': return TokenKind::COMMA;
        case ':': return TokenKind::COLON;
        case ';': return TokenKind::SEMICOLON;
        case '.': return TokenKind::DOT;
        case '?': return TokenKind::QUESTION;
        case '@': return TokenKind::AT;
        default: return TokenKind::END_OF_FILE;  // no one-character token
    }
}

// Operators of one or two characters; the caller has ruled out the other token forms.
Token lexer_scan_punctuation(Lexer& lx) {
    int c = lexer_peek(lx);
    int next = lexer_peek(lx, 1);
    auto two = [&](TokenKind kind, const char* text) {
        lexer_advance(lx);
        lexer_advance(lx);
        return token_init(lx, kind, text);
    };
    auto one = [&](TokenKind kind) {
        std::string text(1, lexer_advance(lx));
        return token_init(lx, kind, std::move(text));
    };
    switch (c) {
        case '-': return next == '>' ? two(TokenKind::ARROW, "->") : one(TokenKind::MINUS);
        case '<':
            if (next == '=') return two(TokenKind::LESS_EQUAL, "<=");
            if (next == '>') return two(TokenKind::NOT_EQUAL, "<>");
            return one(TokenKind::LESS);
        case '>': return next == '=' ? two(TokenKind::GREATER_EQUAL, ">=") : one(TokenKind::GREATER);
        case '|':
            if (next == '>') return two(TokenKind::PIPE, "|>");
            throw std::runtime_error("Unexpected '|' at line " + std::to_string(lx.line));
        default: break;
    }
    TokenKind kind = single_char_kind(c);
    if (kind == TokenKind::END_OF_FILE) fail_unexpected_character(lx);
    return one(kind);
}

const char* const kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

Lexer lexer_init(std::string source) {
    Lexer lx;
    lx.source = std::move(source);
    return lx;
}

std::vector<Token> lexer_tokenize(Lexer& lx) {
    std::vector<Token> tokens;
    if (lx.pos == 0 && lx.source.compare(0, 3, kUtf8ByteOrderMark) == 0) lx.pos = 3;
    // Set at the start and after each emitted NEWLINE, so blank lines emit nothing.
    bool line_is_empty = true;
    while (lexer_peek(lx) != -1) {
        int c = lexer_peek(lx);
        if (c == ' ' || c == '\t' || c == '\r') {  // a lone CR never ends a line
            lexer_advance(lx);
            continue;
        }
        if (c == '\n') {
            lexer_advance(lx);
            if (!tokens.empty() && tokens.back().kind == TokenKind::IDENT && tokens.back().text == "_") {
                tokens.pop_back();  // line continuation
            } else if (!line_is_empty) {
                tokens.push_back(token_init(lx, TokenKind::NEWLINE, token_kind_spelling(TokenKind::NEWLINE)));
                line_is_empty = true;
            }
            continue;
        }
        line_is_empty = false;
        int next = lexer_peek(lx, 1);
        if (c == '\'') {
            lexer_skip_line(lx);
        } else if (c == '"') {
            tokens.push_back(lexer_scan_string(lx));
        } else if (c == '$' && is_hex_digit(next)) {
            tokens.push_back(lexer_scan_radix_literal(lx, 16));
        } else if (c == '%' && is_binary_digit(next)) {
            tokens.push_back(lexer_scan_radix_literal(lx, 2));
        } else if (is_digit(c) || (c == '.' && is_digit(next))) {
            tokens.push_back(lexer_scan_number(lx));
        } else if (is_letter(c) || c == '_') {
            tokens.push_back(lexer_scan_identifier(lx));
        } else {
            tokens.push_back(lexer_scan_punctuation(lx));
        }
    }
    if (!line_is_empty) tokens.push_back(token_init(lx, TokenKind::NEWLINE, token_kind_spelling(TokenKind::NEWLINE)));
    tokens.push_back(token_init(lx, TokenKind::END_OF_FILE, ""));
    return tokens;
}

const std::unordered_map<std::string, TokenKind>& keyword_table() {
    // Never destroyed: a detached task thread may still compile (EVAL, EXECUTE) while
    // the process exits.
    static const auto& table = *[] {
        auto* t = new std::unordered_map<std::string, TokenKind>();
#define ZVB_TOKEN(num, name, spelling, is_keyword) \
    if (is_keyword) t->emplace(spelling, TokenKind::name);
#include "frontend/token_kinds.def"
#undef ZVB_TOKEN
        // Second spellings of keywords, and REACT, which stays an ordinary identifier.
        const std::pair<const char*, TokenKind> synonyms[] = {
            {"FUNC", TokenKind::FUNCTION},   {"CONTINUELOOP", TokenKind::CONTINUEDO},
            {"BOOL", TokenKind::BOOLEAN},    {"SHORT", TokenKind::INT16},
            {"INTEGER", TokenKind::INT64},   {"LONG", TokenKind::INT64},
            {"SINGLE", TokenKind::FLOAT32},  {"DOUBLE", TokenKind::FLOAT64},
            {"REACT", TokenKind::IDENT},
        };
        for (const auto& [spelling, kind] : synonyms) t->emplace(spelling, kind);
        return t;
    }();
    return table;
}

}  // namespace zvb
