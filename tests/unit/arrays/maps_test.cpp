// Ordered maps: insertion order through edits and merges, sharing of values, the
// shared empty map that writers never touch, writers that stay safe while a finaliser
// changes the maps, and the flat-text reader MAP.FROM with its error texts.
#include "array_test_support.h"

namespace zvb {
namespace {

using namespace zvb::test;

// The duplicate "a" overwrites the value (3) but keeps the key's first position, ahead of "b". Key
// lookup is case-sensitive.
TEST(Maps, InsertionOrderThroughSetsAndDeletes) {
    Value m = M({{"a", I(1)}, {"b", I(2)}, {"a", I(3)}});
    check({
        {"MAP.KEYS", {m}, "[\"a\", \"b\"]"},
        {"MAP.VALUES", {m}, "[i3, i2]"},
        {"MAP.ITEMS", {m}, "[[\"a\", i3], [\"b\", i2]]"},
        {"MAP.SIZE", {m}, "i2"},
        {"MAP.EXISTS", {m, S("b")}, "TRUE"},
        {"MAP.EXISTS", {m, S("B")}, "FALSE"},
    });
    // MAP.DELETE returns NONE. Deleting an absent key changes nothing, and the remaining keys keep
    // their order.
    Value three = M({{"x", I(1)}, {"y", I(2)}, {"z", I(3)}});
    EXPECT_EQ(deep(run("MAP.DELETE", {three, S("x")})), "NONE");
    EXPECT_EQ(deep(run("MAP.KEYS", {three})), "[\"y\", \"z\"]");
    run("MAP.DELETE", {three, S("absent")});
    EXPECT_EQ(value_to_string(three), "{\"y\": 2, \"z\": 3}");
    run("MAP.DELETE", {three, S("z")});
    run("MAP.DELETE", {three, S("y")});
    EXPECT_EQ(value_to_string(three), "{}");
}

// Non-maps read as empty maps. A non-string key is not turned into its text: I(1) misses the key
// "1" but finds the empty-string key.
TEST(Maps, NonMapsAndNonStringKeys) {
    Value empty_key = M({{"", I(7)}});
    check({
        {"MAP.SIZE", {I(5)}, "i0"},
        {"MAP.KEYS", {S("abc")}, "[]"},
        {"MAP.ITEMS", {A({I(1)})}, "[]"},
        {"MAP.EXISTS", {M({{"1", I(1)}}), I(1)}, "FALSE"},
        {"MAP.EXISTS", {empty_key, I(1)}, "TRUE"},
        {"MAP.EXISTS", {I(1), S("")}, "FALSE"},
        {"MAP.EXISTS", {empty_key}, "#23 MAP.EXISTS: expected at least 2 argument(s), got 1"},
        {"MAP.DELETE", {I(5)}, "#23 MAP.DELETE: expected at least 2 argument(s), got 1"},
        {"MAP.SIZE", {}, "#23 MAP.SIZE: expected at least 1 argument(s), got 0"},
    });
    // A float key follows the same rule and matches the empty key.
    run("MAP.DELETE", {empty_key, value_from_double(2.5)});  // removes the empty key
    EXPECT_EQ(value_to_string(empty_key), "{}");
}

// Each writer returns NONE for a non-map first argument. Afterwards the shared empty object is
// still empty and the source map is unchanged.
TEST(Maps, WritersNeverWriteIntoTheSharedEmptyMap) {
    const Value source = M({{"k", I(1)}});
    for (const Value& not_a_map : {I(5), S("x"), Value(), A({}), run("TENSOR", {I(1)})}) {
        EXPECT_EQ(deep(run("MAP.MERGE", {not_a_map, source})), "NONE");
        EXPECT_EQ(deep(run("MAP.CLEAR", {not_a_map})), "NONE");
        EXPECT_EQ(deep(run("MAP.DELETE", {not_a_map, S("k")})), "NONE");
    }
    EXPECT_TRUE(shared_empty_object()->entries.empty());
    EXPECT_EQ(value_to_string(source), "{\"k\": 1}");
}

// MAP.MERGE copies the source's entries in order. Keys already present keep their place and take
// the new value ("x" stays first, now 9), and new keys are appended.
TEST(Maps, MergeSetsInOrderAndSharesValues) {
    Value list = A({I(1)});
    Value a = M({{"x", I(1)}, {"y", I(2)}});
    Value b = M({{"z", I(3)}, {"x", I(9)}, {"list", list}});
    EXPECT_EQ(deep(run("MAP.MERGE", {a, b})), "NONE");
    EXPECT_EQ(value_to_string(a), "{\"x\": 9, \"y\": 2, \"z\": 3, \"list\": [1]}");
    // The list pushed through b also shows in a, so merge stores the same array, not a copy.
    run("PUSH", {*object_find(b.obj(), "list"), I(2)});
    EXPECT_EQ(value_to_string(*object_find(a.obj(), "list")), "[1, 2]");

    // Merging a map into itself and merging a non-map both leave the size at 4.
    run("MAP.MERGE", {a, a});
    EXPECT_EQ(run("MAP.SIZE", {a}).i, 4);
    run("MAP.MERGE", {a, I(3)});
    EXPECT_EQ(run("MAP.SIZE", {a}).i, 4);
    EXPECT_EQ(deep(run("MAP.CLEAR", {a})), "NONE");
    EXPECT_EQ(value_to_string(a), "{}");
    // Clearing a leaves b untouched, with b's order and its now-longer list.
    EXPECT_EQ(value_to_string(b), "{\"z\": 3, \"x\": 9, \"list\": [1, 2]}");
}

// A finaliser that runs program code when a marked object is released and changes
// the maps the builtin is working on.
HeapObject* g_marked;
Value g_target;
// g_meddle selects the finaliser's action: append 50 keys to g_target, or empty it.
enum class Meddle { ADD_MANY, CLEAR } g_meddle;

// The finaliser reacts only to the marked object, and resetting g_marked makes it fire at most
// once.
void meddling_finaliser(HeapObject* h) {
    if (h != g_marked) return;
    g_marked = nullptr;
    ObjectObj* map = g_target.obj();
    if (g_meddle == Meddle::CLEAR) {
        // take_all moves every entry out, so the map is empty when the finaliser returns. The
        // moved entries are dropped along with the local vector.
        std::vector<ObjectEntry> gone = map->entries.take_all();
        return;
    }
    for (int i = 0; i < 50; ++i) object_set(map, "added" + std::to_string(i), value_from_int64(i));
}

// Each case marks a nested map so that releasing it, inside the builtin, runs the finaliser.
TEST(Maps, WritersStaySafeWhileAFinaliserChangesTheMaps) {
    ReleaseHookGuard guard(meddling_finaliser);
    g_meddle = Meddle::ADD_MANY;

    Value m = M({{"a", I(1)}, {"gone", M({})}, {"b", I(2)}});
    g_target = m;
    g_marked = object_find(m.obj(), "gone")->heap;
    // Deleting "gone" releases the marked map and 50 keys are added, giving 2 + 50 = 52. Index 2
    // is "added0", so the additions follow a and b in order.
    run("MAP.DELETE", {m, S("gone")});
    EXPECT_EQ(run("MAP.SIZE", {m}).i, 52);
    EXPECT_EQ(deep(value_as_array(run("MAP.KEYS", {m}))->items[2]), "\"added0\"");

    Value cleared = M({{"gone", M({})}});
    g_target = cleared;
    g_marked = object_find(cleared.obj(), "gone")->heap;
    // The size of 50 shows that CLEAR removes the old entries before the release adds the new
    // keys.
    run("MAP.CLEAR", {cleared});
    EXPECT_EQ(run("MAP.SIZE", {cleared}).i, 50);

    // Replacing a value of the destination empties the source halfway.
    g_meddle = Meddle::CLEAR;
    Value src = M({{"k", I(1)}, {"l", I(2)}, {"m", I(3)}});
    Value dst = M({{"k", M({})}});
    g_target = src;
    g_marked = object_find(dst.obj(), "k")->heap;
    // Overwriting dst's "k" releases the marked map, and the finaliser empties src at that moment.
    // The merge then ends with only k copied, and l and m are never read.
    run("MAP.MERGE", {dst, src});
    EXPECT_EQ(value_to_string(dst), "{\"k\": 1}");
    // Drops the global's handle on src so it does not outlive the test.
    g_target = Value();
}

// MAP.FROM reads from the first brace and ignores any text before it. It accepts either quote kind
// and drops a backslash, keeping the next character. A value starting with t or f reads as TRUE or
// FALSE, and nil or null reads as NONE. A missing colon or key is tolerated. Numbers are read as
// far as they parse (1.2.3 gives 1.2). Exponents, nesting and lone signs fail with plain runtime
// texts.
TEST(Maps, FromReadsAFlatText) {
    // Text, and the display text of the map or the failure.
    const std::pair<std::string, std::string> cases[] = {
        {"{\"name\": \"Ann\", \"age\": 41, \"ratio\": 0.5, \"ok\": true, 'gone': null}",
         "{\"name\": \"Ann\", \"age\": 41, \"ratio\": 0.5, \"ok\": TRUE, \"gone\": NONE}"},
        {"x = {\"a\": 1}", "{\"a\": 1}"},
        {"no braces", "{}"},
        {"{}", "{}"},
        {"{", "{}"},
        {"{\"a\": 'line\\nbreak'}", "{\"a\": \"linenbreak\"}"},
        {"{\"q\": \"say \\\"hi\\\"\", \"b\": \"x\\\\\"}", "{\"q\": \"say \"hi\"\", \"b\": \"x\\\"}"},
        {"{\"it's\": 'a \"b\"'}", "{\"it's\": \"a \"b\"\"}"},  // quotes close by kind
        {"{5}", "{\"\": 5}"},
        {"{\"a\" 1, \"b\": tx, \"c\": falsy, \"d\": nil}",
         "{\"a\": 1, \"b\": TRUE, \"c\": FALSE, \"d\": NONE}"},
        {"{\"a\": 1, \"b\": 2, \"a\": 3}", "{\"a\": 3, \"b\": 2}"},
        {"{\"a\": -1.5, \"b\": 1.2.3, \"c\": -7, \"d\": .5, \"e\": 007}",
         "{\"a\": -1.5, \"b\": 1.2, \"c\": -7, \"d\": 0.5, \"e\": 7}"},
        {"{\"a\": 1", "{\"a\": 1}"},
        {"{\"a\": \"open", "{\"a\": \"open\"}"},
        {"{\"a\": 1e5}", "invalid stoll argument"},
        {"{\"a\": {\"b\": 1}}", "invalid stoll argument"},
        {"{\"a\": [1]}", "invalid stoll argument"},
        {"{ ", "invalid stoll argument"},
        {"{\"a\": -}", "invalid stoll argument"},
        {"{\"a\": .}", "invalid stod argument"},
        {"{\"a\": 99999999999999999999}", "stoll argument out of range"},
        {"{\"a\": " + std::string(400, '9') + ".5}", "stod argument out of range"},
    };
    // Each case is tried once for a failure, and only if none occurs is it run again to get the
    // display text.
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const std::string got = failure("MAP.FROM", {value_from_string(text)});
        EXPECT_EQ(got == "no error" ? value_to_string(run("MAP.FROM", {value_from_string(text)})) : got, expected);
    }
    // A non-string argument gives an empty map rather than an error.
    check({
        {"MAP.FROM", {I(5)}, "{}"},
        {"MAP.FROM", {}, "#23 MAP.FROM: expected at least 1 argument(s), got 0"},
    });
    // A literal without a fraction becomes INT64 and one with a fraction becomes FLOAT64.
    const Value m = run("MAP.FROM", {S("{\"age\": 41, \"ratio\": 0.5}")});
    EXPECT_EQ(object_find(m.obj(), "age")->type, ValueType::INT64);
    EXPECT_EQ(object_find(m.obj(), "ratio")->type, ValueType::FLOAT64);
}

}  // namespace
}  // namespace zvb
