// The lexer: token kinds and texts, comments, continuations, literals, positions and
// the texts of its failures.
#include <gtest/gtest.h>

#include "frontend/lexer.h"
#include "frontend_test_util.h"

namespace zvb {
namespace {

// Tokens as "KIND" or "KIND(text)" when the text differs from the kind's spelling.
std::string token_list(const std::string& source) {
    Lexer lexer = lexer_init(source);
    std::string out;
    for (const Token& t : lexer_tokenize(lexer)) {
        if (!out.empty()) out += ' ';
        out += token_kind_name(t.kind);
        if (t.text != token_kind_spelling(t.kind)) out += "(" + t.text + ")";
    }
    return out;
}

std::string lex_error(const std::string& source) {
    return test::error_of([&] {
        Lexer lexer = lexer_init(source);
        lexer_tokenize(lexer);
    });
}

using LexCase = test::SourceCase;

class LexerTokens : public testing::TestWithParam<LexCase> {};

TEST_P(LexerTokens, Scan) { EXPECT_EQ(token_list(GetParam().source), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, LexerTokens,
    testing::Values(
        // Line ends: one NEWLINE per non-empty line, also without a final line feed.
        LexCase{"PRINT 1", "PRINT INT_LIT(1) NEWLINE END_OF_FILE"},
        LexCase{"PRINT 1\n", "PRINT INT_LIT(1) NEWLINE END_OF_FILE"},
        LexCase{"", "END_OF_FILE"},
        LexCase{"\n  \n\t\r\n", "END_OF_FILE"},
        LexCase{"A\r\nB\r\n", "IDENT(A) NEWLINE IDENT(B) NEWLINE END_OF_FILE"},
        // Comments: an apostrophe line gives one NEWLINE, REM two (it is one itself).
        LexCase{"' only a remark\n", "NEWLINE END_OF_FILE"},
        LexCase{"REM a remark\n", "NEWLINE NEWLINE END_OF_FILE"},
        LexCase{"x = 1 rem set x\n", "IDENT(X) EQUAL INT_LIT(1) NEWLINE NEWLINE END_OF_FILE"},
        LexCase{"REMARK REM$", "IDENT(REMARK) IDENT(REM$) NEWLINE END_OF_FILE"},
        // Continuation: "_" at the end of a line joins it with the next.
        LexCase{"x = 1 + _\n2", "IDENT(X) EQUAL INT_LIT(1) PLUS INT_LIT(2) NEWLINE END_OF_FILE"},
        LexCase{"x = 1 + _ ' more\n2", "IDENT(X) EQUAL INT_LIT(1) PLUS INT_LIT(2) NEWLINE END_OF_FILE"},
        // Identifiers and keywords: upper-cased, "$" once and last, synonyms keep
        // their text, REACT is an identifier.
        LexCase{"print Func continueloop Integer react x",
                "PRINT FUNCTION(FUNC) CONTINUEDO(CONTINUELOOP) INT64(INTEGER) IDENT(REACT) IDENT(X) NEWLINE "
                "END_OF_FILE"},
        LexCase{"a$ A$B END$ x_1$", "IDENT(A$) IDENT(A$) IDENT(B) IDENT(END$) IDENT(X_1$) NEWLINE END_OF_FILE"},
        // Hexadecimal and binary literals arrive as decimal text.
        LexCase{"$1F $ff %101 x%1", "INT_LIT(31) INT_LIT(255) INT_LIT(5) IDENT(X) INT_LIT(1) NEWLINE END_OF_FILE"},
        LexCase{"$FFFFFFFFFFFFFFFF", "INT_LIT(18446744073709551615) NEWLINE END_OF_FILE"},
        // Numbers: one point at most, an exponent without digits is allowed.
        LexCase{"1.5.3 x.5 2e 10 1E+3 7.",
                "FLOAT_LIT(1.5) FLOAT_LIT(.3) IDENT(X) FLOAT_LIT(.5) FLOAT_LIT(2e) INT_LIT(10) FLOAT_LIT(1E+3) "
                "FLOAT_LIT(7.) NEWLINE END_OF_FILE"},
        // Strings: doubled quotes, no escapes, line feeds kept, unterminated is fine.
        LexCase{R"("say ""hi""" "a\n")", R"(STRING_LIT(say "hi") STRING_LIT(a\n) NEWLINE END_OF_FILE)"},
        LexCase{"\"open\nrest", "STRING_LIT(open\nrest) NEWLINE END_OF_FILE"},
        LexCase{"x = \"\xC3\xA4\" ' \xC3\xA4", "IDENT(X) EQUAL STRING_LIT(\xC3\xA4) NEWLINE END_OF_FILE"},
        // Operators.
        LexCase{"a<>b a< >b <= >= -> - |> ? @ \\ ^ { } ; .",
                "IDENT(A) NOT_EQUAL IDENT(B) IDENT(A) LESS GREATER IDENT(B) LESS_EQUAL GREATER_EQUAL ARROW MINUS "
                "PIPE QUESTION AT BACKSLASH CARET LBRACE RBRACE SEMICOLON DOT NEWLINE END_OF_FILE"},
        // A UTF-8 byte-order mark at the start is skipped.
        LexCase{"\xEF\xBB\xBFPRINT 1", "PRINT INT_LIT(1) NEWLINE END_OF_FILE"}));

TEST(Lexer, TokensCarryThePositionJustPastTheirLastCharacter) {
    Lexer lexer = lexer_init("PRINT x\n  \"a\nb\" y\n");
    std::vector<Token> t = lexer_tokenize(lexer);
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[0].line, 1);
    EXPECT_EQ(t[0].column, 6);  // PRINT
    EXPECT_EQ(t[1].column, 8);  // X
    EXPECT_EQ(t[2].line, 2);    // NEWLINE: the following line, column 1
    EXPECT_EQ(t[2].column, 1);
    EXPECT_EQ(t[3].line, 3);  // the string ends on line 3
    EXPECT_EQ(t[3].column, 3);
    EXPECT_EQ(t[4].column, 5);  // Y
    EXPECT_EQ(t[6].kind, TokenKind::END_OF_FILE);
    EXPECT_EQ(t[6].text, "");
}

TEST(Lexer, ByteOrderMarkDoesNotCountAsAColumn) {
    Lexer lexer = lexer_init("\xEF\xBB\xBFPRINT x");
    std::vector<Token> t = lexer_tokenize(lexer);
    EXPECT_EQ(t[0].column, 6);
    EXPECT_EQ(t[1].column, 8);
}

TEST(Lexer, KeywordTableHoldsTheFixedSpellings) {
    const auto& table = keyword_table();
    EXPECT_EQ(table.size(), 120u);
    EXPECT_EQ(table.at("REACT"), TokenKind::IDENT);
    EXPECT_EQ(table.at("LONG"), TokenKind::INT64);
    EXPECT_EQ(table.at("OF"), TokenKind::OF);
    EXPECT_EQ(table.at("MOD"), TokenKind::MOD);
    EXPECT_EQ(table.count("FUNCTION$"), 0u);
}

using LexErrorCase = test::SourceCase;

class LexerErrors : public testing::TestWithParam<LexErrorCase> {};

TEST_P(LexerErrors, Message) { EXPECT_EQ(lex_error(GetParam().source), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, LexerErrors,
    testing::Values(LexErrorCase{"a||b", "Unexpected '|' at line 1"},
                    LexErrorCase{"\n\nx |", "Unexpected '|' at line 3"},
                    LexErrorCase{"x = 1 # 2", "Unexpected character '#' at line 1:7"},
                    LexErrorCase{"$", "Unexpected character '$' at line 1:1"},
                    LexErrorCase{"x = %2", "Unexpected character '%' at line 1:5"},
                    LexErrorCase{"\n  \xC3\xA9t\xC3\xA9 = 1", "Unexpected character '\xC3' at line 2:3"},
                    LexErrorCase{"$10000000000000000", "stoull argument out of range"},
                    LexErrorCase{"%11111111111111111111111111111111111111111111111111111111111111111",
                                 "stoull argument out of range"}));

}  // namespace
}  // namespace zvb
