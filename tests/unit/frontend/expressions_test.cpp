// Expressions: the precedence ladder, postfix chains, names, lambdas, maps, pipes,
// number literals, and the texts of expression errors.
#include <gtest/gtest.h>

#include "frontend_test_util.h"

namespace zvb {
namespace {

// The expression at the start of the text as an S-expression; when it stops before
// the end of the line, the token it stopped at follows as " <stop TEXT>".
std::string expr_of(const std::string& source) {
    Parser p = test::parser_for(source);
    std::string out = expr_to_sexpr(*p.parse_expression());
    if (!p.parser_check(TokenKind::NEWLINE) && !p.parser_check(TokenKind::END_OF_FILE))
        out += " <stop " + p.parser_peek().text + ">";
    return out;
}

std::string expr_error(const std::string& source) {
    return test::error_of([&] { expr_of(source); });
}

using ExprCase = test::SourceCase;

class ExpressionTrees : public testing::TestWithParam<ExprCase> {};

TEST_P(ExpressionTrees, Parse) { EXPECT_EQ(expr_of(GetParam().source), GetParam().expected); }

// The ladder, lowest first: |>, OR, AND, NOT, BOR, XOR, BAND, comparisons, shifts,
// + -, * / \ MOD, ^, prefix - and BNOT.
INSTANTIATE_TEST_SUITE_P(
    Precedence, ExpressionTrees,
    testing::Values(ExprCase{"1 + 2 * 3", "(+ 1 (* 2 3))"},
                    ExprCase{"a - b - c", "(- (- A B) C)"},
                    ExprCase{"2 ^ 3 ^ 2", "(^ 2 (^ 3 2))"},
                    ExprCase{"-2 ^ 2", "(^ (- 2) 2)"},
                    ExprCase{"2 ^ -1", "(^ 2 (- 1))"},
                    ExprCase{"BNOT x * 2", "(* (BNOT X) 2)"},
                    ExprCase{"7 \\ 2 MOD 3 / 4 * 5", "(* (/ (MOD (\\ 7 2) 3) 4) 5)"},
                    ExprCase{"1 SHL 2 + 3", "(SHL 1 (+ 2 3))"},
                    ExprCase{"a < b SHR 1", "(< A (SHR B 1))"},
                    ExprCase{"a = b = c", "(= (= A B) C)"},
                    ExprCase{"a IN b <> c", "(<> (IN A B) C)"},
                    ExprCase{"x BAND 1 = 1", "(BAND X (= 1 1))"},
                    ExprCase{"a BOR b XOR c BAND d", "(BOR A (XOR B (BAND C D)))"},
                    ExprCase{"a BXOR b", "(BXOR A B)"},
                    ExprCase{"NOT a = b", "(NOT (= A B))"},
                    ExprCase{"NOT NOT x", "(NOT (NOT X))"},
                    ExprCase{"a AND NOT b = c", "(AND A (NOT (= B C)))"},
                    ExprCase{"a OR b AND c", "(OR A (AND B C))"},
                    ExprCase{"a ORELSE b ANDALSO c OR d", "(OR (ORELSE A (ANDALSO B C)) D)"},
                    ExprCase{"a OR b |> f", "(|> (OR A B) F)"},
                    ExprCase{"a |> f |> g", "(|> (|> A F) G)"},
                    // Infix NOT means <>, unless THEN, AND, OR or a line end follows.
                    ExprCase{"a NOT b", "(<> A B)"},
                    ExprCase{"a NOT THEN", "A <stop NOT>"},
                    ExprCase{"a NOT AND b", "A <stop NOT>"},
                    ExprCase{"a NOT", "A <stop NOT>"},
                    // Infix call: a NAME@ b at the multiplicative level.
                    ExprCase{"a MAX@ b * c", "(* (call MAX A B) C)"},
                    ExprCase{"a MAX@ b ^ 2 + 1", "(+ (call MAX A (^ B 2)) 1)"}));

INSTANTIATE_TEST_SUITE_P(
    Primaries, ExpressionTrees,
    testing::Values(ExprCase{"TRUE AND FALSE", "(AND TRUE FALSE)"},
                    ExprCase{"1.5 + .5 + 2e + 1E2", "(+ (+ (+ 1.5 0.5) 2.0) 100.0)"},
                    ExprCase{"$FF + %11", "(+ 255 3)"},
                    ExprCase{"9223372036854775807", "9223372036854775807"},
                    ExprCase{"\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
                    ExprCase{"(1 + 2) * 3", "(* (+ 1 2) 3)"},
                    ExprCase{"[]", "[]"},
                    ExprCase{"[1, [2, 3]]", "[1 [2 3]]"},
                    ExprCase{"{}", "(map)"},
                    ExprCase{"{\"a\": 1, \"b\": [2], \"a\": 3}", "(map \"a\" 1 \"b\" [2] \"a\" 3)"},
                    ExprCase{"AWAIT f(1) + 1", "(+ (call AWAIT (call F 1)) 1)"},
                    ExprCase{"SHL(1, 3) + SHR(8, 1)", "(+ (call SHL 1 3) (call SHR 8 1))"},
                    ExprCase{"x SHL 3", "(SHL X 3)"},
                    ExprCase{"f()", "(call F)"},
                    ExprCase{"SQR@", "SQR@"},
                    ExprCase{"MATHS.ADD@", "MATHS.ADD@"},
                    ExprCase{"LAMBDA x, y -> x + y", "(lambda (X Y) (+ X Y))"},
                    ExprCase{"LAMBDA USE (k, m) x -> x * k", "(lambda (X) (use K M) (* X K))"},
                    ExprCase{"f(LAMBDA x -> x, 2)", "(call F (lambda (X) X) 2)"},
                    ExprCase{"x |> f(?, 1)", "(|> X (call F ? 1))"},
                    // What takes the piped value: a name, a string, NAME@, a lambda, or
                    // a "?" anywhere but in a lambda's body or a nested pipe's right side.
                    ExprCase{"x |> \"F\" |> f@", "(|> (|> X \"F\") F@)"},
                    ExprCase{"x |> LAMBDA n -> n", "(|> X (lambda (N) N))"},
                    ExprCase{"x |> [?, ?]", "(|> X [? ?])"},
                    ExprCase{"x |> (? |> f) + 1", "(|> X (+ (|> ? F) 1))"},
                    ExprCase{"x |> LAMBDA n -> (n |> ? + 1)", "(|> X (lambda (N) (|> N (+ ? 1))))"}));

// Dotted names arrive whole; postfix forms build INDEX, MEMBER and method nodes.
INSTANTIATE_TEST_SUITE_P(
    NamesAndPostfix, ExpressionTrees,
    testing::Values(ExprCase{"GFX.TEXT(1, 2, \"x\")", "(call GFX.TEXT 1 2 \"x\")"},
                    ExprCase{"obj.field", "OBJ.FIELD"},
                    ExprCase{"SOUND.STOP + a.b.c", "(+ SOUND.STOP A.B.C)"},
                    ExprCase{"a[1].b", "(member (index A 1) B)"},
                    ExprCase{"a[1].b(2, 3)", "(method (index A 1) B 2 3)"},
                    ExprCase{"THIS.m(1)", "(method THIS M 1)"},
                    ExprCase{"THIS.x", "(member THIS X)"},
                    ExprCase{"a[1, 2]", "(index (index A 1) 2)"},
                    ExprCase{"a[1][2]", "(index (index A 1) 2)"},
                    ExprCase{"a{\"k\"}", "(index A \"k\")"},
                    ExprCase{"f(1).x[0]", "(index (member (call F 1) X) 0)"},
                    ExprCase{"(a)[0]", "(index A 0)"},
                    ExprCase{"[1, 2][0]", "(index [1 2] 0)"},
                    // Literals, maps and calls of AWAIT, SHL and SHR take no postfix.
                    ExprCase{"\"abc\"[0]", "\"abc\" <stop [>"},
                    ExprCase{"{\"a\": 1}[\"a\"]", "(map \"a\" 1) <stop [>"},
                    ExprCase{"a.5", "A <stop .5>"}));

TEST(Expressions, NodesCarryTheLinesOfTheirTokens) {
    Parser p = test::parser_for("a + _\n  b");  // the continued line keeps its own number
    ExprPtr e = p.parse_expression();
    ASSERT_EQ(e->kind, ExprKind::BINARY);
    EXPECT_EQ(e->op, TokenKind::PLUS);
    EXPECT_EQ(e->line, 1);
    EXPECT_EQ(e->left->line, 1);
    EXPECT_EQ(e->right->line, 2);
    // A unary node keeps its operand on the right.
    ExprPtr neg = test::parser_for("-x").parse_expression();
    EXPECT_EQ(neg->kind, ExprKind::UNARY);
    EXPECT_EQ(neg->left, nullptr);
    EXPECT_EQ(neg->right->name, "X");
}

using ErrorCase = test::SourceCase;

class ExpressionErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ExpressionErrors, Message) { EXPECT_EQ(expr_error(GetParam().source), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressionErrors,
    testing::Values(ErrorCase{"f(1,)", "Parse error at line 1: unexpected token ')'"},
                    ErrorCase{"+5", "Parse error at line 1: unexpected token '+'"},
                    ErrorCase{"LAMBDA -> 1", "Parse error at line 1: expected parameter, got '->'"},
                    ErrorCase{"LAMBDA USE k x -> 1", "Parse error at line 1: expected '(', got 'K'"},
                    ErrorCase{"LAMBDA USE (1) x -> 1", "Parse error at line 1: expected capture var, got '1'"},
                    ErrorCase{"LAMBDA x x", "Parse error at line 1: expected '->', got 'X'"},
                    ErrorCase{"(1 + 2\n", "Parse error at line 2: expected ')', got '\\n'"},
                    ErrorCase{"[1, 2", "Parse error at line 1: expected ']', got '\\n'"},
                    ErrorCase{"a[1}", "Parse error at line 1: expected ']', got '}'"},
                    ErrorCase{"a{1]", "Parse error at line 1: expected '}', got ']'"},
                    ErrorCase{"{1: 2}", "Parse error at line 1: expected map key string, got '1'"},
                    ErrorCase{"{\"a\" 1}", "Parse error at line 1: expected ':', got '1'"},
                    ErrorCase{"{\"a\": 1", "Parse error at line 1: expected '}', got '\\n'"},
                    ErrorCase{"SHL 1", "Parse error at line 1: unexpected token 'SHL'"},
                    ErrorCase{"a NOT ELSE", "Parse error at line 1: unexpected token 'ELSE'"},
                    ErrorCase{"9223372036854775808", "stoll argument out of range"},
                    ErrorCase{"$8000000000000000", "stoll argument out of range"},
                    ErrorCase{"1e999", "stod argument out of range"}));

TEST(Expressions, AbsurdNestingFailsAsAParseError) {
    std::string deep(5000, '(');
    EXPECT_EQ(expr_error(deep + "1"), "Parse error at line 1: nesting too deep");
    EXPECT_EQ(expr_error(std::string(5000, '-') + "1"), "Parse error at line 1: nesting too deep");
    std::string powers = "2";
    for (int i = 0; i < 5000; ++i) powers += "^2";
    EXPECT_EQ(expr_error(powers), "Parse error at line 1: nesting too deep");
    std::string fine(150, '(');
    EXPECT_EQ(expr_of(fine + "1" + std::string(150, ')')), "1");
}

}  // namespace
}  // namespace zvb
