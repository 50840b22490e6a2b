// The compiler: the parser's statement list to one main Chunk plus the FuncProtos of
// the program's functions, subs, type methods and constructors, lambdas and REACT
// recomputations.
//
// One Compiler serves one compile: compiler_new(), compiler_compile() once, then take
// `main_chunk()` and `functions`. Every compile error is a std::runtime_error
// ("Line N: ...", "Undefined label: X", "Unknown binary operator"); nothing compiled
// before the error survives.
//
// The work is split by concern: compiler_scopes.cpp (compile order, hoisting, name
// classification, FUNCTION/SUB/TYPE), compiler_expressions.cpp,
// compiler_statements.cpp, compiler_loops.cpp (DO, FOR, FOR EACH, EXIT, CONTINUE and
// leaving blocks early) and compiler_passes.cpp (labels, peephole fusion, native-call
// interning).
//
// Names: inside a function a name is a local unless it is a known global (seeded, or
// assigned at main level anywhere in the program), is dotted, is a static of the
// function or a constant the function declared. At main level every name is global.
// Every store goes to the variable its name denotes by these rules; LET, DIM and the
// FOR variable inside a function always make a local. A name read without "()" that
// is no variable there (not the function's own, which it writes anywhere in its body,
// nor a known global) is the call of the program's FUNCTION of that name that takes no
// parameter, or, inside a function, reads like the same name at main level: a builtin
// taking no arguments gives its result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/chunk.h"
#include "frontend/syntax_tree.h"

namespace zvb {

// Byte operands of the encoding, named by what they count.
constexpr size_t kMaxCallArguments = 255;     // CALL, CALL_NATIVE, CALL_METHOD argument count byte
constexpr size_t kMaxIndexStoreIndexes = 255;  // MULTI_INDEX_STORE index count byte
constexpr size_t kMaxLiteralItems = 65535;    // MAKE_ARRAY / MAKE_OBJECT item count

// A construct whose run-time state a jump out of it (EXIT, CONTINUE, GOTO) must undo:
// a SWITCH keeps its subject on the stack, a TRY body keeps a handler record.
enum class OpenConstructKind : uint8_t { SWITCH_SUBJECT, TRY_BODY };

struct OpenConstruct {
    OpenConstructKind kind;
    uint32_t id;  // unique within one body; tells two constructs of a kind apart
    bool operator==(const OpenConstruct& o) const { return kind == o.kind && id == o.id; }
};

// One open loop, innermost last.
struct LoopContext {
    size_t start = 0;                 // where a backward CONTINUE of a DO loop goes
    std::vector<JumpSite> exits;      // EXIT jumps, patched past the loop
    std::vector<JumpSite> continues;  // CONTINUE jumps, patched where the next pass begins
    bool uses_continue_list = false;  // false: CONTINUE jumps back to `start`
    size_t open_constructs = 0;       // constructs open when the loop began
};

// A GOTO waiting for its label.
struct LabelFixup {
    std::string label;
    size_t operand_offset;  // the u16 operand of its JUMP_ABS
    int32_t line;
    std::vector<OpenConstruct> open;  // constructs open at the GOTO
};

struct LabelSite {
    size_t offset;
    std::vector<OpenConstruct> open;  // constructs open at the label
};

// The compile state of one body (the main program or one function) that a nested
// function body sets aside while it is compiled.
struct BodyState {
    std::map<std::string, LabelSite> labels;
    std::vector<LabelFixup> fixups;
    std::vector<LoopContext> loops;
    std::vector<OpenConstruct> open;  // innermost last
    uint32_t next_construct_id = 0;
    // Temporaries of the pipes whose right side is being compiled, innermost last.
    std::vector<std::string> pipe_temps;
    // Loops with hidden variables seen per source line (FOR EACH, and FOR with a step
    // known only at run time), so that loops sharing a line get variables of their own.
    std::unordered_map<int32_t, uint32_t> foreach_per_line;
    std::unordered_map<int32_t, uint32_t> for_step_per_line;
};

struct CompilerScope {
    Chunk chunk;
    std::unordered_map<std::string, uint16_t> locals;  // name -> slot
    std::unordered_set<std::string> params;
    std::unordered_map<std::string, uint16_t> statics;  // name -> index into chunk.statics
    bool is_function = false;
    // Constants declared in this function: globals, so its reads reach them.
    std::unordered_set<std::string> declared_constants;
    // Every name the function's body writes as a variable, wherever in the body: its
    // own (or the global of that name), never a call of a builtin or FUNCTION.
    std::unordered_set<std::string> written;
};

class Compiler {
public:
    std::vector<CompilerScope> scopes;  // main program at the bottom, current body last
    std::vector<FuncProto> functions;   // in the order their compilation finished
    BodyState body;                     // labels, loops and temporaries of the current body
    std::vector<BodyState> enclosing_bodies;  // set aside while a function body is compiled
    std::set<std::string> type_names;
    std::set<std::string> init_methods;   // "T.INIT" of the types that declare INIT
    std::set<std::string> argless_inits;  // those whose INIT takes only THIS
    std::set<std::string> global_names;   // seeded, then hoisted
    // The names a statement NAME ":" calls rather than labels: the program's SUBs and
    // FUNCTIONs wherever they stand (modules' included, as renamed) and the SUBs and
    // FUNCTIONs it DECLAREs, and, through `defined_elsewhere`, the functions of the
    // machine the code will run in (text run by EXECUTE calling the program's SUB).
    std::set<std::string> routine_names;
    // The program's FUNCTIONs that take no parameter: a read of such a name that is no
    // variable calls it (is_argless_function adds the machine's).
    std::set<std::string> argless_functions;
    KnownRoutines defined_elsewhere;

