// The parser: a hand-written recursive-descent parser from the token vector to the
// syntax tree, with IMPORT expanded while it parses.
//
// Usage: parser_init(tokens), set `resolver` (and `file_name` when the text came from
// a file), then parse_program(). There is no error recovery: the first failure ends
// the parse with a std::runtime_error whose text begins "Parse error at line N: "
// (a few fixed messages have other heads: "Line N: expected DIM after STATIC",
// "Cannot assign to expression at line N", "Parse error: expected FUNC after ASYNC"),
// or with the standard out-of-range errors of number literals; partial trees are
// released on the way out.
//
// The member functions live in several files by concern: parser_core.cpp (cursor,
// token operations, errors), parser_expressions.cpp, parser_statements.cpp (dispatch
// and the keyword statements), parser_declarations.cpp, parser_simple_statements.cpp
// (statements led by an identifier), parser_control.cpp (IF, loops, GOTO, INPUT),
// parser_blocks.cpp (ENUM, SWITCH, TRY, TYPE, destructuring) and parser_program.cpp
// (the program loop and IMPORT).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frontend/syntax_tree.h"
#include "frontend/token.h"

namespace zvb {

// Maps a module name (upper case, as IMPORT names it) to (source text, path). Two
// empty texts mean that no module was found; an empty source text is reported as
// "cannot load module" whatever the path.
using ModuleResolver = std::function<std::pair<std::string, std::string>(const std::string& name)>;

// The TypeCode of a type keyword (BOOLEAN .. DYNAMIC and their synonyms), NONE for
// any other kind.
TypeCode type_token_code(TokenKind kind);

class Parser {
public:
    // Asked for the text of each IMPORTed module; IMPORT fails while it is empty.
    ModuleResolver resolver;
    // Stamped on the statements of this text (see Stmt::file); empty for a program
    // run from text.
    std::string file_name;
    // Modules imported so far in this parse, nested imports included: a module is
    // spliced at most once per parse.
    std::set<std::string> imported;
    // How many IMPORTs enclose this parse: each parses its module in a nested parser
    // on the native stack, so a chain of modules importing each other in turn stops at
    // a fixed depth with an error (parser_program.cpp).
    int import_depth = 0;
    // The parser's own copy of the tokens; the last is always END_OF_FILE.
    std::vector<Token> tokens;
    // Index of the current token; never moves past the last token.
    uint64_t cursor = 0;
    // Statements one source statement produced beyond the one it returned (further
    // declarators of DIM and STATIC DIM); parse_statement hands them out first.
    std::deque<StmtPtr> pending;
    // The one-line IF then-branches the cursor stands in: inside one, an ELSE also ends
    // the else-branch of a one-line IF nested there, so that in
    // IF A THEN IF B THEN X ELSE Y ELSE Z the inner IF takes the first ELSE and the
    // outer one the second, as each would on a line of its own.
    int one_line_then_branches = 0;

    // program := { IMPORT name | statement }  -- the whole token vector. The outermost
    // parse (not a module's) then refuses any FUNCTION or SUB named like a builtin or
    // like a function the program declares with DECLARE ... LIB.
    StmtList parse_program();
    // One statement (or the next pending one); the cursor ends after its terminator
    // (NEWLINE or ":" consumed; END_OF_FILE and ELSE left in place).
    StmtPtr parse_statement();
    // One expression from the current token; stops in front of the first token that
    // cannot continue it.
    ExprPtr parse_expression();

    // Token operations.
    const Token& parser_peek() const;
    const Token& parser_peek_at(uint64_t k) const;  // beyond the end: the last token
    bool parser_check(TokenKind kind) const;
    Token parser_advance();  // at the last token the cursor stays
    bool parser_match(TokenKind kind);
    Token parser_expect(TokenKind kind, const std::string& description);
    void parser_expect_end_of_statement();
    void skip_statement_end();  // consecutive NEWLINEs; not colons

private:
    // Recursion depth of expressions and statements, bounded so that absurd nesting
    // fails as a parse error instead of exhausting the native stack.
    int nesting_ = 0;
    class NestingGuard {
    public:
        NestingGuard(Parser& parser, int32_t line);
        ~NestingGuard() { --parser_.nesting_; }
        NestingGuard(const NestingGuard&) = delete;
        NestingGuard& operator=(const NestingGuard&) = delete;

    private:
        Parser& parser_;
    };

    // The nesting depth at which "=" ends an expression instead of comparing (see
    // parse_statement_expression); -1 when "=" always compares.
    int equals_ends_at_ = -1;
    // How many pipes' right sides enclose the expression being parsed, a LAMBDA's body
    // counting from 0 again; "?" is refused where it is 0, since nothing is piped there.
    int pipe_rights_ = 0;

