// Fuzz target of the front end: lexes and parses arbitrary bytes as a program and
// prints the tree. Every module that the input IMPORTs resolves to the input itself,
// so module renaming and splicing run on arbitrary trees too. A std::exception is the
// expected way for bad input to fail; anything else (a crash, a hang, a sanitizer
// report) is a fault.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "frontend/lexer.h"
#include "frontend/parser.h"
#include "frontend/syntax_tree_printer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        zvb::Lexer lexer = zvb::lexer_init(text);
        zvb::Parser parser = zvb::parser_init(zvb::lexer_tokenize(lexer));
        parser.resolver = [&text](const std::string& name) {
            return std::pair<std::string, std::string>(text, name + ".zvb");
        };
        zvb::StmtList program = parser.parse_program();
        (void)zvb::program_to_sexpr(program);
    } catch (const std::exception&) {
    }
    return 0;
}
