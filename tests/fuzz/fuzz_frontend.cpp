// Fuzz target of the front end: lexes and parses arbitrary bytes as a program, prints
// the tree and compiles it (without running it). Every module that the input IMPORTs
// resolves to the input itself, so module renaming and splicing run on arbitrary trees
// too. A std::exception is the expected way for bad input to fail; anything else (a
// crash, a hang, a sanitizer report), and compiled code that the machine's verifier
// rejects, is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "frontend/compiler.h"
#include "frontend/lexer.h"
#include "frontend/parser.h"
#include "frontend/syntax_tree_printer.h"

namespace {

// Whatever the compiler accepts, the machine must accept to run.
void verify_or_abort(zvb::Chunk& chunk) {
    try {
        zvb::chunk_verify(chunk);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "compiled code rejected: %s\n", e.what());
        std::abort();
    }
}

}  // namespace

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
        zvb::CompiledProgram compiled = zvb::compile_program(program, "fuzz.zvb");
        verify_or_abort(compiled.main);
        for (zvb::FuncProto& f : compiled.functions) verify_or_abort(f.chunk);
    } catch (const std::exception&) {
    }
    return 0;
}
