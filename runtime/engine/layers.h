// What the layers above the engine hand it: the engine builds machines and runs
// compiled code, but the builtins every machine registers, the extra set-up of an
// ASYNC task's machine and the road from source text to compiled code live above
// it. The runtime's set-up (api/runtime_layers.cpp) hands them in once per process,
// when the library is loaded, before any machine can be built; the engine never
// includes the layers that provide them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/chunk.h"

namespace zvb {

struct VM;
struct SourceRunOptions;

// Compiles source text into a main chunk and its function prototypes; every failure
// (lexer, parser, compiler) leaves as the exception that raised it.
using SourceCompiler = void (*)(const std::string& source, const SourceRunOptions& options, Chunk& main,
                                std::vector<FuncProto>& functions);

struct EngineLayers {
    void (*register_core_builtins)(VM&) = nullptr;  // every machine, at construction
    void (*setup_task_machine)(VM&) = nullptr;      // an ASYNC task's machine, after the core builtins
    SourceCompiler compile_source = nullptr;        // run_source (engine/run_source.h)
    // Gives back what is left of an owner (VM::resource_owner) whose machine was shut
    // down while some of its ASYNC tasks ran: called when the last of them has ended,
    // for the files and channels they opened meanwhile.
    void (*release_owner)(uint64_t owner) = nullptr;
};

// Replaces the layers. Called once, before the first machine exists; not locked.
void engine_set_layers(const EngineLayers& layers);
// The layers handed in; members not handed in are null (a machine then starts with
// no builtins, and run_source fails).
const EngineLayers& engine_layers();

}  // namespace zvb
