// Lexical tokens: the token kinds (generated from token_kinds.def) and the Token
// record that the lexer produces and the parser reads.
#pragma once

#include <cstdint>
#include <string>

namespace zvb {

enum class TokenKind : int32_t {
#define ZVB_TOKEN(num, name, spelling, is_keyword) name = num,
#include "frontend/token_kinds.def"
#undef ZVB_TOKEN
};

// One past the highest token kind number.
constexpr int32_t kTokenKindCount = 144;

// One token, held by value in the token vector.
struct Token {
    TokenKind kind = TokenKind::END_OF_FILE;
    // Identifiers and keywords upper-cased (with a trailing "$" when written), the
    // content of a string literal without its quotes, a number literal as written
    // (hexadecimal and binary literals already converted to decimal digits), or the
    // operator's characters. NEWLINE carries a backslash and 'n'; END_OF_FILE is empty.
    std::string text;
    // The lexer's position just past the token's last character: a multi-line string
    // carries the line it ends on; a NEWLINE made at a line break carries the number
    // of the following line and column 1. Columns count bytes from 1.
    int32_t line = 0;
    int32_t column = 0;
};

// The kind's name as in the enum ("INT_LIT", "PRINT", "NOT_EQUAL"), or "?".
const char* token_kind_name(TokenKind kind);
// The fixed text of tokens of this kind ("<>", "MOD", "PRINT"), or "" when the text
// varies (literals, identifiers) or the number is unassigned.
const char* token_kind_spelling(TokenKind kind);

}  // namespace zvb
