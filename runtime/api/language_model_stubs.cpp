// The language-model stubs AI.LOAD and AI.LOAD_LLM.
#include "api/language_model_stubs.h"

#include "engine/builtin_registration.h"

namespace zvb {

namespace {

Value ai_load_body(VM&, Args) { throw zvError(kErrRuntime, "AI requires ONNX build (build.bat ONNX)"); }

Value ai_load_llm_body(VM&, Args) { throw zvError(kErrRuntime, "AI.LOAD_LLM requires LLM build (build.bat LLM)"); }

}  // namespace

void register_ai_load(VM& vm) {
    // It fails the same whatever it is given, so no count of arguments is refused.
    register_row(vm, BuiltinRow{"AI.LOAD", 0, kAnyCount, ai_load_body});
}

void register_ai_load_llm(VM& vm) {
    register_row(vm, BuiltinRow{"AI.LOAD_LLM", 1, 1, ai_load_llm_body});
}

}  // namespace zvb
