// Global loads and stores: inline caches, dotted names through objects, and builtins
// read like variables.
#include <gtest/gtest.h>

#include <stdexcept>

#include "vm_test_support.h"

namespace zvb::test {
namespace {

Value global(Machine& m, const char* name) { return m.vm.globals[m.vm.global_slots.at(name)]; }

// A chunk that ran in one machine caches that machine's global slots; run in another
// machine (as a task's copy of a function is), it must resolve its names afresh.
TEST(GlobalCache, EntriesOfAnotherMachineAreNeverTrusted) {
    Program p;
    p.load("Y").println().push(I(1)).store("Y").end();
    Machine first;
    for (int i = 0; i < 100; ++i) vm_set_global(first.vm, "FILLER" + std::to_string(i), I(i));
    vm_set_global(first.vm, "Y", S("first"));
    run(first, p);
    EXPECT_EQ(first.out, "first\n");

    Chunk copy = p.chunk;  // carries the cache written by `first`
    Machine second;  // a fresh machine: Y's slot there is its own
    size_t baseline = second.vm.globals.size();  // the constants every machine defines
    vm_set_global(second.vm, "Y", S("second"));
    vm_execute(second.vm, copy);
    EXPECT_EQ(second.out, "second\n");
    EXPECT_EQ(show(global(second, "Y")), "INT64:1");
    EXPECT_EQ(second.vm.globals.size(), baseline + 1);
}

TEST(GlobalCache, LoadingAProgramImageInvalidatesCachedSlots) {
    Program p;
    p.load("B").println().end();
    Machine m;
    vm_set_global(m.vm, "A", S("a"));
    vm_set_global(m.vm, "B", S("b"));
    run(m, p);
    ProgramImage image;
    image.globals = {S("B again"), S("A again")};
    image.global_slots = {{"B", 0}, {"A", 1}};
    vm_load_program(m.vm, image);
    run(m, p);
    EXPECT_EQ(m.out, "b\nB again\n");
}

TEST(Globals, ReadingAnUnassignedNameGivesNoneAndCreatesIt) {
    Program p;
    p.load("NEVER").println().end();
    Machine m;
    run(m, p);
    EXPECT_EQ(m.out, "NONE\n");
    EXPECT_EQ(m.vm.global_slots.count("NEVER"), 1u);
}

// A.B.C = 5 : PRINT A.B.C, with A = {"B": {}} — the store walks the same path as the
// read and changes the nested object.
TEST(DottedNames, StoreAndLoadWalkTheSamePath) {
    Program p;
    p.push(S("B")).push(M({})).op(Op::MAKE_OBJECT, 1).store("A");
    p.push(I(5)).store("A.B.C");
    p.load("A.B.C").println();
    p.load("A").println();
    p.push(I(6)).store("A.B.C");  // an existing member is replaced in place
    p.load("A.B.C").println().end();
    Machine m;
    run(m, p);
    EXPECT_EQ(m.out, "5\n{\"B\": {\"C\": 5}}\n6\n");
    EXPECT_EQ(show(global(m, "A.B.C")), "NONE:NONE");  // no flat global took the value
}

TEST(DottedNames, WithoutAnObjectAlongThePathTheFlatGlobalIsUsed) {
    Program p;
    p.push(I(1)).store("MODULE.VALUE");  // no object MODULE: an ordinary dotted global
    p.load("MODULE.VALUE").println();
    p.push(M({})).store("MODULE");       // now MODULE is an object, but the global holds a value
    p.push(I(2)).store("MODULE.VALUE");
    p.load("MODULE.VALUE").println();
    p.load("MODULE").println().end();
    EXPECT_EQ(output_of(p), "1\n2\n{}\n");
}

TEST(DottedNames, AMissingMemberReadsAsNone) {
    Program p;
    p.push(M({{"X", I(1)}})).store("P");
    p.load("P.Y").println().load("P.X.Z").println().load("Q.X").println().end();
    EXPECT_EQ(output_of(p), "NONE\nNONE\nNONE\n");
}

// Inside a function, P.X = v on a parameter holding an object changes that object
// (seen through the caller's value), and creates no global "P.X".
TEST(DottedNames, AStoreThroughALocalObjectChangesThatObject) {
    Value obj = M({{"X", I(1)}});
    Program main, fn;
    fn.local("P");
    fn.push(I(42)).store("P.X");
    fn.load("P.X").println();
    fn.push(S("new")).store("p.Y");  // the head matches the local ignoring case
    fn.end();
    Machine m;
    run_as_function(m, main, fn, {obj});
    EXPECT_EQ(m.out, "42\n");
    EXPECT_EQ(value_to_string(obj), "{\"X\": 42, \"Y\": \"new\"}");
    EXPECT_EQ(m.vm.global_slots.count("P"), 0u);
    EXPECT_EQ(show(m.vm.globals[m.vm.global_slots.at("P.X")]), "NONE:NONE");
}

TEST(DottedNames, ALocalThatIsNoObjectFallsBackToTheGlobalHead) {
    Program main, fn;
    fn.local("P");
    fn.push(I(7)).store("P.X").end();
    Machine m;
    vm_set_global(m.vm, "P", M({}));
    run_as_function(m, main, fn, {I(3)});
    EXPECT_EQ(value_to_string(global(m, "P")), "{\"X\": 7}");
}

Value answer_body(VM&, Args) { return value_from_int64(42); }
Value failing_body(VM&, Args) { throw std::runtime_error("no"); }

TEST(Globals, ABuiltinReadLikeAVariableIsCalledWithoutArguments) {
    Machine m;
    table_define(m.vm.builtins, "TEST.ANSWER", builtin_from_row({"TEST.ANSWER", 0, 0, answer_body}));
    table_define(m.vm.builtins, "TEST.FAILS", builtin_from_row({"TEST.FAILS", kUncounted, kUncounted, failing_body}));
    Program p;
    p.load("TEST.ANSWER").println().load("TEST.FAILS").println().end();
    run(m, p);
    EXPECT_EQ(m.out, "42\nNONE\n");
    vm_set_global(m.vm, "TEST.ANSWER", I(1));  // a global of that name takes precedence
    run(m, p);
    EXPECT_EQ(m.out, "42\nNONE\n1\nNONE\n");
}

}  // namespace
}  // namespace zvb::test