    // Expression trees are walked recursively once per level (compiling, printing,
    // renaming, releasing), and a chain of operators (A + B + C ..., postfix A[1][2]...,
    // pipes) adds one level per link without nesting: a chain longer than the limit,
    // or a tree higher than it, is "expression too complex" (parser_core.cpp).
    void check_chain_links(size_t links, int32_t line) const;
    void check_expression_height(const Expr& e, int32_t line) const;

    // Errors (parser_core.cpp). At a statement: its place (place_of).
    [[noreturn]] void fail_at(int32_t line, const std::string& what) const;
    [[noreturn]] void fail_at(const Stmt& s, const std::string& what) const;
    [[noreturn]] void fail_expected(const std::string& description) const;
    [[noreturn]] void fail_unexpected() const;
    // Whether the statement ends here, so that no (further) argument follows: COLON,
    // NEWLINE, END_OF_FILE, or the ELSE of a one-line IF, which ends every statement
    // before it whatever its arguments.
    bool at_statement_end() const;
    bool check_any(std::initializer_list<TokenKind> kinds) const;
    // Statements until the current token closes the list: one of `closers`, or END
    // followed by `end_pair` (END IF, END SUB, ...), or END_OF_FILE; pending
    // statements always join the list first.
    StmtList parse_block(std::initializer_list<TokenKind> closers,
                         TokenKind end_pair = TokenKind::END_OF_FILE);

    // Expressions (parser_expressions.cpp).
    ExprPtr parse_statement_expression();
    ExprPtr parse_binary_level(size_t level);
    ExprPtr parse_not();
    ExprPtr parse_power();
    ExprPtr parse_unary();
    ExprPtr parse_primary();
    ExprPtr parse_postfix(ExprPtr base);
    ExprPtr parse_name();
    ExprPtr parse_lambda();
    ExprPtr parse_map_literal();
    ExprList parse_argument_list();       // after "(": [expr {"," expr}] ")"
    ExprList parse_bare_argument_list();  // expr {"," expr}, no parentheses
    ExprPtr parse_member_access(ExprPtr base, int32_t line);
    bool parse_subscript(ExprPtr& base, int32_t line);
    bool is_name_part(const Token& token) const;

    // Statements led by a keyword (parser_statements.cpp).
    StmtPtr parse_print();
    StmtPtr parse_return();
    StmtPtr parse_end();
    StmtPtr parse_console_statement();
    StmtPtr parse_graphics_statement();
    StmtPtr parse_this_statement();
    StmtPtr parse_on();
    StmtPtr parse_raiseevent();
    StmtPtr parse_help();
    StmtPtr parse_module();
    StmtPtr parse_export();
    StmtPtr parse_declare();
    StmtPtr parse_async();
    StmtPtr parse_static();

    // Declarations (parser_declarations.cpp).
    StmtPtr parse_let();
    StmtPtr parse_const();
    StmtPtr parse_dim_statement();
    StmtPtr parse_dim(int32_t line);
    StmtPtr parse_sub();
    StmtPtr parse_function();
    StmtPtr parse_routine(StmtKind kind);
    std::vector<Param> parse_param_list();
    TypeCode parse_type_name();

    // Statements led by an identifier (parser_simple_statements.cpp).
    StmtPtr parse_simple_statement();
    StmtPtr parse_command_word();
    StmtPtr parse_react(std::string target, int32_t line);
    StmtPtr parse_dotted_statement();
    StmtPtr parse_indexed_target();
    StmtPtr parse_chain(ExprPtr base, int32_t line);
    StmtPtr finish_assignment_to(ExprPtr target, int32_t line);
    bool bracket_group_is_assigned() const;

    // Control flow (parser_control.cpp).
    StmtPtr parse_if();
    StmtPtr parse_for();
    StmtPtr parse_do_loop();
    StmtPtr parse_goto();
    StmtPtr parse_input();

    // Blocks (parser_blocks.cpp).
    StmtPtr parse_enum();
    StmtPtr parse_switch();
    // Fails at a CASE value written CASE IS <comparison> (other BASICs' form).
    void refuse_case_is() const;
    StmtPtr parse_try();
    StmtPtr parse_type_block();
    StmtPtr parse_destructuring();

    // Modules and the whole program (parser_program.cpp).
    StmtList parse_import();
    void check_definition_names(const StmtList& program) const;
    void check_module_definition_names(const StmtList& module, const std::string& path) const;
    // The statement's place for a message: its line, and its module file when it came
    // from one.
    std::string place_of(const Stmt& s) const;
};

// A parser over a copy of the tokens (an END_OF_FILE is appended when the vector
// lacks one), cursor 0, no resolver, no file name.
Parser parser_init(std::vector<Token> tokens);

}  // namespace zvb
