// The road from source text to a run: lex, parse, compile, vm_execute. Each call
// builds its own lexer, parser and compiler and shares nothing with other calls.
#include "engine/run_source.h"

#include "engine/vm.h"
#include "frontend/compiler.h"
#include "frontend/lexer.h"
#include "frontend/module_resolver.h"

namespace zvb {

void run_source(VM& vm, const std::string& source) { run_source(vm, source, SourceRunOptions()); }

void run_source(VM& vm, const std::string& source, const SourceRunOptions& options) {
    CompiledProgram program;
    {
        Lexer lexer = lexer_init(source);
        Parser parser = parser_init(lexer_tokenize(lexer));
        parser.resolver = options.resolver ? options.resolver : ModuleResolver(resolve_module);
        parser.file_name = options.file_name;
        StmtList statements = parser.parse_program();
        program = compile_program(statements, options.file_name);
    }
    vm_execute(vm, program.main, std::move(program.functions));
}

void native_run_source_lambda(VM& vm, const std::string& source) { run_source(vm, source + "\n"); }

Value native_eval_lambda(VM& vm, const std::string& text) {
    run_source(vm, "LET __EVAL_RESULT__ = " + text + "\n");
    auto it = vm.global_slots.find("__EVAL_RESULT__");
    if (it == vm.global_slots.end() || it->second >= vm.globals.size()) return Value();
    return vm.globals[it->second];
}

}  // namespace zvb
