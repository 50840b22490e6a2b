// Helpers of the front-end tests: lexing and parsing a text in one call, modules held
// in memory, the tree as an S-expression, and the text of the error a parse raises.
#pragma once

#include <exception>
#include <map>
#include <ostream>
#include <string>

#include "frontend/lexer.h"
#include "frontend/parser.h"
#include "frontend/syntax_tree_printer.h"

namespace zvb::test {

// One row of a table: a source text and what it must give (a tree, tokens or an error
// text). Printed as the source, so a failing row names itself.
struct SourceCase {
    const char* source;
    const char* expected;
};

inline void PrintTo(const SourceCase& c, std::ostream* os) { *os << '"' << c.source << '"'; }

// The text of the exception that running f raises, or "no error".
template <typename F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

// Modules held in memory; counts how often each name was asked for.
struct MemoryModules {
    std::map<std::string, std::string> texts;
    std::map<std::string, int> asked;

    ModuleResolver resolver() {
        return [this](const std::string& name) -> std::pair<std::string, std::string> {
            ++asked[name];
            auto hit = texts.find(name);
            if (hit == texts.end()) return {};
            return {hit->second, "mods/" + name + ".zvb"};
        };
    }
};

inline Parser parser_for(const std::string& source, ModuleResolver resolver = {}) {
    Lexer lexer = lexer_init(source);
    Parser parser = parser_init(lexer_tokenize(lexer));
    parser.resolver = std::move(resolver);
    return parser;
}

inline StmtList parse_text(const std::string& source, ModuleResolver resolver = {}) {
    return parser_for(source, std::move(resolver)).parse_program();
}

inline std::string program_sexpr(const std::string& source, ModuleResolver resolver = {}) {
    return program_to_sexpr(parse_text(source, std::move(resolver)));
}

// The text of the exception that lexing and parsing the source raises, or "no error".
inline std::string parse_error(const std::string& source, ModuleResolver resolver = {}) {
    return error_of([&] { parse_text(source, std::move(resolver)); });
}

}  // namespace zvb::test
