// Machine state: construction, the process-wide release hook and the thread's list
// of machines, frames and their slots, functions, globals and the run state that
// vm_execute saves and restores.
#include <gtest/gtest.h>

#include <thread>

#include "vm_test_support.h"

namespace zvb::test {
namespace {

void counting_hook(HeapObject*) {}

FuncProto proto(const char* name, int32_t params = 0) {
    FuncProto p;
    p.name = name;
    p.param_count = params;
    Assembler(p.chunk).op(Op::END);
    return p;
}

TEST(Machine, StartsWithAFullStackAndNoFrames) {
    Machine m;
    EXPECT_EQ(m.vm.stack.size(), kInitialStackSize);
    EXPECT_EQ(m.vm.stack_top, 0u);
    EXPECT_TRUE(m.vm.frames.empty());
    EXPECT_GE(m.vm.frames.capacity(), kReservedFrames);
    EXPECT_EQ(m.vm.stack[kInitialStackSize - 1].type, ValueType::NONE);
    Machine other;
    EXPECT_NE(m.vm.generation, other.vm.generation);  // cache stamps never repeat
}

// The release hook stays installed while any machine of the process exists, whatever
// thread created it.
TEST(Machine, ReleaseHookLivesAsLongAsAnyMachineInTheProcess) {
    vm_set_release_hook(counting_hook);
    {
        auto main_machine = std::make_unique<VM>();
        EXPECT_EQ(release_hook.load(), counting_hook);
        std::thread task([] { VM task_machine; });
        task.join();
        EXPECT_EQ(release_hook.load(), counting_hook);
    }
    EXPECT_EQ(release_hook.load(), nullptr);
    { VM again; EXPECT_EQ(release_hook.load(), counting_hook); }
    vm_set_release_hook(dispose_hook);  // the machines' own hook, for the tests after this one
}

TEST(Machine, TheThreadsListSurvivesDestructionOutOfOrder) {
    auto a = std::make_unique<VM>();
    auto b = std::make_unique<VM>();
    auto c = std::make_unique<VM>();
    EXPECT_EQ(vm_thread_newest(), c.get());
    b.reset();
    EXPECT_EQ(vm_thread_newest(), c.get());
    EXPECT_EQ(c->next_in_thread, a.get());
    c.reset();
    EXPECT_EQ(vm_thread_newest(), a.get());
    std::thread([] { EXPECT_EQ(vm_thread_newest(), nullptr); }).join();
    a.reset();
    EXPECT_EQ(vm_thread_newest(), nullptr);
}

TEST(Machine, AMachineDestroyedOnAnotherThreadLeavesTheListOfItsOwnThread) {
    VM older;
    auto* handed_over = new VM();
    EXPECT_EQ(vm_thread_newest(), handed_over);
    std::thread([handed_over] {
        VM own;
        delete handed_over;
        EXPECT_EQ(vm_thread_newest(), &own);
    }).join();
    EXPECT_EQ(vm_thread_newest(), &older);
    EXPECT_EQ(older.next_in_thread, nullptr);
    {
        VM newer;
        EXPECT_EQ(newer.next_in_thread, &older);
    }
    EXPECT_EQ(vm_thread_newest(), &older);

    // The thread that made a machine may be gone before it is destroyed.
    VM* orphan = nullptr;
    std::thread([&orphan] { orphan = new VM(); }).join();
    delete orphan;
    EXPECT_EQ(vm_thread_newest(), &older);
}

// A frame's slots beyond its arguments start as NONE, whatever earlier frames left.
TEST(Frames, SlotsBeyondTheArgumentsStartAsNone) {
    Machine m;
    Chunk fn;
    fn.slot_names = {"P", "Q", "R"};
    Assembler(fn).op(Op::END);
    m.vm.stack[1] = S("stale");
    m.vm.stack[2] = I(7);
    vm_push(m.vm, I(1));  // the argument
    vm_push_frame(m.vm, fn, 1);
    EXPECT_EQ(m.vm.stack_top, 3u);
    EXPECT_EQ(show(m.vm.stack[0]), "INT64:1");
    EXPECT_EQ(m.vm.stack[1].type, ValueType::NONE);
    EXPECT_EQ(m.vm.stack[2].type, ValueType::NONE);
    EXPECT_EQ(m.vm.frames.back().base, 0u);
    EXPECT_TRUE(fn.verified);
}

TEST(Frames, TheFrameLimitIsErrorForty) {
    Machine m;
    Chunk fn;
    Assembler(fn).op(Op::END);
    for (size_t i = 0; i < kMaxFrames; ++i) vm_push_frame(m.vm, fn, 0);
    try {
        vm_push_frame(m.vm, fn, 0);
        ADD_FAILURE();
    } catch (const zvError& e) {
        EXPECT_EQ(e.code, 40);
        EXPECT_STREQ(e.what(), "Call stack overflow (max 512 frames)");
        EXPECT_EQ(e.line, 0);
    }
    EXPECT_EQ(m.vm.frames.size(), kMaxFrames);
}

TEST(Functions, InstallingByNameKeepsIndexesAndCountsChanges) {
    Machine m;
    EXPECT_EQ(vm_install_functions(m.vm, {proto("F"), proto("G")}), std::make_pair(size_t{2}, size_t{0}));
    size_t g_index = m.vm.function_index.at("G");
    uint64_t before = m.vm.generation;
    auto counts = vm_install_functions(m.vm, {proto("H"), proto("G", 2), proto("K")});
    EXPECT_EQ(counts, std::make_pair(size_t{2}, size_t{1}));
    EXPECT_EQ(m.vm.function_index.at("G"), g_index);
    EXPECT_EQ(m.vm.functions[g_index]->param_count, 2);
    EXPECT_NE(m.vm.generation, before);
    before = m.vm.generation;
    EXPECT_EQ(vm_install_functions(m.vm, {}), std::make_pair(size_t{0}, size_t{0}));
    EXPECT_EQ(m.vm.generation, before);
    EXPECT_TRUE(vm_has_function(m.vm, "K"));
    EXPECT_FALSE(vm_has_function(m.vm, "k"));
}

// A function replaced while frames run keeps its code alive until no frame is left.
TEST(Functions, ReplacedCodeLivesWhileFramesMayRunIt) {
    Machine m;
    vm_install_functions(m.vm, {proto("F")});
    std::weak_ptr<FuncProto> old = m.vm.functions[0];
    Chunk main;
    Assembler(main).op(Op::END);
    vm_push_frame(m.vm, main, 0);
    vm_push_frame(m.vm, old.lock()->chunk, 0);
    vm_install_functions(m.vm, {proto("F")});
    EXPECT_FALSE(old.expired());
    m.vm.frames.clear();
    Program p;
    p.end();
    run(m, p);
    EXPECT_TRUE(old.expired());
}

TEST(Globals, SetAppendsNewNamesAndReplacesKnownOnes) {
    Machine m;
    size_t baseline = m.vm.globals.size();  // the constants every machine defines
    vm_set_global(m.vm, "A", I(1));
    vm_set_global(m.vm, "B", I(2));
    vm_set_global(m.vm, "A", I(3));
    EXPECT_EQ(m.vm.globals.size(), baseline + 2);
    EXPECT_EQ(m.vm.global_slots.at("A"), baseline);
    EXPECT_EQ(show(m.vm.globals[baseline]), "INT64:3");
}

TEST(Globals, MoreThan65536GlobalsIsAnErrorNotAWrap) {
    Machine m;
    size_t baseline = m.vm.globals.size();  // the constants every machine defines
    for (size_t i = baseline; i < kMaxGlobals; ++i) vm_global_slot(m.vm, "G" + std::to_string(i));
    EXPECT_EQ(vm_global_slot(m.vm, "G65535"), 65535);
    try {
        vm_set_global(m.vm, "ONE_TOO_MANY", I(1));
        ADD_FAILURE();
    } catch (const zvError& e) {
        EXPECT_EQ(e.code, 99);
        EXPECT_STREQ(e.what(), "Too many global variables (limit 65536)");
    }
    EXPECT_EQ(show(m.vm.globals[kMaxGlobals - 1]), "NONE:NONE");
}

TEST(Programs, LoadingAnImageReplacesGlobalsAndFunctions) {
    Machine m;
    vm_set_global(m.vm, "OLD", I(1));
    ProgramImage image;
    image.globals = {I(5)};
    image.global_slots = {{"X", 0}};
    image.functions = {proto("F")};
    image.function_index = {{"F", 0}};
    uint64_t before = m.vm.generation;
    vm_load_program(m.vm, image);
    EXPECT_EQ(m.vm.global_slots.count("OLD"), 0u);
    EXPECT_TRUE(vm_has_function(m.vm, "F"));
    EXPECT_NE(m.vm.generation, before);
    Program p;
    p.load("X").println().end();
    run(m, p);
    EXPECT_EQ(m.out, "5\n");
}

// An error leaves frames, handlers, the stack top, the run base and the run depth as
// they were before vm_execute; globals keep what the failed run wrote.
TEST(Programs, AFailedRunRestoresTheRunState) {
    Machine m;
    Chunk outer;
    Assembler(outer).op(Op::END);
    vm_push(m.vm, I(99));
    vm_push_frame(m.vm, outer, 0);
    m.vm.try_stack.push_back(TryRecord{0, 1, 1});
    m.vm.run_base_frame = 1;

    Program p;
    p.push(I(1)).store("WRITTEN").push(I(1)).push(I(0)).line(4).op(Op::IDIV).end();
    Failure f = failure_of(m, p);
    EXPECT_EQ(f.code, 12);
    EXPECT_EQ(f.line, 4);
    EXPECT_EQ(m.vm.frames.size(), 1u);
    EXPECT_EQ(m.vm.frames[0].chunk, &outer);
    EXPECT_EQ(m.vm.try_stack.size(), 1u);
    EXPECT_EQ(m.vm.stack_top, 1u);
    EXPECT_EQ(m.vm.run_base_frame, 1u);
    EXPECT_EQ(m.vm.run_depth, 0);
    EXPECT_EQ(show(m.vm.globals[m.vm.global_slots.at("WRITTEN")]), "INT64:1");
}

TEST(Programs, RunsKeepTheReservedRoomForFrames) {
    Machine m;
    Program p;
    p.end();
    run(m, p);
    run(m, p);
    EXPECT_TRUE(m.vm.frames.empty());
    EXPECT_GE(m.vm.frames.capacity(), kReservedFrames);
}

// A program's reserved slots start as NONE, so a STOP never copies values an earlier
// run left on the stack into globals.
TEST(Programs, ReservedSlotsOfAProgramStartAsNone) {
    Machine m;
    m.vm.stack[0] = S("left over");
    Program p;
    p.local("X").op(Op::LOAD_LOCAL, 0).println().op(Op::STOP).end();
    run(m, p);
    EXPECT_EQ(m.out, "NONE\nSTOP at line 1. Type RESUME to continue.\n");
    EXPECT_EQ(show(m.vm.globals[m.vm.global_slots.at("X")]), "NONE:NONE");
}

// Slots are handed out inside the block without moving it; past the block every value
// moves into a bigger one, heap values and all (the sanitizer build sees a lost or
// doubly released string).
TEST(Stack, HandsOutSlotsInsideItsBlockThenMoves) {
    ValueStack stack(4, 2);
    stack[0] = S("first");
    stack[1] = I(7);
    const Value* block = stack.data();
    stack.reserve(3);
    EXPECT_EQ(stack.in_use(), 4u);
    EXPECT_EQ(stack.data(), block);
    EXPECT_EQ(stack[3].type, ValueType::NONE);
    stack[3] = S("last");
    stack.reserve(5);
    EXPECT_EQ(stack.size(), 8u);
    EXPECT_EQ(stack.in_use(), 8u);
    EXPECT_EQ(show(stack[0]), "STRING:first");
    EXPECT_EQ(show(stack[1]), "INT64:7");
    EXPECT_EQ(show(stack[3]), "STRING:last");
    for (size_t i : {2u, 4u, 7u}) EXPECT_EQ(stack[i].type, ValueType::NONE);
    stack.reserve(3);  // never fewer
    EXPECT_EQ(stack.in_use(), 8u);
}

TEST(Stack, MachinePushesPastTheBlock) {
    Machine m;
    EXPECT_EQ(m.vm.stack.in_use(), kStackSlotsAtStart);
    for (size_t i = 0; i < kInitialStackSize + 3; ++i)
        vm_push(m.vm, i % 2 ? I(static_cast<int64_t>(i)) : S(std::to_string(i).c_str()));
    EXPECT_EQ(m.vm.stack.size(), 2 * kInitialStackSize);
    EXPECT_EQ(show(vm_pop(m.vm)), "STRING:" + std::to_string(kInitialStackSize + 2));
    EXPECT_EQ(show(m.vm.stack[1]), "INT64:1");
    EXPECT_EQ(show(m.vm.stack[kInitialStackSize]), "STRING:" + std::to_string(kInitialStackSize));
}

TEST(Stack, PushAndPop) {
    Machine m;
    m.vm.stack_top = kInitialStackSize;
    vm_push(m.vm, S("past the end"));
    EXPECT_EQ(m.vm.stack.size(), 2 * kInitialStackSize);
    EXPECT_EQ(show(vm_pop(m.vm)), "STRING:past the end");
    EXPECT_EQ(m.vm.stack[kInitialStackSize].type, ValueType::NONE);
    m.vm.stack_top = 0;
    try {
        vm_pop(m.vm);
        ADD_FAILURE();
    } catch (const zvError& e) {
        EXPECT_EQ(e.code, 41);
        EXPECT_STREQ(e.what(), "Stack underflow");
    }
}

}  // namespace
}  // namespace zvb::test
