// The run loop: operators with their fast paths, jumps, output, statics, constants,
// stopping and ending, the loop head's periodic round and trace, and the errors of
// the instructions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/media_services.h"
#include "vm_test_support.h"

namespace zvb::test {
namespace {

Value global(Machine& m, const char* name) { return m.vm.globals[m.vm.global_slots.at(name)]; }

// The result of `op` applied to the operands pushed in order.
Value eval(std::initializer_list<Value> operands, Op op) {
    // Operands are pushed in order, so the first is the left operand; the result goes to the
    // global R and is read once the run ends.
    Program p;
    for (const Value& v : operands) p.push(v);
    p.op(op).store("R").end();
    Machine m;
    run(m, p);
    return global(m, "R");
}

// NaN and the int64 limits drive the overflow and NaN edge cases below.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const int64_t kMax = std::numeric_limits<int64_t>::max();
const int64_t kMin = std::numeric_limits<int64_t>::min();

struct BinaryCase {
    Value a, b;
    Op op;
    const char* expected;
};

// The result as show() writes it, or "error CODE: TEXT" for a failure.
void expect_binary_results(const std::vector<BinaryCase>& cases) {
    // Failures reach the test as zvError thrown from run; turning them into "error CODE: TEXT"
    // lets successes and failures share one comparison.
    for (const BinaryCase& c : cases) {
        std::string got;
        try {
            got = show(eval({c.a, c.b}, c.op));
        } catch (const zvError& e) {
            got = "error " + std::to_string(e.code) + ": " + e.what();
        }
        EXPECT_EQ(got, c.expected) << show(c.a) << " " << opcode_name(static_cast<uint8_t>(c.op)) << " " << show(c.b);
    }
}

// Integer results that overflow become FLOAT64: kMax + 1, kMin * -1 and kMin IDIV -1 all give 2^63
// as a double, while (kMin + 1) - 1 stays INT64. IDIV truncates toward zero (-7 IDIV 2 is -3) and
// MOD keeps the dividend's sign (-7 MOD 2 is -1). MOD by zero and kMin MOD -1 give 0 instead of
// failing.
TEST(Arithmetic, FastPathsAndGeneralRules) {
    // Float IDIV gives INT64 when the truncated result fits (7.5 IDIV 2 is 3) and stays FLOAT64
    // otherwise, including inf and nan. Text minus text removes every occurrence (banana less an
    // is ba), and text times a count repeats it from either side. SUB, DIV and POW of text with a
    // number fail with code 11. An array with a scalar works element by element, and AND and OR
    // give BOOLEAN from the operands' truth.
    expect_binary_results({
        {I(2), I(3), Op::ADD, "INT64:5"},
        {I(kMax), I(1), Op::ADD, "FLOAT64:9223372036854775808"},
        {I(kMin), I(1), Op::SUB, "FLOAT64:-9223372036854777856"},  // the next double out
        {I(kMin + 1), I(1), Op::SUB, "INT64:-9223372036854775808"},
        {I(kMin), I(-1), Op::MUL, "FLOAT64:9223372036854775808"},
        {I(7), I(2), Op::IDIV, "INT64:3"},
        {I(-7), I(2), Op::IDIV, "INT64:-3"},
        {I(kMin), I(-1), Op::IDIV, "FLOAT64:9223372036854775808"},
        {I(-7), I(2), Op::MOD, "INT64:-1"},
        {I(5), I(0), Op::MOD, "INT64:0"},
        {I(kMin), I(-1), Op::MOD, "INT64:0"},
        {I(7), I(2), Op::DIV, "FLOAT64:3.5"},
        {I(2), I(10), Op::POW, "FLOAT64:1024"},
        {F(1.5), F(2.25), Op::ADD, "FLOAT64:3.75"},
        {F(7.5), F(2.0), Op::IDIV, "INT64:3"},
        {F(1e19), F(1.0), Op::IDIV, "FLOAT64:10000000000000000000"},
        {F(-INFINITY), F(2.0), Op::IDIV, "FLOAT64:-inf"},
        {F(NAN), F(2.0), Op::IDIV, "FLOAT64:nan"},
        {F(1e19), I(1), Op::IDIV, "FLOAT64:10000000000000000000"},
        {F(-7.5), F(2.0), Op::MOD, "FLOAT64:-1.5"},
        {F(5.0), F(0.0), Op::MOD, "FLOAT64:0"},
        {F(1.0), F(4.0), Op::DIV, "FLOAT64:0.25"},
        {value_from_date(86400), F(1), Op::ADD, "FLOAT64:86401"},  // a date plus a number is a number
        {I(2), F(0.5), Op::ADD, "FLOAT64:2.5"},
        {typed(ValueType::INT32, 4), I(5), Op::MUL, "INT64:20"},
        {S("banana"), S("an"), Op::SUB, "STRING:ba"},
        {S("abc"), I(3), Op::MUL, "STRING:abcabcabc"},
        {I(2), S("ab"), Op::MUL, "STRING:abab"},
        {S("x"), I(1), Op::ADD, "STRING:x1"},
        {S("12"), I(1), Op::SUB, "error 11: Type mismatch: STRING - INT64 (VAL turns a text into a number)"},
        {I(3), S("hello"), Op::DIV, "error 11: Type mismatch: INT64 / STRING (VAL turns a text into a number)"},
        {S("x"), I(2), Op::POW, "error 11: Type mismatch: STRING ^ INT64 (VAL turns a text into a number)"},
        {A({I(1), I(2)}), I(10), Op::ADD, "ARRAY:[11, 12]"},
        {I(6), I(3), Op::BAND, "INT64:2"},
        {I(6), I(3), Op::BOR, "INT64:7"},
        {I(6), I(3), Op::BXOR, "INT64:5"},
        {I(1), I(4), Op::SHL, "INT64:16"},
        {I(-16), I(2), Op::SHR, "INT64:-4"},
        {A({I(1), I(2)}), I(1), Op::BAND, "ARRAY:[1, 0]"},
        {I(1), S("a"), Op::CONCAT, "STRING:1a"},
        {B(true), I(0), Op::AND, "BOOLEAN:FALSE"},
        {B(false), S("x"), Op::OR, "BOOLEAN:TRUE"},
        {A({I(1), I(0)}), I(1), Op::AND, "ARRAY:[TRUE, FALSE]"},
    });
}

TEST(Arithmetic, Comparisons) {
    // NaN equals itself under EQ, while NE against 1 and LT and GE with NaN all give FALSE. An
    // array compared with a scalar gives one BOOLEAN per element.
    expect_binary_results({
        {I(1), I(2), Op::LT, "BOOLEAN:TRUE"},
        {I(2), I(2), Op::GE, "BOOLEAN:TRUE"},
        {I(2), I(3), Op::NE, "BOOLEAN:TRUE"},
        {F(kNaN), F(kNaN), Op::EQ, "BOOLEAN:TRUE"},
        {F(kNaN), F(1), Op::NE, "BOOLEAN:FALSE"},
        {F(kNaN), F(1), Op::LT, "BOOLEAN:FALSE"},
        {F(kNaN), F(1), Op::GE, "BOOLEAN:FALSE"},
        {F(1.5), I(1), Op::GT, "BOOLEAN:TRUE"},
        {S("a"), S("b"), Op::LT, "BOOLEAN:TRUE"},
        {S("5"), I(0), Op::EQ, "BOOLEAN:TRUE"},  // text compared with a number reads as 0
        {A({I(1), I(3)}), I(2), Op::LT, "ARRAY:[TRUE, FALSE]"},
    });
}

TEST(Arithmetic, UnaryOperators) {
    EXPECT_EQ(show(eval({I(5)}, Op::NEG)), "INT64:-5");
    // NEG of kMin overflows to FLOAT64 2^63. NONE and TRUE negate to floats (-0 and -1), and a
    // BYTE negates to INT64.
    EXPECT_EQ(show(eval({I(kMin)}, Op::NEG)), "FLOAT64:9223372036854775808");
    EXPECT_EQ(show(eval({F(2.5)}, Op::NEG)), "FLOAT64:-2.5");
    EXPECT_EQ(show(eval({Value()}, Op::NEG)), "FLOAT64:-0");
    EXPECT_EQ(show(eval({B(true)}, Op::NEG)), "FLOAT64:-1");
    EXPECT_EQ(show(eval({typed(ValueType::BYTE, 3)}, Op::NEG)), "INT64:-3");
    // NEG of a text splits it into its characters: "aé" yields two items, the second holding the
    // two bytes of é.
    Value split = eval({S("a\xC3\xA9")}, Op::NEG);
    ASSERT_EQ(value_as_array(split)->items.size(), 2u);
    EXPECT_EQ(value_text(value_as_array(split)->items[1]).size(), 2u);
    EXPECT_EQ(show(eval({I(0)}, Op::BNOT)), "INT64:-1");
    EXPECT_EQ(show(eval({A({I(0), I(5)})}, Op::BNOT)), "ARRAY:[-1, -6]");
    EXPECT_EQ(show(eval({B(true)}, Op::NOT)), "BOOLEAN:FALSE");
    EXPECT_EQ(show(eval({S("")}, Op::NOT)), "BOOLEAN:TRUE");
    EXPECT_EQ(show(eval({A({I(0), I(1)})}, Op::NOT)), "ARRAY:[TRUE, FALSE]");
}

TEST(Arithmetic, CastConvertsToTheTag) {
    Program p;
    // The output shows the first CAST truncating 3.7 to 3 and the second making a value that
    // CONCAT joins with its copy into 11.
    p.push(F(3.7)).op(Op::CAST, 5).println().push(I(1)).op(Op::CAST, 9).op(Op::DUP).op(Op::CONCAT).println().end();
    EXPECT_EQ(output_of(p), "3\n11\n");
}

// The fused local-and-constant instructions give what the unfused sequence gives.
TEST(Arithmetic, FusedInstructionsMatchTheUnfusedSequence) {
    const std::pair<Op, Op> ops[] = {{Op::ADD_LC, Op::ADD}, {Op::SUB_LC, Op::SUB}, {Op::MUL_LC, Op::MUL},
                                     {Op::LT_LC, Op::LT},   {Op::GT_LC, Op::GT},   {Op::LE_LC, Op::LE},
                                     {Op::GE_LC, Op::GE},   {Op::EQ_LC, Op::EQ},   {Op::NE_LC, Op::NE}};
    const std::pair<Value, Value> operands[] = {
        {I(7), I(3)},       {I(kMax), I(2)},          {F(2.5), F(0.5)},    {F(kNaN), F(kNaN)},
        {I(2), F(0.5)},     {S("banana"), S("an")},   {S("ab"), I(2)},     {A({I(1), I(2)}), I(3)},
        {Value(), I(1)},
    };
    // The result, or the error's text (a text minus a number is one).
    auto outcome = [](const Value& local, const Value& constant, Op fused, Op plain) {
        Program p;
        p.local("L").push(local).op(Op::STORE_LOCAL, 0);
        // Op::NOP marks the unfused form, where the plain sequence loads the local, pushes the
        // constant and applies the plain operator.
        if (fused != Op::NOP)
            p.op(fused, 0, p.a.constant(constant)).store("R");
        else
            p.op(Op::LOAD_LOCAL, 0).push(constant).op(plain).store("R");
        p.end();
        Machine m;
        try {
            run(m, p);
        } catch (const zvError& e) {
            // Errors are compared as text, so a fused form must fail with the same message as its
            // plain sequence.
            return std::string("error: ") + e.what();
        }
        return show(global(m, "R"));
    };
    for (const auto& [fused, plain] : ops) {
        for (const auto& [local, constant] : operands) {
            EXPECT_EQ(outcome(local, constant, fused, plain), outcome(local, constant, Op::NOP, plain))
                << opcode_name(static_cast<uint8_t>(fused)) << " " << show(local) << " " << show(constant);
        }
    }
}

struct ErrorCase {
    const char* what;
    std::function<void(Program&)> body;  // emits the failing instruction at line 7
    int32_t code;
    const char* message;
};

TEST(Errors, EachInstructionFailureHasItsCodeMessageAndLine) {
    auto raw = [](std::vector<uint8_t> bytes) {
        return [bytes](Program& p) {
            for (uint8_t b : bytes) {
                p.chunk.code.push_back(b);
                p.chunk.lines.push_back(7);
            }
        };
    };
    // Integer DIV by zero has its own message, and a float IDIV by NaN counts as division by zero.
    // Stack underflow has code 41 for ADD, POP, PRINT and a conditional jump alike.
    const ErrorCase cases[] = {
        {"int IDIV 0", [](Program& p) { p.push(I(5)).push(I(0)).line(7).op(Op::IDIV); }, 12, "Division by zero"},
        {"float DIV 0", [](Program& p) { p.push(F(1)).push(F(0)).line(7).op(Op::DIV); }, 12, "Division by zero"},
        {"float IDIV NaN", [](Program& p) { p.push(F(1)).push(F(kNaN)).line(7).op(Op::IDIV); }, 12,
         "Division by zero"},
        {"int DIV 0", [](Program& p) { p.push(I(1)).push(I(0)).line(7).op(Op::DIV); }, 12,
         "Division by zero at arithmetic helper"},
        {"ADD of one value", [](Program& p) { p.push(I(1)).line(7).op(Op::ADD); }, 41, "Stack underflow"},
        {"POP of nothing", [](Program& p) { p.line(7).op(Op::POP); }, 41, "Stack underflow"},
        {"PRINT of nothing", [](Program& p) { p.line(7).op(Op::PRINT); }, 41, "Stack underflow"},
        {"JUMP_IF_TRUE of nothing",
         [](Program& p) {
             auto l = p.a.label();
             p.line(7).a.jump(Op::JUMP_IF_TRUE, l);
             p.a.bind(l);
         },
         41, "Stack underflow"},
        {"opcode 51", raw({51, 0, 0}), 99, "Unknown opcode: 51"},
        {"opcode 200", raw({200}), 99, "Unknown opcode: 200"},
        // Numbers the machine gives its fused instructions, and the byte standing in
        // for them, mean nothing in compiled code.
        {"opcode 128", raw({128}), 99, "Unknown opcode: 128"},
        {"opcode 135", raw({135, 0, 0, 0, 0, 0, 0}), 99, "Unknown opcode: 135"},
        {"opcode 255", raw({255}), 99, "Unknown opcode: 255"},
        {"a call of nothing", raw({33, 0, 0, 0}), 22, "Undefined function: F"},
    };
    for (const ErrorCase& c : cases) {
        Program p;
        // F is the first constant, the name the raw call case reports as undefined.
        p.a.constant(S("F"));
        p.line(3).push(I(0)).op(Op::POP);
        c.body(p);
        p.line(8).end();
        Failure f = failure_of(p);
        EXPECT_EQ(f.code, c.code) << c.what;
        EXPECT_EQ(f.message, c.message) << c.what;
        EXPECT_EQ(f.line, 7) << c.what;
    }
}

TEST(Jumps, LoopsAndConditionalJumps) {
    // I = 1 : WHILE I <= 3 : PRINT I : I = I + 1 : WEND, then the absolute and the
    // "if true" jumps.
    Program p;
    auto top = p.a.label(), done = p.a.label(), skip = p.a.label(), abs = p.a.label();
    p.push(I(1)).store("I");
    p.a.bind(top);
    p.load("I").push(I(3)).op(Op::LE);
    p.a.jump(Op::JUMP_IF_FALSE, done);
    p.load("I").println();
    p.load("I").push(I(1)).op(Op::ADD).store("I");
    p.a.jump(Op::JUMP, top);
    p.a.bind(done);
    p.push(S("x"));
    // The non-empty text "x" counts as true, so the jump skips the first print.
    p.a.jump(Op::JUMP_IF_TRUE, skip);
    p.push(S("not printed")).println();
    p.a.bind(skip);
    p.a.jump(Op::JUMP_ABS, abs);
    p.push(S("not printed")).println();
    p.a.bind(abs);
    p.push(S("end")).println().end();
    EXPECT_EQ(output_of(p), "1\n2\n3\nend\n");
}

TEST(Output, PrintWritesDisplayTextThroughTheSink) {
    Program p;
    p.push(A({I(1), S("a")})).print().op(Op::PRINT_SPACE).push(M({{"k", S("v")}})).print().op(Op::PRINT_NEWLINE);
    p.push(F(0.5)).op(Op::DUP).op(Op::ADD).println().end();
    Machine m;
    std::vector<std::string> writes;
    // The sink gets each piece separately: PRINT writes the display text alone, PRINT_SPACE one
    // space and PRINT_NEWLINE the newline. 0.5 + 0.5 shows as 1.
    m.vm.output_sink = [&](std::string_view t) { writes.emplace_back(t); };
    run(m, p);
    EXPECT_EQ(writes, (std::vector<std::string>{"[1, a]", " ", "{\"k\": \"v\"}", "\n", "1", "\n"}));
}

TEST(Stack, GrowsByDoublingWhilePushedValuesSurvive) {
    // Pushes 0..69999 (past the initial 65536 entries), then adds them all up.
    const int64_t n = 70000;
    Program p;
    auto fill = p.a.label(), sum = p.a.label(), done = p.a.label();
    p.push(I(0)).store("I");
    p.a.bind(fill);
    p.load("I").load("I").push(I(1)).op(Op::ADD).store("I");
    p.load("I").push(I(n)).op(Op::LT);
    p.a.jump(Op::JUMP_IF_TRUE, fill);
    p.push(I(1)).store("J");
    p.a.bind(sum);
    p.load("J").push(I(n)).op(Op::LT);
    p.a.jump(Op::JUMP_IF_FALSE, done);
    // Each ADD folds the top two stack values. J runs from 1 to n - 1, giving n - 1 additions that
    // reduce the n values to one, their sum n(n - 1)/2 = 2449965000.
    p.op(Op::ADD).load("J").push(I(1)).op(Op::ADD).store("J");
    p.a.jump(Op::JUMP, sum);
    p.a.bind(done);
    p.println().end();
    Machine m;
    run(m, p);
    EXPECT_EQ(m.out, std::to_string(n * (n - 1) / 2) + "\n");
    // 70000 values pass the initial 65536 entries but stay under twice that, so the stack ends at
    // twice its initial size.
    EXPECT_EQ(m.vm.stack.size(), 2 * kInitialStackSize);
}

TEST(Statics, KeepTheirValuesAcrossRunsAndInitialiseOnce) {
    // STATIC DIM S = 10 : S = S + 1 : PRINT S
    Program p;
    p.chunk.statics.resize(1);
    p.chunk.static_once.resize(1);
    auto initialised = p.a.label();
    // On the first run the store of 10 is reached; later runs jump to initialised. So the first
    // run prints 11 and the second adds 1 to the kept 11 and prints 12.
    p.a.static_once(0, initialised);
    p.push(I(10)).op(Op::STORE_STATIC, 0);
    p.a.bind(initialised);
    p.op(Op::LOAD_STATIC, 0).push(I(1)).op(Op::ADD).op(Op::STORE_STATIC, 0);
    p.op(Op::LOAD_STATIC, 0).println().end();
    Machine m;
    run(m, p);
    run(m, p);
    EXPECT_EQ(m.out, "11\n12\n");
}

TEST(Constants, AConstStatementMayRunAgainButAnAssignmentFails) {
    Program p;
    for (int i = 0; i < 2; ++i) {  // CONST C = 1, run twice
        p.line(2).push(I(1)).store("C");
        p.op(Op::MARK_CONST, p.a.name("C"));
    }
    p.load("C").println();
    p.line(5).push(I(2)).store("C").end();
    Machine m;
    Failure f = failure_of(m, p);
    EXPECT_EQ(m.out, "1\n");
    EXPECT_EQ(f.code, 99);
    EXPECT_EQ(f.message, "Cannot assign to constant 'C'");
    EXPECT_EQ(f.line, 5);
}

TEST(Stopping, StopWritesItsLineAndKeepsTheSnapshot) {
    Program p;
    p.local("X").push(I(42)).store("X");
    p.line(5).op(Op::STOP);
    p.push(S("after")).println().end();
    Machine m;
    run(m, p);
    EXPECT_EQ(m.out, "STOP at line 5. Type RESUME to continue.\n");
    EXPECT_TRUE(m.vm.stopped);
    EXPECT_TRUE(m.vm.frames.empty());
    ASSERT_EQ(m.vm.stop_snapshot.frames.size(), 1u);
    EXPECT_EQ(m.vm.stop_snapshot.frames[0].chunk, m.vm.stop_snapshot.main_chunk.get());
    EXPECT_EQ(m.vm.stop_snapshot.stack_top, 1u);
    // The main program's slot held NONE and X is a global: the global is untouched.
    EXPECT_TRUE(m.vm.stop_snapshot.inspect.empty());
    EXPECT_EQ(show(global(m, "X")), "INT64:42");

    Program q;
    q.end();
    // Running any other program clears the stopped state.
    run(m, q);
    EXPECT_FALSE(m.vm.stopped);
}

TEST(Stopping, SnapshotMakesTheStoppedFramesSlotsReadableAsGlobals) {
    Machine m;
    Chunk fn;
    fn.slot_names = {"A", "B", "C", ""};
    vm_set_global(m.vm, "A", I(7));
    vm_set_global(m.vm, "B", I(5));
    StopSnapshot& snap = m.vm.stop_snapshot;
    // The frame's slots begin at stack index 1, the index inspect records for A.
    snap.frames = {CallFrame{&fn, 0, 1}};
    snap.stack = {S("caller"), I(1), Value(), Value(), I(9)};
    // Slots A, B, C and the unnamed one map to 1, NONE, NONE and 9. A overwrites its global and
    // records 7 as previous, B's NONE leaves the existing 5, and C is new and is created as NONE.
    // The unnamed slot is skipped, so inspect holds A and C.
    vm_snapshot_stopped(m.vm);
    EXPECT_EQ(show(global(m, "A")), "INT64:1");
    EXPECT_EQ(show(global(m, "B")), "INT64:5");  // NONE over an existing global: skipped
    EXPECT_EQ(show(global(m, "C")), "NONE:NONE");  // NONE, new name: appended
    ASSERT_EQ(snap.inspect.size(), 2u);
    EXPECT_EQ(snap.inspect[0].name, "A");
    EXPECT_TRUE(snap.inspect[0].existed_before);
    EXPECT_EQ(show(snap.inspect[0].previous), "INT64:7");
    EXPECT_EQ(snap.inspect[0].stack_index, 1u);
    EXPECT_FALSE(snap.inspect[1].existed_before);
}

std::string g_media_log;
const GraphicsServices kLoggingGraphics{
    [] { return true; },     [](uint32_t, uint64_t&, WindowEvent&) { return false; },
    [] {}, [] {}, [](bool, std::string&) { return false; }, [] { return uint64_t{0}; },
    [](uint64_t) { return uint64_t{0}; },
    [](uint8_t, uint8_t, uint8_t) {}, [] { g_media_log += "graphics;"; }, [](const void*) {}, [](uint64_t) {},
    [] {}, [](bool) {}, [] {}, [] {}};
// Only one graphics entry and the sound entry write to the log, so a teardown shows as audio; then
// graphics;.
const SoundServices kLoggingSound{[] { g_media_log += "audio;"; }};

struct MediaLog : ::testing::Test {
    void SetUp() override {
        g_media_log.clear();
        set_graphics_services(&kLoggingGraphics);
        set_sound_services(&kLoggingSound);
    }
    void TearDown() override {
        // Resetting to nullptr puts the default services back, so tests outside this fixture see
        // no window and no synthesizer.
        set_graphics_services(nullptr);
        set_sound_services(nullptr);
    }
};

TEST_F(MediaLog, EndOfProgramTearsNothingDownTheEndStatementTearsDownAndStopsEveryRun) {
    Program plain;
    plain.push(S("a")).print().end();
    Machine m;
    run(m, plain);
    // A program that simply ends calls no teardown.
    EXPECT_EQ(g_media_log, "");

    Program main, fn;
    fn.line(4).op(Op::END_ABORT).push(S("not reached")).print().end();
    main.push(S("not reached either")).print().end();
    // END_ABORT in the function tears down audio, then graphics, and sets abort_requested; the
    // text after it is never printed.
    run_as_function(m, main, fn);
    EXPECT_EQ(g_media_log, "audio;graphics;");
    EXPECT_TRUE(m.vm.abort_requested);
    m.vm.frames.pop_back();  // back in the caller's run: it returns at its loop head
    // Resuming the caller with the function's frame popped returns at once, so neither not-reached
    // text is printed.
    vm_run(m.vm);
    EXPECT_EQ(m.out, "a");

    run(m, plain);  // the next program starts afresh
    // A new run clears abort_requested and prints normally.
    EXPECT_FALSE(m.vm.abort_requested);
    EXPECT_EQ(m.out, "aa");
}

TEST(MediaDefaults, NoWindowAndNoSynthesizerAreOpen) {
    // With no services installed, each call does nothing or reports nothing: no screen, no event,
    // no key and an empty key text.
    EXPECT_FALSE(graphics_screen_open());
    WindowEvent e;
    uint64_t pass = 0;
    EXPECT_FALSE(graphics_take_event(~0u, pass, e));
    graphics_pump_events();
    std::string key;
    EXPECT_FALSE(graphics_take_key(false, key));
    EXPECT_EQ(key, "");
    graphics_clear(1, 2, 3);
    graphics_close();
    destroy_audio_stream();
}

void nops(Program& p, size_t count, size_t line_two_from) {
    for (size_t i = 0; i < count; ++i) p.line(i < line_two_from ? 1 : 2).op(Op::NOP);
    p.line(0).end();
}

TEST(LoopHead, PeriodicCallbackEvery200Instructions) {
    Program p;
    nops(p, 999, 0);  // 999 NOPs and END: 1000 instructions
    Machine m;
    int calls = 0;
    m.vm.periodic_callback = [&] { ++calls; };
    run(m, p);
    // 1000 instructions with a callback every 200 gives 5 calls.
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(m.vm.instruction_counter, 0);
}

TEST(LoopHead, ExternalStopEndsTheRunBeforeTheNextInstruction) {
    Program p;
    nops(p, 300, 199);  // the 200th instruction (offset 199) is on line 2
    Machine m;
    m.vm.periodic_callback = [&] { m.vm.external_stop = true; };
    run(m, p);
    EXPECT_EQ(m.out, "STOP (external) at line 2. Type RESUME or call zvb_resume to continue.\n");
    EXPECT_TRUE(m.vm.stopped);
    // The stop clears external_stop once it has acted on it.
    EXPECT_FALSE(m.vm.external_stop);
    EXPECT_EQ(m.vm.stop_snapshot.frames.at(0).ip, 199u);
}

TEST(LoopHead, TraceWritesOneLinePerInstructionWithALine) {
    Program p;
    p.line(3).push(I(1)).op(Op::POP).line(0).end();
    Machine m;
    m.vm.trace = true;
    ::testing::internal::CaptureStderr();
    run(m, p);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[TRACE] line 3 op 0\n[TRACE] line 3 op 41\n");
}

}  // namespace
}  // namespace zvb::test