    // Compiles the program; afterwards main_chunk() and `functions` are the result.
    void compile(const StmtList& program, const std::string& source_file);

    Chunk& main_chunk() { return scopes.front().chunk; }
    Chunk& chunk() { return scopes.back().chunk; }
    CompilerScope& scope() { return scopes.back(); }
    bool in_function() const { return scopes.size() > 1; }

    // ---- Names (compiler_scopes.cpp).
    bool is_global_name(const std::string& name) const;
    uint16_t name_slot(const std::string& name, int32_t line);
    uint16_t declare_local(const std::string& name, int32_t line);
    bool is_static_name(const std::string& name) const;
    uint16_t static_slot(const std::string& name) const;
    // Pops the top of the stack into the variable the name denotes.
    void compile_store_name(const std::string& name, int32_t line) { emit_name_access(name, line, true); }
    // Pushes the value of the variable the name denotes.
    void compile_load_name(const std::string& name, int32_t line) { emit_name_access(name, line, false); }
    // A name read as a value (a VARIABLE node): a variable, or the call of a builtin or
    // FUNCTION that the name, written without "()", stands for.
    void compile_name_read(const Expr& e);
    // By depth alone: the global at main level, a local of the function otherwise.
    void compile_depth_store(const std::string& name, int32_t line) { emit_depth_access(name, line, true); }
    void compile_depth_load(const std::string& name, int32_t line) { emit_depth_access(name, line, false); }
    // Whether the name is a variable the compiler knows of in the current body: a
    // static, a local, or a known global.
    bool is_known_variable(const std::string& name) const;

    // ---- Bodies (compiler_scopes.cpp).
    // A function body: a new scope, and the enclosing body's labels, loops and
    // temporaries set aside until the body is finished (its labels resolved).
    void push_function_scope(const std::string& source_file);
    Chunk pop_function_scope();
    // A generated function whose body returns one expression (a lambda, a REACT
    // recomputation): its parameters are proto.param_names; appended to `functions`.
    void compile_expression_function(FuncProto proto, const Expr* value, int32_t line);
    void compile_function(const Stmt& s);  // FUNCTION and SUB
    void register_type(const Stmt& s);
    void compile_type(const Stmt& s);

    // ---- Expressions (compiler_expressions.cpp).
    void compile_expr(const Expr& e);
    // An absent expression (never left by the parser where one is required) pushes NONE.
    void compile_expr_or_none(const Expr* e, int32_t line);
    void compile_expr_or_none(const ExprPtr& e, int32_t line) { compile_expr_or_none(e.get(), line); }

    // ---- Statements (compiler_statements.cpp).
    void compile_statement(const Stmt& s);
    void compile_block(const StmtList& body);

