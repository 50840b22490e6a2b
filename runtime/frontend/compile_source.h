// The front end as one step: source text to a compiled main chunk and its function
// prototypes (lexer, parser with IMPORT expanded, compiler). The runtime's set-up
// hands it to the engine, whose run_source calls it.
#pragma once

#include <string>
#include <vector>

#include "engine/chunk.h"

namespace zvb {

struct SourceRunOptions;

// Compiles the text; the options' file name is stamped on the statements and the
// code, and their resolver (resolve_module when empty) finds IMPORTed modules.
// Lexer, parser and compiler errors leave as the exceptions that raised them.
void compile_source(const std::string& source, const SourceRunOptions& options, Chunk& main,
                    std::vector<FuncProto>& functions);

}  // namespace zvb
