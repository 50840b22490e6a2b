// Statements: the stack-neutral code of each Stmt node except the loops (see
// compiler_loops.cpp): declarations and assignments, output and input, the console
// statements, IF, SWITCH, TRY, REACT, labels and GOTO.
#include <atomic>
#include <stdexcept>
#include <string>

#include "engine/builtin_registry.h"
#include "frontend/builtin_names.h"
#include "frontend/compiler.h"
#include "frontend/syntax_tree_printer.h"

namespace zvb {

namespace {

// Names generated REACT recomputation functions, process-wide like the lambda counter.
std::atomic<uint64_t> g_react_counter{0};

[[noreturn]] void fail_line(int32_t line, const std::string& what) {
    throw std::runtime_error("Line " + std::to_string(line) + ": " + what);
}

// Exits written as one word by analogy with EXITFOR that the language does not have,
// with what leaves that construct. Alone on a line such a word is a call, which would
// fail only when reached ("Undefined function").
struct MistakenExit {
    const char* word;
    const char* instead;
};
constexpr MistakenExit kMistakenExits[] = {
    {"EXITSUB", "leave a SUB with RETURN"},
    {"EXITFUNCTION", "leave a FUNCTION with RETURN or EXITFUNC"},
    {"EXITWHILE", "leave a DO WHILE loop with EXITDO"},
};

const MistakenExit* mistaken_exit(const Stmt& s) {
    const Expr* call = s.value.get();
    if (!call || call->kind != ExprKind::CALL || !call->args.empty()) return nullptr;
    for (const MistakenExit& m : kMistakenExits)
        if (call->callee == m.word) return &m;
    return nullptr;
}

// A call written as a statement drops its result, so one of a builtin that only gives
// a value would do nothing at all: SORT A (or A |> SORT) leaves A as it was, where
// users of other BASICs expect it sorted. Such a statement is refused with the
// assignment to write.
void refuse_dropped_value(const Expr& statement, int32_t line) {
    // The builtin called last, and the value it is given first: a call's first
    // argument, or the piped value where the pipe passes it first.
    const Expr* call = &statement;
    const Expr* first = nullptr;
    if (statement.kind == ExprKind::PIPE && statement.right) {
        call = statement.right.get();
        const bool piped_first = call->kind == ExprKind::VARIABLE ||
                                 (call->kind == ExprKind::CALL && !call->args.empty() &&
                                  call->args[0]->kind == ExprKind::PIPE_PLACEHOLDER);
        if (piped_first) first = statement.left.get();
    } else if (statement.kind == ExprKind::CALL && !statement.args.empty()) {
        first = statement.args[0].get();
    }
    const std::string& name = call->kind == ExprKind::VARIABLE ? call->name : call->callee;
    if (call->kind != ExprKind::CALL && call->kind != ExprKind::VARIABLE) return;
    const GivenValue given = builtin_only_gives(name);
    if (given == GivenValue::ACTS || bound_native_index(name) < 0) return;
    const bool names_target = given != GivenValue::OTHER && first &&
                              (first->kind == ExprKind::VARIABLE || first->kind == ExprKind::INDEX ||
                               first->kind == ExprKind::MEMBER);
    const char* what = given == GivenValue::NEW_ARRAY    ? " gives a new array: "
                       : given == GivenValue::NEW_STRING ? " gives a new string: "
                                                         : " only gives a value: ";
    const std::string written = expr_to_source(statement);
    fail_line(line, name + what +
                        (names_target ? "write " + expr_to_source(*first) + " = " + written
                                      : "use it, as in X = " + written + " or PRINT " + written));
}

// An operator written as a statement computes a value and drops it: X + 1 leaves X as it
// was, where it reads as an update. Such a statement is refused with the assignment to
// write. ANDALSO and ORELSE stand alone, as their right side may be a call made for what it
// does; a bare name may be a call and is left to the call rules; a literal alone is left
// alone, as MODULE NAME is read as one and nothing else it could mean is lost.
void refuse_dropped_operation(const Expr& statement, int32_t line) {
    switch (statement.kind) {
        case ExprKind::UNARY: break;
        case ExprKind::BINARY:
            if (statement.op == TokenKind::ANDALSO || statement.op == TokenKind::ORELSE) return;
            break;
        default: return;
    }
    const std::string written = expr_to_source(statement);
    std::string use = "use it, as in X = " + written + " or PRINT " + written;
    if (statement.kind == ExprKind::BINARY) {
        const Expr& left = *statement.left;
        switch (statement.op) {
            case TokenKind::EQUAL:
            case TokenKind::NOT_EQUAL:
            case TokenKind::LESS:
            case TokenKind::GREATER:
            case TokenKind::LESS_EQUAL:
            case TokenKind::GREATER_EQUAL:
            case TokenKind::IN:
            case TokenKind::AND:
            case TokenKind::OR:
            case TokenKind::XOR: use = "test it, as in IF " + written + " THEN"; break;
            default:
                if (left.kind == ExprKind::VARIABLE || left.kind == ExprKind::INDEX || left.kind == ExprKind::MEMBER)
                    use = "write " + expr_to_source(left) + " = " + written;
        }
    }
    fail_line(line, written + " gives a value that nothing uses: " + use);
}

}  // namespace

void dependency_scan(const Expr* e, std::vector<std::string>& out) {
    if (!e) return;
    if (e->kind == ExprKind::VARIABLE) {
        bool seen = false;
        for (const std::string& n : out) seen = seen || n == e->name;
        if (!seen) out.push_back(e->name);
    }
    dependency_scan(e->left.get(), out);
    dependency_scan(e->right.get(), out);
    for (const ExprPtr& a : e->args) dependency_scan(a.get(), out);
}

uint8_t type_code_to_tag(TypeCode code) {
    switch (code) {
        case TypeCode::NONE: return 0;
        case TypeCode::BOOLEAN: return 1;
        case TypeCode::BYTE:
        case TypeCode::CHAR: return 2;
        case TypeCode::INT16: return 3;
        case TypeCode::INT32: return 4;
        case TypeCode::INT64: return 5;
        case TypeCode::FLOAT16: return 6;
        case TypeCode::FLOAT32: return 7;
        case TypeCode::FLOAT64: return 8;
        case TypeCode::STRING: return 9;
        case TypeCode::OBJECT: return 10;
        case TypeCode::TENSOR: return 11;
        case TypeCode::ARRAY:
        case TypeCode::DYNAMIC: return 12;
    }
    return 0;
}

void Compiler::compile_block(const StmtList& body) {
    for (const StmtPtr& s : body) compile_statement(*s);
}

void Compiler::compile_statement(const Stmt& s) {
    const int32_t line = s.line;
    // A console statement: its arguments, then the builtin of the same name.
    auto console_call = [&](const char* name, bool from_args) {
        size_t argc = 1;
        if (from_args) {
            for (const ExprPtr& a : s.args) compile_expr(*a);
            argc = s.args.size();
        } else {
            compile_expr_or_none(s.value, line);
        }
        emit_call(name, argc, line);
        emit(Op::POP, line);
    };
    switch (s.kind) {
        case StmtKind::LET: compile_let(s); return;
        case StmtKind::DIM:
            if (s.is_static)
                compile_static_dim(s);
            else
                compile_dim(s);
            return;
        case StmtKind::PRINT: compile_print(s); return;
        case StmtKind::INPUT: compile_input(s); return;
        case StmtKind::GOTO: compile_goto(s); return;
        case StmtKind::LABEL: compile_label(s); return;
        case StmtKind::IF: compile_if(s); return;
        case StmtKind::SUB:
        case StmtKind::FUNCTION: compile_function(s); return;
        case StmtKind::DO_LOOP: compile_do_loop(s); return;
        case StmtKind::FOR: compile_for(s); return;
        case StmtKind::RETURN:
            if (s.value) {
                compile_expr(*s.value);
                emit(Op::RETURN, line);
            } else {
                emit(Op::RETURN_NONE, line);
            }
            return;
        case StmtKind::EXPRESSION:
            if (const MistakenExit* m = mistaken_exit(s))
                if (!is_routine_name(m->word) && bound_native_index(m->word) < 0)
                    fail_line(line, std::string("there is no ") + m->word + ": " + m->instead);
            if (s.value) {
                refuse_dropped_value(*s.value, line);
                refuse_dropped_operation(*s.value, line);
            }
            compile_expr_or_none(s.value, line);
            emit(Op::POP, line);
            return;
        case StmtKind::ASSIGN:
            compile_expr_or_none(s.value, line);
            compile_store_name(s.name, line);
            return;
        case StmtKind::INDEX_ASSIGN: compile_indexed_assign(s); return;
        case StmtKind::DESTRUCTURE: compile_destructure(s); return;
        case StmtKind::ENUM:
            for (const EnumMember& m : s.enum_members) {
                emit_constant(value_from_int64(m.value), line);
                emit_u16(Op::STORE_GLOBAL, name_slot(s.decl_name + "." + m.name, line), line);
            }
            return;
        case StmtKind::SWITCH: compile_switch(s); return;
        case StmtKind::TRY: compile_try(s); return;
        case StmtKind::THROW:
            if (s.value)
                compile_expr(*s.value);
            else
                emit_constant(value_from_string("User error"), line);
            emit(Op::THROW, line);
            return;
        case StmtKind::TYPE: compile_type(s); return;
        case StmtKind::FOR_EACH: compile_for_each(s); return;
        case StmtKind::SLEEP: console_call("SLEEP", false); return;
        case StmtKind::STOP: emit(Op::STOP, line); return;
        case StmtKind::END: emit(Op::END_ABORT, line); return;
        case StmtKind::CLS: console_call("CLS", true); return;
        case StmtKind::LOCATE: console_call("LOCATE", true); return;
        case StmtKind::COLOR: console_call("COLOR", true); return;
        case StmtKind::CURSOR: console_call("CURSOR", false); return;
        case StmtKind::OPTION:
            // OPTION NOCOLOR: an option word that is no variable is the option's name.
            if (s.value && s.value->kind == ExprKind::VARIABLE && !is_known_variable(s.value->name)) {
                emit_constant(value_from_string(s.value->name), line);
                emit_call("OPTION", 1, line);
                emit(Op::POP, line);
                return;
            }
            console_call("OPTION", false);
            return;
        case StmtKind::EXIT: compile_exit(s); return;
        case StmtKind::CONTINUE: compile_continue(s); return;
        case StmtKind::REACT: compile_react(s); return;
    }
}

// ---- Declarations and assignments.

void Compiler::compile_let(const Stmt& s) {
    const int32_t line = s.line;
    compile_expr_or_none(s.value, line);
    if (s.type_code != TypeCode::NONE) {
        emit(Op::CAST, line);
        chunk_emit_byte(chunk(), type_code_to_tag(s.type_code), line);
    }
    if (s.is_const) {
        // A constant is a global; declared inside a function it is read as one there.
        if (in_function()) scope().declared_constants.insert(s.name);
        uint16_t n = name_slot(s.name, line);
        emit_u16(Op::STORE_GLOBAL, n, line);
        emit_u16(Op::MARK_CONST, n, line);
    } else if (!in_function()) {
        emit_u16(Op::STORE_GLOBAL, name_slot(s.name, line), line);
    } else {
        emit_u16(Op::STORE_LOCAL, declare_local(s.name, line), line);
    }
}

void Compiler::compile_dim_initial_value(const Stmt& s, bool with_init) {
    const int32_t line = s.line;
    if (s.value) {
        compile_expr(*s.value);
        return;
    }
    if (!s.text.empty() && type_names.count(s.text)) {
        const std::string& type = s.text;
        emit_call(type + ".__NEW__", 0, line);
        if (!with_init) return;
        const std::string init = type + ".INIT";
        if (s.ctor_args.empty()) {
            // An INIT that needs arguments is not called without them.
            if (argless_inits.count(init)) {
                emit(Op::DUP, line);
                emit_call(init, 1, line);
                emit(Op::POP, line);
            }
            return;
        }
        if (!init_methods.count(init))
            fail_line(line, "type '" + type + "' has no SUB INIT \xE2\x80\x94 cannot pass constructor arguments");
        emit(Op::DUP, line);
        for (const ExprPtr& a : s.ctor_args) compile_expr(*a);
        emit_call(init, s.ctor_args.size() + 1, line);
        emit(Op::POP, line);
        return;
    }
    switch (s.type_code) {
        case TypeCode::STRING: emit_constant(value_from_string(""), line); return;
        case TypeCode::OBJECT: emit_u16(Op::MAKE_OBJECT, 0, line); return;
        case TypeCode::ARRAY:
        case TypeCode::DYNAMIC: emit_u16(Op::MAKE_ARRAY, 0, line); return;
        default: emit_constant(value_from_int64(0), line); return;
    }
}

namespace {

bool dim_casts(TypeCode t) {
    return t != TypeCode::NONE && t != TypeCode::OBJECT && t != TypeCode::ARRAY && t != TypeCode::DYNAMIC;
}

}  // namespace

void Compiler::compile_dim(const Stmt& s) {
    const int32_t line = s.line;
    compile_dim_initial_value(s, true);
    if (dim_casts(s.type_code)) {
        emit(Op::CAST, line);
        chunk_emit_byte(chunk(), type_code_to_tag(s.type_code), line);
    }
    if (!in_function()) {
        emit_u16(Op::STORE_GLOBAL, name_slot(s.name, line), line);
        return;
    }
    if (scope().params.count(s.name))
        fail_line(line, "DIM '" + s.name + "' shadows function parameter '" + s.name +
                            "' (BASIC identifiers are case-insensitive). "
                            "Rename the local \xE2\x80\x94 assigning to it would silently overwrite the parameter.");
    emit_u16(Op::STORE_LOCAL, declare_local(s.name, line), line);
}

void Compiler::compile_static_dim(const Stmt& s) {
    const int32_t line = s.line;
    if (!in_function()) fail_line(line, "STATIC DIM is only allowed inside a FUNC or SUB");
    CompilerScope& sc = scope();
    if (sc.params.count(s.name)) fail_line(line, "STATIC DIM '" + s.name + "' shadows function parameter");
    if (sc.statics.count(s.name)) fail_line(line, "STATIC DIM '" + s.name + "' redeclared");
    if (sc.chunk.statics.size() >= kMaxChunkTableEntries)
        fail_line(line, "too many STATIC DIM variables in one function (at most 65536)");
    const uint16_t t = static_cast<uint16_t>(sc.chunk.statics.size());
    sc.chunk.statics.emplace_back();
    sc.chunk.static_once.push_back(0);
    sc.statics.emplace(s.name, t);
    // The initializer runs the first time control reaches the declaration.
    JumpSite once = emit_static_once(chunk(), t, line);
    compile_dim_initial_value(s, false);
    if (dim_casts(s.type_code)) {
        emit(Op::CAST, line);
        chunk_emit_byte(chunk(), type_code_to_tag(s.type_code), line);
    }
    emit_u16(Op::STORE_STATIC, t, line);
    patch_jump(chunk(), once);
}

void Compiler::compile_indexed_assign(const Stmt& s) {
    const int32_t line = s.line;
    if (s.args.empty()) {
        if (s.indices.empty()) {  // never made by the parser: a plain assignment
            compile_expr_or_none(s.value, line);
            compile_store_name(s.name, line);
            return;
        }
        compile_load_name(s.name, line);
        if (s.indices.size() == 1) {
            compile_expr(*s.indices[0]);
            compile_expr_or_none(s.value, line);
            emit(Op::INDEX_STORE, line);
            return;
        }
        if (s.indices.size() > kMaxIndexStoreIndexes)
            fail_line(line, "too many indexes in one assignment (" + std::to_string(s.indices.size()) +
                                ", at most " + std::to_string(kMaxIndexStoreIndexes) + ")");
        for (const ExprPtr& i : s.indices) compile_expr(*i);
        compile_expr_or_none(s.value, line);
        emit(Op::MULTI_INDEX_STORE, line);
        chunk_emit_byte(chunk(), static_cast<uint32_t>(s.indices.size()), line);
        return;
    }
    compile_expr(*s.args[0]);
    if (s.text == "__INDEX__" && s.args.size() >= 2)
        compile_expr(*s.args[1]);
    else
        emit_constant(value_from_string(s.text), line);
    compile_expr_or_none(s.value, line);
    emit(Op::INDEX_STORE, line);
}

void Compiler::compile_destructure(const Stmt& s) {
    const int32_t line = s.line;
    if (s.target_names.empty()) {
        // The group form: hidden temporaries, then one assignment per target. A plain
        // target goes to the variable its name denotes (inside a function a global
        // stays the global), so the parser's LETs are stored by name here.
        for (const StmtPtr& part : s.body) {
            if (part->kind != StmtKind::LET || part->is_const) {
                compile_statement(*part);
                continue;
            }
            compile_expr_or_none(part->value, part->line);
            if (is_destructuring_temp(part->name))
                compile_depth_store(part->name, part->line);
            else
                compile_store_name(part->name, part->line);
        }
        return;
    }
    compile_expr_or_none(s.value, line);
    for (size_t i = 0; i < s.target_names.size(); ++i) {
        emit(Op::DUP, line);
        emit_constant(value_from_int64(static_cast<int64_t>(i)), line);
        emit(Op::INDEX, line);
        compile_store_name(s.target_names[i], line);
    }
    emit(Op::POP, line);
}

// ---- Output and input.

void Compiler::compile_print(const Stmt& s) {
    const int32_t line = s.line;
    for (size_t i = 0; i < s.args.size(); ++i) {
        if (i < s.separators.size() && s.separators[i] == 1) emit(Op::PRINT_SPACE, line);
        compile_expr(*s.args[i]);
        emit(Op::PRINT, line);
    }
    if (s.newline) emit(Op::PRINT_NEWLINE, line);
}

void Compiler::compile_input(const Stmt& s) {
    const int32_t line = s.line;
    if (s.value) {
        compile_expr(*s.value);
        emit(Op::PRINT, line);
        if (s.newline) {
            emit_constant(value_from_string("? "), line);
            emit(Op::PRINT, line);
        }
    } else {
        emit_constant(value_from_string("? "), line);
        emit(Op::PRINT, line);
    }
    // The machine's INPUT writes a global at main level and a local slot inside a
    // function. A name that denotes anything else (a global or a static inside a
    // function, a dotted member path) is read into a hidden variable first and then
    // stored by name.
    const bool direct = in_function() ? !is_static_name(s.name) && !is_global_name(s.name)
                                      : s.name.find('.') == std::string::npos;
    if (direct) {
        emit_u16(Op::INPUT, name_slot(s.name, line), line);
        return;
    }
    // INPUT writes a main-level slot as a global.
    const std::string hidden = "__INPUT__";
    if (in_function()) {
        emit_u16(Op::INPUT, declare_local(hidden, line), line);
        compile_depth_load(hidden, line);
    } else {
        const uint16_t n = name_slot(hidden, line);
        emit_u16(Op::INPUT, n, line);
        emit_u16(Op::LOAD_GLOBAL, n, line);
    }
    compile_store_name(s.name, line);
}

// ---- Conditionals and blocks.

void Compiler::compile_if(const Stmt& s) {
    const int32_t line = s.line;
    std::vector<JumpSite> to_end;
    for (const SwitchCase& c : s.cases) {
        if (!c.match_value) {
            compile_block(c.body);
            continue;
        }
        compile_expr(*c.match_value);
        JumpSite next = emit_jump(chunk(), Op::JUMP_IF_FALSE, line);
        compile_block(c.body);
        to_end.push_back(emit_jump(chunk(), Op::JUMP, line));
        patch_jump(chunk(), next);
    }
    for (JumpSite j : to_end) patch_jump(chunk(), j);
}

// The subject stays on the stack until the end of the SWITCH; each case tests a DUP of
// it. A DEFAULT case has no test and falls through into the tests of the cases after
// it.
void Compiler::compile_switch(const Stmt& s) {
    const int32_t line = s.line;
    compile_expr_or_none(s.value, line);
    open_construct(OpenConstructKind::SWITCH_SUBJECT);
    std::vector<JumpSite> to_end;
    for (const SwitchCase& c : s.cases) {
        if (c.values.empty() && !c.match_value) {
            compile_block(c.body);
            continue;
        }
        std::vector<JumpSite> to_body;
        std::vector<JumpSite> to_next_test;
        auto land_next_tests = [&] {
            for (JumpSite j : to_next_test) patch_jump(chunk(), j);
            to_next_test.clear();
        };
        auto test_equal = [&](const Expr& v) {
            land_next_tests();
            emit(Op::DUP, line);
            compile_expr(v);
            emit(Op::EQ, line);
            to_body.push_back(emit_jump(chunk(), Op::JUMP_IF_TRUE, line));
        };
        if (c.match_value) test_equal(*c.match_value);
        for (const CaseValue& v : c.values) {
            if (!v.low) continue;
            if (!v.high) {
                test_equal(*v.low);
                continue;
            }
            land_next_tests();
            emit(Op::DUP, line);
            compile_expr(*v.low);
            emit(Op::GE, line);
            to_next_test.push_back(emit_jump(chunk(), Op::JUMP_IF_FALSE, line));
            emit(Op::DUP, line);
            compile_expr(*v.high);
            emit(Op::LE, line);
            to_body.push_back(emit_jump(chunk(), Op::JUMP_IF_TRUE, line));
        }
        land_next_tests();
        JumpSite next_case = emit_jump(chunk(), Op::JUMP, line);
        for (JumpSite j : to_body) patch_jump(chunk(), j);
        compile_block(c.body);
        to_end.push_back(emit_jump(chunk(), Op::JUMP, line));
        patch_jump(chunk(), next_case);
    }
    for (JumpSite j : to_end) patch_jump(chunk(), j);
    close_construct();
    emit(Op::POP, line);
}

// TRY body END_TRY, then a jump over the handler; the handler (CATCH body) is where
// the TRY's distance points; FINALLY follows both.
void Compiler::compile_try(const Stmt& s) {
    const int32_t line = s.line;
    JumpSite handler = emit_jump(chunk(), Op::TRY, line);
    open_construct(OpenConstructKind::TRY_BODY);
    compile_block(s.body);
    close_construct();
    emit(Op::END_TRY, line);
    JumpSite over = emit_jump(chunk(), Op::JUMP, line);
    patch_jump(chunk(), handler);
    compile_block(s.catch_body);
    patch_jump(chunk(), over);
    compile_block(s.finally_body);
}

// REACT target = expression: a generated function recomputes the expression;
// REACT_BIND registers the binding with the names the expression reads, and the
// target gets its first value.
void Compiler::compile_react(const Stmt& s) {
    const int32_t line = s.line;
    FuncProto proto;
    proto.name = "__REACT_" + s.name + "_" + std::to_string(g_react_counter.fetch_add(1, std::memory_order_relaxed));
    // The binding holds the very string the function keeps: it lives while the binding
    // or this code does.
    proto.held_name = value_from_string(proto.name);
    Value function_name = proto.held_name;
    compile_expression_function(std::move(proto), s.value.get(), line);

    std::vector<std::string> dependencies;
    dependency_scan(s.value.get(), dependencies);
    if (dependencies.size() > kMaxLiteralItems)
        fail_line(line, "REACT expression reads too many names (at most " + std::to_string(kMaxLiteralItems) + ")");

    // The target's first value is stored once the binding is made, so that a binding
    // REACT_BIND refuses (a cycle) leaves the target as it was.
    compile_expr_or_none(s.value, line);
    emit_constant(value_from_string(s.name), line);
    emit_constant(value_from_string(s.text), line);
    emit_constant(std::move(function_name), line);
    for (const std::string& d : dependencies) emit_constant(value_from_string(d), line);
    emit_u16(Op::MAKE_ARRAY, static_cast<uint32_t>(dependencies.size()), line);
    emit_call("REACT_BIND", 4, line);
    emit(Op::POP, line);
    compile_store_name(s.name, line);
}

// ---- Labels and GOTO (resolved when the body ends, compiler_passes.cpp).

// NAME ":" where a statement begins is a label, unless NAME is a SUB or FUNCTION:
// then it is that call, as NAME alone on its line would be, and no GOTO reaches it.
void Compiler::compile_label(const Stmt& s) {
    if (s.value && is_routine_name(s.value->callee)) {
        compile_expr(*s.value);
        emit(Op::POP, s.line);
        return;
    }
    body.labels[s.text] = LabelSite{chunk().code.size(), body.open};
}

bool Compiler::is_routine_name(const std::string& name) const {
    return routine_names.count(name) != 0 || (defined_elsewhere && defined_elsewhere(name) != KnownRoutine::NONE);
}

// The code's own declaration of a name decides over the machine's: a hot reload may
// give a FUNCTION parameters it had none of.
bool Compiler::is_argless_function(const std::string& name) const {
    if (argless_functions.count(name)) return true;
    if (routine_names.count(name) || !defined_elsewhere) return false;
    return defined_elsewhere(name) == KnownRoutine::BARE_CALL;
}

void Compiler::compile_goto(const Stmt& s) {
    JumpSite j = emit_jump(chunk(), Op::JUMP_ABS, s.line);
    body.fixups.push_back(LabelFixup{s.text, j.operand_offset, s.line, body.open});
}

}  // namespace zvb
