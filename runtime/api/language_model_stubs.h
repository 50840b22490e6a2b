// The two language-model builtins of this build: names reserved for loading models,
// provided only as stubs that fail with a message naming the build that has them.
// Every kind of machine a program runs on registers them (native context, embedding
// handle, the machine of an ASYNC task).
#pragma once

namespace zvb {

struct VM;

// AI.LOAD, without counts: always error 99 "AI requires ONNX build (build.bat ONNX)".
void register_ai_load(VM& vm);
// AI.LOAD_LLM, exactly one argument: error 99 "AI.LOAD_LLM requires LLM build
// (build.bat LLM)".
void register_ai_load_llm(VM& vm);

}  // namespace zvb
