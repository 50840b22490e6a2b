// The lexer: zvBasic source text to the vector of tokens the parser reads.
//
// It works on bytes: bytes of 0x80 and above pass through inside string literals and
// comments and are never letters or digits. Identifiers and keywords are upper-cased
// (the language is case-insensitive), hexadecimal ($1F) and binary (%101) literals
// arrive as decimal INT_LIT text, comments are dropped, a line ending in the
// identifier "_" continues on the next line, and every non-empty line ends with one
// NEWLINE token. Failures are std::runtime_error ("Unexpected character '...") or
// std::out_of_range for a hexadecimal or binary literal beyond 64 bits.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "frontend/token.h"

namespace zvb {

// One scan of one source text; owned by its caller, used by one thread.
struct Lexer {
    std::string source;  // an owned copy of the text
    uint64_t pos = 0;    // byte offset of the next character to read
    int32_t line = 1;
    int32_t column = 1;  // counts bytes: a tab is one column, a UTF-8 letter several
};

// A lexer over a copy of the text, at line 1, column 1.
Lexer lexer_init(std::string source);

// Scans the whole text from the lexer's position; the vector always ends with
// END_OF_FILE. Call once per lexer. A UTF-8 byte-order mark at the very start of the
// text is skipped (editors save one) and does not count as a column.
std::vector<Token> lexer_tokenize(Lexer& lexer);

// The process-wide map from an upper-case spelling (including a trailing "$") to its
// keyword kind: 120 spellings, among them the synonyms FUNC, CONTINUELOOP, BOOL,
// SHORT, INTEGER, LONG, SINGLE, DOUBLE, and REACT, which maps to IDENT. Built once,
// thread-safely, on first use; read-only afterwards.
const std::unordered_map<std::string, TokenKind>& keyword_table();

}  // namespace zvb
