// Helpers of the compiler tests: compiling a text, a compact listing of a chunk, the
// text of a compile error, and running a compiled program with captured output.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <map>
#include <string>

#include "engine/builtin_registry.h"
#include "engine/convert.h"
#include "engine/run_source.h"
#include "engine/vm.h"
#include "frontend/compiler.h"
#include "unit/frontend/frontend_test_util.h"

namespace zvb::test {

inline CompiledProgram compile_text(const std::string& source) { return compile_program(parse_text(source), ""); }

inline std::string compile_error(const std::string& source) {
    return error_of([&] { compile_text(source); });
}

// One instruction per entry, "; " between: the name and what its operands denote
// (slot names, constants, callee names and counts, jump targets as offsets). A call
// bound to a builtin's index reads as a CALL unless `show_native` is set, since which
// names are builtins depends on what the process has registered so far. The parser's
// destructuring temporaries, numbered process-wide, are renumbered from 0 in the order
// the listing meets them.
inline std::string listing(const Chunk& c, bool show_native = false) {
    std::string out;
    std::map<std::string, std::string> temps;
    auto slot = [&](uint16_t n) {
        const std::string& name = c.slot_names.at(n);
        if (name.rfind("__destr_", 0) != 0) return name;
        auto it = temps.find(name);
        if (it == temps.end()) it = temps.emplace(name, "__destr_" + std::to_string(temps.size())).first;
        return it->second;
    };
    for (size_t p = 0; p < c.code.size();) {
        const uint8_t* b = c.code.data() + p;
        const Op op = static_cast<Op>(b[0]);
        if (!out.empty()) out += "; ";
        out += op == Op::CALL_NATIVE && !show_native ? "CALL" : opcode_name(b[0]);
        auto constant = [&](uint16_t k) {
            const Value& v = c.constants.at(k);
            return v.type == ValueType::STRING ? "\"" + value_to_string(v) + "\"" : value_to_string(v);
        };
        size_t target;
        switch (op) {
            case Op::PUSH_CONST:
            case Op::GET_FIELD: out += " " + constant(read_u16(b + 1)); break;
            case Op::LOAD_LOCAL:
            case Op::STORE_LOCAL:
            case Op::LOAD_GLOBAL:
            case Op::STORE_GLOBAL:
            case Op::INPUT:
            case Op::MARK_CONST:
            case Op::RETURN_LOCAL: out += " " + slot(read_u16(b + 1)); break;
            case Op::LOAD_STATIC:
            case Op::STORE_STATIC:
            case Op::MAKE_ARRAY:
            case Op::MAKE_OBJECT: out += " " + std::to_string(read_u16(b + 1)); break;
            case Op::CAST:
            case Op::MULTI_INDEX_STORE: out += " " + std::to_string(b[1]); break;
            case Op::CALL:
            case Op::CALL_VALUE:
            case Op::CALL_METHOD: out += " " + value_to_string(c.constants.at(read_u16(b + 1))) + "/" + std::to_string(b[3]); break;
            case Op::CALL_NATIVE: out += " " + native_name_by_index(read_u16(b + 1)) + "/" + std::to_string(b[3]); break;
            case Op::ADD_LC:
            case Op::SUB_LC:
            case Op::MUL_LC:
            case Op::LT_LC:
            case Op::GT_LC:
            case Op::LE_LC:
            case Op::GE_LC:
            case Op::EQ_LC:
            case Op::NE_LC: out += " " + slot(read_u16(b + 1)) + "," + constant(read_u16(b + 3)); break;
            default:
                if (decode_jump_target(c, p, target)) {
                    if (op == Op::STATIC_ONCE) out += " " + std::to_string(read_u16(b + 1));
                    out += " ->" + std::to_string(target);
                }
                break;
        }
        p += static_cast<size_t>(opcode_length(b[0]));
    }
    return out;
}

inline const FuncProto* function_named(const CompiledProgram& p, const std::string& name) {
    for (const FuncProto& f : p.functions)
        if (f.name == name) return &f;
    return nullptr;
}

inline std::string function_listing(const CompiledProgram& p, const std::string& name, bool show_native = false) {
    const FuncProto* f = function_named(p, name);
    return f ? listing(f->chunk, show_native) : "no function " + name;
}

// A machine with the core builtins whose output is captured.
struct Machine {
    VM vm;
    std::string out;
    Machine() {
        vm.output_sink = [this](std::string_view text) { out.append(text); };
    }
};

// Runs the text in a fresh machine; returns the output, or the output followed by
// "!" and the error's text when the run fails.
inline std::string run_text(const std::string& source) {
    Machine m;
    try {
        run_source(m.vm, source);
    } catch (const std::exception& e) {
        return m.out + "!" + e.what();
    }
    return m.out;
}

}  // namespace zvb::test
