// Loops and leaving blocks early: DO ... LOOP, FOR (with a step whose sign may only be
// known at run time), FOR EACH, EXIT and CONTINUE, and the bookkeeping of the
// constructs (SWITCH subjects, TRY bodies) that a jump out of them must undo.
#include <string>

#include "frontend/compiler.h"

namespace zvb {

namespace {

// Whether the step's sign is fixed by its form: absent (1), a number literal, or a
// minus sign in front of one. `negative` receives the sign.
bool literal_step(const Expr* step, bool& negative) {
    negative = false;
    if (!step) return true;
    const Expr* lit = step;
    bool minus = false;
    if (step->kind == ExprKind::UNARY && step->op == TokenKind::MINUS && step->right) {
        lit = step->right.get();
        minus = true;
    }
    if (lit->kind == ExprKind::INT) {
        negative = minus ? lit->int_value > 0 : lit->int_value < 0;
        return true;
    }
    if (lit->kind == ExprKind::DOUBLE) {
        negative = minus ? lit->float_value > 0 : lit->float_value < 0;
        return true;
    }
    return false;
}

// The name of a hidden loop variable: the base and the statement's line, plus the
// loop's number on that line from the second loop on, so that loops sharing a line
// never share their variables.
std::string hidden_loop_name(const char* base, int32_t line, uint32_t nth) {
    std::string name = base + std::to_string(line);
    if (nth > 0) name += "_" + std::to_string(nth);
    return name;
}

}  // namespace

// ---- Constructs that jumps out of must undo.

void Compiler::open_construct(OpenConstructKind kind) { body.open.push_back(OpenConstruct{kind, body.next_construct_id++}); }

void Compiler::close_construct() { body.open.pop_back(); }

void Compiler::emit_leave_constructs(size_t keep, int32_t line) {
    for (size_t i = body.open.size(); i > keep; --i)
        emit(body.open[i - 1].kind == OpenConstructKind::SWITCH_SUBJECT ? Op::POP : Op::END_TRY, line);
}

// ---- Loops.

// Inside a function the variable of a FOR or FOR EACH is the function's own, as a
// parameter is, whatever the main program names: a loop never writes the main
// program's variable, and each call of a recursive function walks its own.
void Compiler::declare_loop_variable(const std::string& name, int32_t line) {
    if (in_function() && !scope().locals.count(name)) declare_local(name, line);
}

size_t Compiler::open_loop(bool uses_continue_list) {
    LoopContext ctx;
    ctx.start = chunk().code.size();
    ctx.uses_continue_list = uses_continue_list;
    ctx.open_constructs = body.open.size();
    body.loops.push_back(std::move(ctx));
    return body.loops.back().start;
}

void Compiler::land_continues() {
    for (JumpSite j : body.loops.back().continues) patch_jump(chunk(), j);
}

void Compiler::close_loop() {
    for (JumpSite j : body.loops.back().exits) patch_jump(chunk(), j);
    body.loops.pop_back();
}

void Compiler::compile_do_loop(const Stmt& s) {
    const int32_t line = s.line;
    // With the condition after LOOP, CONTINUE goes to the condition, so the next pass
    // is tested like any other.
    const bool post_test = !s.pre_test && s.condition;
    const size_t start = open_loop(post_test);

    if (s.pre_test && s.condition) {
        compile_expr(*s.condition);
        JumpSite out = emit_jump(chunk(), s.is_while ? Op::JUMP_IF_FALSE : Op::JUMP_IF_TRUE, line);
        compile_block(s.body);
        emit_back_jump(chunk(), Op::JUMP, start, line);
        patch_jump(chunk(), out);
    } else {
        compile_block(s.body);
        if (s.condition) {
            land_continues();
            compile_expr(*s.condition);
            emit_back_jump(chunk(), s.is_while ? Op::JUMP_IF_TRUE : Op::JUMP_IF_FALSE, start, line);
        } else {
            emit_back_jump(chunk(), Op::JUMP, start, line);
        }
    }
    close_loop();
}

// FOR V = start TO limit [STEP step]. The limit and the step are evaluated on every
// pass. A step written as a number literal fixes the direction of the test (>= when
// it is negative, <= otherwise); any other step is kept in a hidden variable and its
// sign chooses the test on every pass, so a negative step held in a variable counts
// down. The step is added by FOR_ADD, which leaves the loop when a non-zero step
// leaves the counter as it was (a double past the step's precision), where the test
// would never fail.
void Compiler::compile_for(const Stmt& s) {
    const int32_t line = s.line;
    compile_expr_or_none(s.value, line);
    declare_loop_variable(s.name, line);
    compile_store_name(s.name, line);

    bool negative = false;
    const bool fixed = literal_step(s.step.get(), negative);
    std::string step_var;
    if (!fixed) {
        step_var = hidden_loop_name("__FOR_STEP_", line, body.for_step_per_line[line]++);
        compile_expr(*s.step);
        compile_depth_store(step_var, line);
    }

    const size_t top = chunk().code.size();
    JumpSite out;
    if (fixed) {
        compile_load_name(s.name, line);
        compile_expr_or_none(s.limit, line);
        emit(negative ? Op::GE : Op::LE, line);
        out = emit_jump(chunk(), Op::JUMP_IF_FALSE, line);
    } else {
        compile_depth_load(step_var, line);
        emit_constant(value_from_int64(0), line);
        emit(Op::LT, line);
        JumpSite up = emit_jump(chunk(), Op::JUMP_IF_FALSE, line);
        compile_load_name(s.name, line);
        compile_expr_or_none(s.limit, line);
        emit(Op::GE, line);
        JumpSite tested = emit_jump(chunk(), Op::JUMP, line);
        patch_jump(chunk(), up);
        compile_load_name(s.name, line);
        compile_expr_or_none(s.limit, line);
        emit(Op::LE, line);
        patch_jump(chunk(), tested);
        out = emit_jump(chunk(), Op::JUMP_IF_FALSE, line);
    }

    open_loop(true);
    compile_block(s.body);
    land_continues();

    compile_load_name(s.name, line);
    if (fixed) {
        if (s.step)
            compile_expr(*s.step);
        else
            emit_constant(value_from_int64(1), line);
    } else {
        compile_expr(*s.step);
        emit(Op::DUP, line);
        compile_depth_store(step_var, line);
    }
    body.loops.back().exits.push_back(emit_jump(chunk(), Op::FOR_ADD, line));
    compile_store_name(s.name, line);
    emit_back_jump(chunk(), Op::JUMP, top, line);
    patch_jump(chunk(), out);
    close_loop();
}

// FOR EACH V IN iterable: the iterable and the iteration state live in two hidden
// variables that FOREACH_NEXT reads on every pass.
void Compiler::compile_for_each(const Stmt& s) {
    const int32_t line = s.line;
    compile_expr_or_none(s.value, line);
    declare_loop_variable(s.name, line);
    const uint32_t nth = body.foreach_per_line[line]++;
    const std::string iter = hidden_loop_name("__FOREACH_ITER_", line, nth);
    const std::string state = hidden_loop_name("__FOREACH_STATE_", line, nth);
    compile_depth_store(iter, line);
    emit_constant(value_from_int64(0), line);
    compile_depth_store(state, line);

    const size_t top = open_loop(true);

    compile_depth_load(iter, line);
    compile_depth_load(state, line);
    JumpSite out = emit_jump(chunk(), Op::FOREACH_NEXT, line);
    compile_store_name(s.name, line);
    compile_depth_store(state, line);
    compile_block(s.body);
    land_continues();
    emit_back_jump(chunk(), Op::JUMP, top, line);
    patch_jump(chunk(), out);
    close_loop();
}

// ---- EXIT and CONTINUE. Both first undo the SWITCH subjects and TRY bodies opened
// inside the loop they leave. Outside any loop they do nothing.

void Compiler::compile_exit(const Stmt& s) {
    if (s.exit_function) {
        emit(Op::RETURN_NONE, s.line);
        return;
    }
    if (body.loops.empty()) return;
    emit_leave_constructs(body.loops.back().open_constructs, s.line);
    JumpSite j = emit_jump(chunk(), Op::JUMP, s.line);
    body.loops.back().exits.push_back(j);
}

void Compiler::compile_continue(const Stmt& s) {
    if (body.loops.empty()) return;
    emit_leave_constructs(body.loops.back().open_constructs, s.line);
    LoopContext& loop = body.loops.back();
    if (loop.uses_continue_list)
        loop.continues.push_back(emit_jump(chunk(), Op::JUMP, s.line));
    else
        emit_back_jump(chunk(), Op::JUMP, loop.start, s.line);
}

}  // namespace zvb