    // ---- Loops and leaving blocks (compiler_loops.cpp).
    void compile_do_loop(const Stmt& s);
    void compile_for(const Stmt& s);
    void compile_for_each(const Stmt& s);
    void declare_loop_variable(const std::string& name, int32_t line);
    void compile_exit(const Stmt& s);
    void compile_continue(const Stmt& s);
    // Opens a loop starting here (returns its start), lands its CONTINUE jumps here,
    // and closes it with its EXIT jumps landing here.
    size_t open_loop(bool uses_continue_list);
    void land_continues();
    void close_loop();
    // Opens and closes a SWITCH subject or TRY body for the jumps that leave it.
    void open_construct(OpenConstructKind kind);
    void close_construct();
    // Emits what undoes the constructs open beyond the first `keep` (innermost first).
    void emit_leave_constructs(size_t keep, int32_t line);

    // ---- Passes (compiler_passes.cpp).
    // Patches the GOTOs of the current body and empties its label table.
    void resolve_labels();

    // Emission shorthands on the current chunk.
    size_t emit(Op op, int32_t line);
    void emit_u16(Op op, uint32_t operand, int32_t line);
    void emit_constant(Value v, int32_t line);
    // CALL (or CALL_VALUE) of CALLEE with `argc` arguments.
    void emit_call(const std::string& callee, size_t argc, int32_t line, Op op = Op::CALL);

private:
    void emit_name_access(const std::string& name, int32_t line, bool store);
    void emit_depth_access(const std::string& name, int32_t line, bool store);
    void compile_main(const StmtList& program);
    void hoist_global_names(const StmtList& program);
    void collect_routine_names(const StmtList& list);

    // Expressions.
    void compile_binary(const Expr& e);
    void compile_call(const Expr& e);
    void emit_method_call(const std::string& method, size_t argc, int32_t line);
    // The call of CALLEE with `argc` arguments, in two halves around the code of the
    // arguments; `written` is the name as the source wrote it where a module's renaming
    // made CALLEE of it (empty otherwise). Inside a function that has a variable of
    // that name of its own (a parameter, a DIM or LET, a loop variable, a STATIC, a
    // lambda's parameter or capture), the call reaches that variable's value before
    // any program function of the name: its value is loaded first and CALL_VALUE calls
    // it, with CALLEE for a value that is no function. A builtin's name always calls
    // the builtin. Returns whether the call goes through the variable.
    bool begin_named_call(const std::string& callee, const std::string& written, int32_t line);
    void end_named_call(const std::string& callee, size_t argc, bool own_variable, int32_t line);
    void compile_lambda(const Expr& e);
    void compile_pipe(const Expr& e);

    // Statements.
    void compile_let(const Stmt& s);
    void compile_dim(const Stmt& s);
    void compile_static_dim(const Stmt& s);
    void compile_dim_initial_value(const Stmt& s, bool with_init);
    void compile_input(const Stmt& s);
    void compile_print(const Stmt& s);
    void compile_indexed_assign(const Stmt& s);
    void compile_destructure(const Stmt& s);
    void compile_if(const Stmt& s);
    void compile_switch(const Stmt& s);
    void compile_try(const Stmt& s);
    void compile_react(const Stmt& s);
    void compile_goto(const Stmt& s);
    void compile_label(const Stmt& s);
    bool is_routine_name(const std::string& name) const;
    // One of `argless_functions`, or through `defined_elsewhere` a FUNCTION of the
    // machine without parameters that this code does not declare again.
    bool is_argless_function(const std::string& name) const;
};

// Tag of the ValueType that CAST converts a declared TypeCode to.
uint8_t type_code_to_tag(TypeCode code);

// Every VARIABLE name of the expression, once each, in pre-order (node, left, right,
// arguments): the names a REACT binding depends on.
void dependency_scan(const Expr* e, std::vector<std::string>& out);

// The result of one compile.
struct CompiledProgram {
    Chunk main;
    std::vector<FuncProto> functions;
};

// A fresh compiler with the main scope pushed.
Compiler compiler_new();
// Compiles the statement list in one call: compiler_new, compile, result taken.
// `defined_elsewhere`, when given, tells the functions the machine already has.
CompiledProgram compile_program(const StmtList& program, const std::string& source_file,
                                KnownRoutines defined_elsewhere = {});

// The passes that finish a chunk in place (offsets and lengths unchanged).
void peephole_fuse(Chunk& chunk);
void intern_native_calls(Chunk& chunk);

}  // namespace zvb
