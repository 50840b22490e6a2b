// Source text to compiled code in one call; each call builds its own lexer, parser
// and compiler.
#include "frontend/compile_source.h"

#include "engine/run_source.h"
#include "frontend/compiler.h"
#include "frontend/lexer.h"
#include "frontend/module_resolver.h"
#include "frontend/parser.h"

namespace zvb {

void compile_source(const std::string& source, const SourceRunOptions& options, Chunk& main,
                    std::vector<FuncProto>& functions) {
    Lexer lexer = lexer_init(source);
    Parser parser = parser_init(lexer_tokenize(lexer));
    parser.resolver = options.resolver ? options.resolver : ModuleResolver(resolve_module);
    parser.file_name = options.file_name;
    StmtList statements = parser.parse_program();
    CompiledProgram program = compile_program(statements, options.file_name, options.defined_elsewhere);
    main = std::move(program.main);
    functions = std::move(program.functions);
}

}  // namespace zvb
