// Running zvBasic source text in a machine: the front end's compiler (handed to the
// engine at set-up, engine/layers.h; it expands IMPORT through a module resolver),
// then vm_execute. Also the run-source and evaluation hooks behind EXECUTE and EVAL.
//
// Nothing survives a run but what the program leaves in the machine: globals,
// functions, constants, bindings, handlers. Every failure (lexer, parser, compiler,
// or a runtime error no TRY catches) leaves as the exception that raised it.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "engine/chunk.h"
#include "engine/value.h"
#include "platform/export.h"

namespace zvb {

struct VM;

// Finds an IMPORTed module by name: (text, path), the empty text when there is none.
// The same type as the parser's.
using ModuleResolver = std::function<std::pair<std::string, std::string>(const std::string& name)>;

// How a text is run. The defaults are those of run_source: no file name, and the
// default module search (resolve_module).
struct SourceRunOptions {
    // Stamped on the compiled code and the parsed statements (the debugger and the
    // error context read it); empty for a program given as text.
    std::string file_name;
    // Finds IMPORTed modules; empty means resolve_module.
    ModuleResolver resolver;
    // What a name is among the functions the machine already has (run_source fills it
    // in): the compiler calls such a name where it stands before ":", and one of a
    // FUNCTION without parameters where it is read alone (see the compiler).
    KnownRoutines defined_elsewhere;
};

// Runs the text as a complete program in the machine.
void run_source(VM& vm, const std::string& source);
ZVB_EXPORT void run_source(VM& vm, const std::string& source, const SourceRunOptions& options);

// The run-source hook of a machine: runs the text with one line break appended.
void native_run_source_lambda(VM& vm, const std::string& source);

// The evaluation hook of a machine: runs "LET __EVAL_RESULT__ = " + text + "\n" and
// returns the value of the global __EVAL_RESULT__ afterwards (NONE without one).
Value native_eval_lambda(VM& vm, const std::string& text);

}  // namespace zvb
