// Expressions: the code that leaves one value on the stack for each Expr node:
// literals, variables, operators and their short-circuit forms, calls and method
// calls, indexing and member access, array and map literals, lambdas with their
// generated functions, and pipes.
#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

#include "frontend/builtin_names.h"
#include "frontend/compiler.h"

namespace zvb {

namespace {

// Names generated lambdas, process-wide so that names stay unique across compiles.
std::atomic<uint64_t> g_lambda_counter{0};

bool binary_opcode(TokenKind op, Op& out) {
    switch (op) {
        case TokenKind::PLUS: out = Op::ADD; return true;
        case TokenKind::MINUS: out = Op::SUB; return true;
        case TokenKind::STAR: out = Op::MUL; return true;
        case TokenKind::SLASH: out = Op::DIV; return true;
        case TokenKind::BACKSLASH: out = Op::IDIV; return true;
        case TokenKind::CARET: out = Op::POW; return true;
        case TokenKind::MOD: out = Op::MOD; return true;
        case TokenKind::EQUAL: out = Op::EQ; return true;
        case TokenKind::NOT_EQUAL: out = Op::NE; return true;
        case TokenKind::LESS: out = Op::LT; return true;
        case TokenKind::GREATER: out = Op::GT; return true;
        case TokenKind::LESS_EQUAL: out = Op::LE; return true;
        case TokenKind::GREATER_EQUAL: out = Op::GE; return true;
        case TokenKind::AND: out = Op::AND; return true;
        case TokenKind::OR: out = Op::OR; return true;
        case TokenKind::BAND: out = Op::BAND; return true;
        case TokenKind::BOR: out = Op::BOR; return true;
        case TokenKind::BXOR: out = Op::BXOR; return true;
        case TokenKind::SHL: out = Op::SHL; return true;
        case TokenKind::SHR: out = Op::SHR; return true;
        case TokenKind::IN: out = Op::IN; return true;
        default: return false;
    }
}

[[noreturn]] void too_many_items(int32_t line, const char* what, size_t n) {
    throw std::runtime_error("Line " + std::to_string(line) + ": too many " + what + " (" + std::to_string(n) +
                             ", at most " + std::to_string(kMaxLiteralItems) + ")");
}

// The temporary of the pipe nested `depth` pipes deep; the outermost keeps the
// historical name.
std::string pipe_temp_name(size_t depth) {
    return depth == 0 ? "__PIPE_TMP__" : "__PIPE_TMP_" + std::to_string(depth) + "__";
}

}  // namespace

void Compiler::compile_expr_or_none(const Expr* e, int32_t line) {
    if (e)
        compile_expr(*e);
    else
        emit_constant(Value(), line);
}

void Compiler::compile_expr(const Expr& e) {
    const int32_t line = e.line;
    switch (e.kind) {
        case ExprKind::INT: emit_constant(value_from_int64(e.int_value), line); return;
        case ExprKind::DOUBLE: emit_constant(value_from_double(e.float_value), line); return;
        case ExprKind::STRING: emit_constant(value_from_string(e.name), line); return;
        case ExprKind::BOOL: emit_constant(value_from_bool(e.bool_value), line); return;
        case ExprKind::VARIABLE: compile_name_read(e); return;
        case ExprKind::BINARY: compile_binary(e); return;
        case ExprKind::UNARY: {
            compile_expr_or_none(e.right, line);
            switch (e.op) {
                case TokenKind::NOT: emit(Op::NOT, line); return;
                case TokenKind::BNOT: emit(Op::BNOT, line); return;
                case TokenKind::MINUS: emit(Op::NEG, line); return;
                default: throw std::runtime_error("Unknown unary operator");
            }
        }
        case ExprKind::CALL: compile_call(e); return;
        case ExprKind::INDEX:
            compile_expr_or_none(e.left, line);
            compile_expr_or_none(e.right, line);
            emit(Op::INDEX, line);
            return;
        case ExprKind::ARRAY:
            if (e.args.size() > kMaxLiteralItems) too_many_items(line, "array elements", e.args.size());
            for (const ExprPtr& a : e.args) compile_expr_or_none(a, line);
            emit_u16(Op::MAKE_ARRAY, static_cast<uint32_t>(e.args.size()), line);
            return;
        case ExprKind::MAP: {
            const size_t n = std::min(e.keys.size(), e.args.size());
            if (n > kMaxLiteralItems) too_many_items(line, "map entries", n);
            for (size_t i = 0; i < n; ++i) {
                emit_constant(value_from_string(e.keys[i]), line);
                compile_expr_or_none(e.args[i], line);
            }
            emit_u16(Op::MAKE_OBJECT, static_cast<uint32_t>(n), line);
            return;
        }
        case ExprKind::MEMBER:
            compile_expr_or_none(e.left, line);
            emit_u16(Op::GET_FIELD, chunk_add_constant(chunk(), value_from_string(e.name), line), line);
            return;
        case ExprKind::LAMBDA: compile_lambda(e); return;
        case ExprKind::PIPE: compile_pipe(e); return;
        case ExprKind::PIPE_PLACEHOLDER:
            compile_depth_load(body.pipe_temps.empty() ? pipe_temp_name(0) : body.pipe_temps.back(), line);
            return;
    }
}

void Compiler::compile_binary(const Expr& e) {
    const int32_t line = e.line;
    if (e.op == TokenKind::ANDALSO || e.op == TokenKind::ORELSE) {
        // The left value decides when it is false (ANDALSO) or true (ORELSE) and is
        // then the result; the right operand is evaluated only otherwise.
        compile_expr_or_none(e.left, line);
        emit(Op::DUP, line);
        JumpSite decided = emit_jump(chunk(), e.op == TokenKind::ANDALSO ? Op::JUMP_IF_FALSE : Op::JUMP_IF_TRUE, line);
        emit(Op::POP, line);
        compile_expr_or_none(e.right, line);
        patch_jump(chunk(), decided);
        return;
    }
    if (e.op == TokenKind::XOR) {
        // Truth values, as AND and OR take them: exactly one side true. The two NOTs
        // make booleans of any operands (element by element for arrays).
        compile_expr_or_none(e.left, line);
        emit(Op::NOT, line);
        compile_expr_or_none(e.right, line);
        emit(Op::NOT, line);
        emit(Op::NE, line);
        return;
    }
    Op op;
    if (!binary_opcode(e.op, op)) throw std::runtime_error("Unknown binary operator");
    compile_expr_or_none(e.left, line);
    compile_expr_or_none(e.right, line);
    emit(op, line);
}

void Compiler::compile_call(const Expr& e) {
    const int32_t line = e.line;
    if (e.callee == "__METHOD__" && e.left && e.left->kind == ExprKind::MEMBER) {
        const Expr& member = *e.left;
        compile_expr_or_none(member.left, line);
        for (const ExprPtr& a : e.args) compile_expr(*a);
        emit_method_call(member.name, e.args.size(), line);
        return;
    }
    const bool own = begin_named_call(e.callee, e.written_name, line);
    for (const ExprPtr& a : e.args) compile_expr(*a);
    end_named_call(e.callee, e.args.size(), own, line);
}

// The object and then the arguments are on the stack.
void Compiler::emit_method_call(const std::string& method, size_t argc, int32_t line) {
    if (argc > kMaxCallArguments)
        throw std::runtime_error("Line " + std::to_string(line) + ": too many arguments in the call of method " +
                                 method + " (" + std::to_string(argc) + ", at most " +
                                 std::to_string(kMaxCallArguments) + ")");
    uint16_t k = chunk_add_constant(chunk(), value_from_string(method), line);
    emit_u16(Op::CALL_METHOD, k, line);
    chunk_emit_byte(chunk(), static_cast<uint32_t>(argc), line);
}

bool Compiler::begin_named_call(const std::string& callee, const std::string& written, int32_t line) {
    const std::string& own = written.empty() ? callee : written;
    if (!in_function() || own.find('.') != std::string::npos || bound_native_index(own) >= 0) return false;
    if (!is_static_name(own) && (!scope().locals.count(own) || is_global_name(own))) return false;
    compile_load_name(own, line);
    return true;
}

void Compiler::end_named_call(const std::string& callee, size_t argc, bool own_variable, int32_t line) {
    emit_call(callee, argc, line, own_variable ? Op::CALL_VALUE : Op::CALL);
}

// LAMBDA(params) USE(captures) -> body: a generated function whose parameters are the
// captures followed by the parameters; its value is the function's name, or with
// captures the ARRAY [name, captured values...] taken when the lambda is evaluated.
void Compiler::compile_lambda(const Expr& e) {
    const int32_t line = e.line;
    FuncProto proto;
    proto.name = "__LAMBDA_" + std::to_string(g_lambda_counter.fetch_add(1, std::memory_order_relaxed));
    proto.param_names = e.captures;
    proto.param_names.insert(proto.param_names.end(), e.params.begin(), e.params.end());
    if (proto.param_names.size() > kMaxCallArguments)
        throw std::runtime_error("Line " + std::to_string(line) + ": a lambda takes at most " +
                                 std::to_string(kMaxCallArguments) + " parameters and captures together");
    proto.param_count = static_cast<int32_t>(proto.param_names.size());
    // The lambda's values hold the very string the function keeps: it lives while they do.
    proto.held_name = value_from_string(proto.name);
    Value name = proto.held_name;
    compile_expression_function(std::move(proto), e.right.get(), line);

    emit_constant(std::move(name), line);
    if (e.captures.empty()) return;
    // Each capture is read from the variable its name denotes here: a global captured
    // inside a function is the global, not an unset local of the same name.
    for (const std::string& c : e.captures) compile_load_name(c, line);
    emit_u16(Op::MAKE_ARRAY, static_cast<uint32_t>(e.captures.size() + 1), line);
}

// left |> right. A name on the right is compiled as the call NAME(left) itself, so that
// X |> NAME gives what NAME(X) gives wherever and however the machine finds NAME (a
// builtin, also one a DECLARE or a host registers while the program runs, a program
// function, an ASYNC one starting its task, a variable holding a function value, O.M a
// method of the instance O) and fails as that call fails; so is OBJ.M where OBJ is no
// plain name (THIS.M, A[1].M), as the method call OBJ.M(left). A function value written
// out (a string, a lambda) is applied to the left value by __PIPE_APPLY. Any other
// right side is an ordinary expression in which "?" stands for the left value, held
// in a temporary of this pipe's own.
void Compiler::compile_pipe(const Expr& e) {
    const int32_t line = e.line;
    const Expr* right = e.right.get();
    if (right && right->kind == ExprKind::VARIABLE) {
        const bool own = begin_named_call(right->name, right->written_name, line);
        compile_expr_or_none(e.left, line);
        end_named_call(right->name, 1, own, line);
        return;
    }
    if (right && right->kind == ExprKind::MEMBER && pipe_calls_right_side(*right)) {
        compile_expr_or_none(right->left, line);
        compile_expr_or_none(e.left, line);
        emit_method_call(right->name, 1, line);
        return;
    }
    if (right && pipe_calls_right_side(*right)) {
        compile_expr(*right);
        compile_expr_or_none(e.left, line);
        emit_call("__PIPE_APPLY", 2, line);
        return;
    }
    compile_expr_or_none(e.left, line);
    const std::string temp = pipe_temp_name(body.pipe_temps.size());
    compile_depth_store(temp, line);
    body.pipe_temps.push_back(temp);
    compile_expr_or_none(right, line);
    body.pipe_temps.pop_back();
}

}  // namespace zvb
