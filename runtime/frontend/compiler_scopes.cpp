// The compiler's frame: the compile order of a whole program, hoisting of global
// names, scopes and the classification of every name as global, local or static,
// and the compilation of FUNCTION, SUB and TYPE into prototypes.
#include <stdexcept>
#include <string>
#include <utility>

#include "frontend/builtin_names.h"
#include "frontend/compiler.h"

namespace zvb {

namespace {

// Names that are global inside every function, whether or not the program assigns
// them: the error variables of TRY and the constants of the core table.
const char* const kSeededGlobals[] = {"ERR", "ERL", "ERRMSG$", "STACK$", "PI", "E", "VBNEWLINE", "VBCRLF", "VBTAB"};

bool is_dotted(const std::string& name) { return name.find('.') != std::string::npos; }

[[noreturn]] void fail_line(int32_t line, const std::string& what) {
    throw std::runtime_error("Line " + std::to_string(line) + ": " + what);
}

bool is_routine(const Stmt& s) { return s.kind == StmtKind::FUNCTION || s.kind == StmtKind::SUB; }

}  // namespace

Compiler compiler_new() {
    Compiler c;
    c.scopes.emplace_back();
    return c;
}

CompiledProgram compile_program(const StmtList& program, const std::string& source_file,
                                KnownRoutines defined_elsewhere) {
    Compiler c = compiler_new();
    c.defined_elsewhere = std::move(defined_elsewhere);
    c.compile(program, source_file);
    CompiledProgram out;
    out.main = std::move(c.main_chunk());
    out.functions = std::move(c.functions);
    return out;
}

// ---- Compile order.

void Compiler::compile(const StmtList& program, const std::string& source_file) {
    main_chunk().source_file = source_file;
    for (const char* name : kSeededGlobals) global_names.insert(name);
    hoist_global_names(program);
    collect_routine_names(program);
    // Types first, so that a DIM AS T anywhere knows T and its INIT before T's own
    // statement is compiled.
    for (const StmtPtr& s : program)
        if (s->kind == StmtKind::TYPE) register_type(*s);
    compile_main(program);
}

void Compiler::compile_main(const StmtList& program) {
    for (const StmtPtr& s : program)
        if (is_routine(*s)) compile_statement(*s);
    for (const StmtPtr& s : program)
        if (!is_routine(*s)) compile_statement(*s);
    chunk_emit(main_chunk(), Op::END, 0);
    resolve_labels();
    peephole_fuse(main_chunk());
    intern_native_calls(main_chunk());
    for (FuncProto& f : functions) {
        peephole_fuse(f.chunk);
        intern_native_calls(f.chunk);
    }
}

// Every SUB and FUNCTION wherever it stands (at the top, in a block, inside another
// SUB or FUNCTION: all are the program's), and every SUB and FUNCTION a DECLARE names.
void Compiler::collect_routine_names(const StmtList& list) {
    for (const StmtPtr& s : list) {
        if (is_routine(*s)) {
            routine_names.insert(s->decl_name);
            if (s->kind == StmtKind::FUNCTION && s->params.empty()) argless_functions.insert(s->decl_name);
        } else {
            std::string declared = foreign_declared_name(*s);
            if (!declared.empty()) routine_names.insert(std::move(declared));
        }
        for_each_nested_body(*s, [this](const StmtList& body) { collect_routine_names(body); });
    }
}

// The names the main program writes anywhere in its own code (blocks included, no
// function body) are its globals, and so are an ENUM's members and the names a REACT
// binding reads: a binding watches globals, wherever they are assigned (this text, an
// earlier EXECUTE, the host), so they are globals in the recomputing function too.
void Compiler::hoist_global_names(const StmtList& program) {
    for_each_body_statement(program, [this](const Stmt& s) {
        for_each_written_name(s, [this](const std::string& name, bool) { global_names.insert(name); });
        if (s.kind == StmtKind::ENUM)
            for (const EnumMember& m : s.enum_members) global_names.insert(s.decl_name + "." + m.name);
        if (s.kind == StmtKind::REACT) {
            std::vector<std::string> deps;
            dependency_scan(s.value.get(), deps);
            for (std::string& d : deps) global_names.insert(std::move(d));
        }
    });
}

// ---- Names.

bool Compiler::is_global_name(const std::string& name) const {
    // Hidden variables live in a slot of the running frame at every level.
    if (is_destructuring_temp(name)) return false;
    if (!in_function() || is_dotted(name)) return true;
    const CompilerScope& sc = scopes.back();
    if (sc.declared_constants.count(name)) return true;
    if (sc.locals.count(name)) return false;
    return global_names.count(name) != 0;
}

uint16_t Compiler::name_slot(const std::string& name, int32_t line) {
    CompilerScope& sc = scope();
    auto it = sc.locals.find(name);
    if (it != sc.locals.end()) return it->second;
    uint16_t n = chunk_intern_name(sc.chunk, name, line);
    if (!in_function() || (!global_names.count(name) && !is_dotted(name) && !sc.declared_constants.count(name)))
        sc.locals.emplace(name, n);
    return n;
}

uint16_t Compiler::declare_local(const std::string& name, int32_t line) {
    CompilerScope& sc = scope();
    sc.declared_constants.erase(name);
    auto it = sc.locals.find(name);
    if (it != sc.locals.end()) return it->second;
    uint16_t n = chunk_intern_name(sc.chunk, name, line);
    sc.locals.emplace(name, n);
    return n;
}

bool Compiler::is_static_name(const std::string& name) const { return scopes.back().statics.count(name) != 0; }

uint16_t Compiler::static_slot(const std::string& name) const { return scopes.back().statics.at(name); }

bool Compiler::is_known_variable(const std::string& name) const {
    if (is_static_name(name)) return true;
    if (in_function()) {
        const CompilerScope& sc = scopes.back();
        if (sc.locals.count(name) || sc.declared_constants.count(name)) return true;
    }
    return global_names.count(name) != 0;
}

// A load or store of the variable the name denotes: a static, else a global or a
// local by the classification above.
void Compiler::emit_name_access(const std::string& name, int32_t line, bool store) {
    if (is_static_name(name)) {
        emit_u16(store ? Op::STORE_STATIC : Op::LOAD_STATIC, static_slot(name), line);
        return;
    }
    const bool global = is_global_name(name);
    const Op op = global ? (store ? Op::STORE_GLOBAL : Op::LOAD_GLOBAL) : (store ? Op::STORE_LOCAL : Op::LOAD_LOCAL);
    emit_u16(op, name_slot(name, line), line);
}

// Inside a function, a variable the function has (a parameter, a static, a DIM, LET
// or loop variable) or writes anywhere in its body, also further down, is read as that
// variable; in a module under the name as written, which renaming may have made the
// name of one of the module's functions. Any other name of a FUNCTION without
// parameters (the code's own, or in text compiled apart the machine's) is its call,
// unless the main program assigns the name. A builtin's name
// inside a function reads as at main level, where LOAD_GLOBAL gives the global of that
// name when one is set and else the builtin's result, rather than as a fresh local
// that reads NONE.
void Compiler::compile_name_read(const Expr& e) {
    const int32_t line = e.line;
    const std::string& written = e.written_name.empty() ? e.name : e.written_name;
    if (in_function()) {
        const CompilerScope& sc = scope();
        if (is_static_name(written) || sc.locals.count(written) || sc.declared_constants.count(written) ||
            sc.written.count(written)) {
            compile_load_name(written, line);
            return;
        }
    }
    if (is_argless_function(e.name) && !global_names.count(e.name)) {
        emit_call(e.name, 0, line);
        return;
    }
    if (in_function() && !is_dotted(written) && !global_names.count(written) && bound_native_index(written) >= 0) {
        emit_u16(Op::LOAD_GLOBAL, chunk_intern_name(chunk(), written, line), line);
        return;
    }
    compile_load_name(written, line);
}

// A load or store of a hidden variable (loop state, a pipe's value): a slot of the
// running frame, also at main level, so each run of a compiled unit has its own. Text
// run by EXECUTE or EVAL in the middle of a loop or pipe, even on the same line
// number or the same text again, never touches the outer run's hidden variables.
void Compiler::emit_depth_access(const std::string& name, int32_t line, bool store) {
    emit_u16(store ? Op::STORE_LOCAL : Op::LOAD_LOCAL, declare_local(name, line), line);
}

// ---- Emission.

size_t Compiler::emit(Op op, int32_t line) { return chunk_emit(chunk(), op, line); }

void Compiler::emit_u16(Op op, uint32_t operand, int32_t line) {
    chunk_emit(chunk(), op, line);
    chunk_emit_u16(chunk(), operand, line);
}

void Compiler::emit_constant(Value v, int32_t line) { compile_constant(chunk(), std::move(v), line); }

void Compiler::emit_call(const std::string& callee, size_t argc, int32_t line, Op op) {
    if (argc > kMaxCallArguments)
        fail_line(line, "too many arguments in the call of " + callee + " (" + std::to_string(argc) +
                            ", at most " + std::to_string(kMaxCallArguments) + ")");
    uint16_t k = chunk_add_constant(chunk(), value_from_string(callee), line);
    emit_u16(op, k, line);
    chunk_emit_byte(chunk(), static_cast<uint32_t>(argc), line);
}

// ---- Function bodies.

void Compiler::push_function_scope(const std::string& source_file) {
    enclosing_bodies.push_back(std::move(body));
    body = BodyState();
    CompilerScope sc;
    sc.is_function = true;
    sc.chunk.source_file = source_file;
    scopes.push_back(std::move(sc));
}

Chunk Compiler::pop_function_scope() {
    resolve_labels();
    Chunk c = std::move(scopes.back().chunk);
    scopes.pop_back();
    body = std::move(enclosing_bodies.back());
    enclosing_bodies.pop_back();
    return c;
}

void Compiler::compile_expression_function(FuncProto proto, const Expr* value, int32_t line) {
    push_function_scope("");
    for (const std::string& p : proto.param_names) declare_local(p, line);
    compile_expr_or_none(value, line);
    emit(Op::RETURN, line);
    proto.chunk = pop_function_scope();
    functions.push_back(std::move(proto));
}

void Compiler::compile_function(const Stmt& s) {
    const bool is_sub = s.kind == StmtKind::SUB;
    if (s.params.size() > kMaxCallArguments)
        fail_line(s.line, std::string(is_sub ? "SUB " : "FUNCTION ") + s.decl_name + " declares " +
                              std::to_string(s.params.size()) + " parameters (at most " +
                              std::to_string(kMaxCallArguments) + ")");
    FuncProto proto;
    proto.name = s.decl_name;
    proto.param_count = static_cast<int32_t>(s.params.size());
    for (const Param& p : s.params) proto.param_names.push_back(p.name);
    proto.is_sub = is_sub;
    proto.is_async = !is_sub && s.is_async;

    push_function_scope(s.file.empty() ? main_chunk().source_file : s.file);
    for (const Param& p : s.params) {
        declare_local(p.name, s.line);
        scope().params.insert(p.name);
    }
    std::unordered_set<std::string>& written = scope().written;
    for_each_body_statement(s.body, [&written](const Stmt& st) {
        for_each_written_name(st, [&written](const std::string& name, bool) { written.insert(name); });
    });
    compile_block(s.body);
    if (is_sub) {
        emit(Op::RETURN_NONE, s.line);
    } else {
        emit_constant(Value(), s.line);
        emit(Op::RETURN, s.line);
    }
    proto.chunk = pop_function_scope();
    functions.push_back(std::move(proto));
}

// ---- TYPE declarations.

void Compiler::register_type(const Stmt& s) {
    type_names.insert(s.decl_name);
    const std::string init = s.decl_name + ".INIT";
    for (const StmtPtr& m : s.body) {
        if (m->decl_name != init) continue;
        init_methods.insert(init);
        if (m->params.size() < 2) argless_inits.insert(init);
    }
}

void Compiler::compile_type(const Stmt& s) {
    register_type(s);
    const std::string dispose = s.decl_name + ".DISPOSE";
    for (const StmtPtr& m : s.body)
        if (m->decl_name == dispose && m->params.size() != 1)
            fail_line(m->line, "SUB DISPOSE must not take parameters");
    for (const StmtPtr& m : s.body) compile_statement(*m);

    // The constructor T.__NEW__: a new OBJECT with its type mark and every field at its
    // default. Empty OBJECT and ARRAY defaults are made afresh by each call, so no two
    // instances share one container.
    FuncProto ctor;
    ctor.name = s.decl_name + ".__NEW__";
    Chunk& c = ctor.chunk;
    const uint16_t type_k = chunk_add_constant(c, value_from_string(s.decl_name), 0);
    const uint16_t mark_k = chunk_add_constant(c, value_from_string("__TYPE__"), 0);
    chunk_emit(c, Op::MAKE_OBJECT, 0);
    chunk_emit_u16(c, 0, 0);
    chunk_emit(c, Op::DUP, 0);
    chunk_emit(c, Op::PUSH_CONST, 0);
    chunk_emit_u16(c, mark_k, 0);
    chunk_emit(c, Op::PUSH_CONST, 0);
    chunk_emit_u16(c, type_k, 0);
    chunk_emit(c, Op::INDEX_STORE, 0);
    for (const Field& f : s.fields) {
        chunk_emit(c, Op::DUP, 0);
        compile_constant(c, value_from_string(f.name), 0);
        switch (f.type_code) {
            case TypeCode::BOOLEAN: compile_constant(c, value_from_bool(false), 0); break;
            case TypeCode::STRING: compile_constant(c, value_from_string(""), 0); break;
            case TypeCode::OBJECT:
                chunk_emit(c, Op::MAKE_OBJECT, 0);
                chunk_emit_u16(c, 0, 0);
                break;
            case TypeCode::ARRAY:
            case TypeCode::DYNAMIC:
                chunk_emit(c, Op::MAKE_ARRAY, 0);
                chunk_emit_u16(c, 0, 0);
                break;
            default: compile_constant(c, value_from_int64(0), 0); break;
        }
        chunk_emit(c, Op::INDEX_STORE, 0);
    }
    chunk_emit(c, Op::RETURN, 0);
    functions.push_back(std::move(ctor));
}

}  // namespace zvb
