// The native calling interface beyond what the C host shows: the record layouts the
// runtime produces and reads (kind bytes on mixed arrays, so no number is taken for
// a pointer), the length registry's lifetime rules, the neutral results and last
// error of the calls by name, handle lifetimes, the tagged reads, maps keeping
// their kinds, the event bridge's slots and the return kinds of async calls.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "api/native_context.h"
#include "engine/events.h"
#include "engine/tasks.h"

namespace zvb::test {
namespace {

// Gives the 64 raw bits of a double as a slot value; memcpy keeps the bit pattern exactly, so
// slots can carry doubles through the integer-typed interface.
uint64_t dbl(double d) {
    uint64_t s;
    std::memcpy(&s, &d, 8);
    return s;
}

// Reads a slot's 64 bits back as a double, the inverse of dbl; as_dbl(2) is the denormal whose
// bits are 2.
double as_dbl(uint64_t s) {
    double d;
    std::memcpy(&d, &s, 8);
    return d;
}

// A pointer as a slot value, for string and record arguments.
uint64_t ptr(const void* p) { return reinterpret_cast<uint64_t>(p); }

// Owns one runtime context: zvrt_init on construction, zvrt_shutdown on destruction, and it
// converts to NativeContext* so it can be passed straight to the zvrt calls while operator->
// reaches fields such as handles and machine.
struct Context {
    NativeContext* ctx = zvrt_init();
    ~Context() { zvrt_shutdown(ctx); }
    NativeContext* operator->() const { return ctx; }
    operator NativeContext*() const { return ctx; }

    // Runs program text through EXECUTE as one string-kind slot. The assertion fails the test with
    // the runtime's message but only returns from this helper, not from the test.
    void run(const std::string& text) {
        uint64_t arg = ptr(text.c_str());
        int32_t kind = ZVRT_KIND_STRING;
        zvrt_call_typed_void(ctx, "EXECUTE", &arg, &kind, 1);
        ASSERT_EQ(zvrt_last_error(ctx), nullptr) << zvrt_last_error(ctx);
    }
    // Text of a handle's value. The returned buffer belongs to the caller and is freed after
    // copying; the copy stops at the first NUL, so "a\0b" comes back as "a".
    std::string text(int64_t h) {
        char* s = zvrt_val_to_str(ctx, h);
        std::string out(s);
        zvrt_free(s);
        return out;
    }
};

Value array_of(std::vector<Value> items) { return value_new_array(std::move(items)); }

// ---- Records the runtime produces, and reads back.

TEST(NativeRecords, FlagsAndKindBytesOfProducedArrays) {
    // In these cases kind bytes appear exactly when the flags carry 0b1000, and they read 1 for a
    // number, 2 for a string and 3 for an array.
    struct Case {
        const char* what;
        Value value;
        int32_t flags;
        std::vector<uint8_t> kinds;  // empty: no kind bytes
    };
    const Case cases[] = {
        {"numbers", array_of({value_from_double(1.5), value_from_int64(2)}), 0, {}},
        {"strings", array_of({value_from_string("x"), value_from_string("y")}), 0b0011, {}},
        {"arrays", array_of({array_of({}), array_of({})}), 0b0001, {}},
        {"number and string", array_of({value_from_int64(1), value_from_string("x")}), 0b1011, {1, 2}},
        {"array and number", array_of({array_of({value_from_int64(1)}), value_from_int64(2)}), 0b1001, {3, 1}},
        {"array and string", array_of({array_of({}), value_from_string("x")}), 0b1011, {3, 2}},
    };
    for (const Case& c : cases) {
        NativeArray* a = value_to_native_array(c.value);
        EXPECT_EQ(a->flags, c.flags) << c.what;
        // Asserted, not expected, because reading length kind bytes from a null pointer would
        // crash the loop.
        ASSERT_EQ(a->kinds != nullptr, !c.kinds.empty()) << c.what;
        if (a->kinds) {
            EXPECT_EQ(std::vector<uint8_t>(a->kinds, a->kinds + a->length), c.kinds) << c.what;
        }
        // Everything the record holds reads back as it went out (numbers as doubles).
        EXPECT_EQ(value_to_string(native_to_value(a)), value_to_string(c.value)) << c.what;
        // Each produced record is released here; the readback above does not release it.
        native_array_free(a);
    }
}

TEST(NativeRecords, EmptyAndNonArrayValues) {
    // An empty array still gets a slot buffer, and its first slot is zero even though the length
    // is 0.
    NativeArray* empty = value_to_native_array(value_new_array());
    EXPECT_EQ(empty->length, 0);
    EXPECT_EQ(empty->flags, 0);
    ASSERT_NE(empty->slots, nullptr);
    EXPECT_EQ(empty->slots[0], 0u);
    native_array_free(empty);
    // A value that is not an array gives a record with no slots and length 0, which can still be
    // freed.
    NativeArray* scalar = value_to_native_array(value_from_int64(4));
    EXPECT_EQ(scalar->slots, nullptr);
    EXPECT_EQ(scalar->length, 0);
    native_array_free(scalar);
}

TEST(NativeRecords, TinyDoubleBesideAnArrayStaysANumber) {
    // The bits of a denormal lie in the range a reader without kind bytes takes for
    // an address.
    const double tiny = std::numeric_limits<double>::denorm_min() * 4096;
    // Guards the test's premise: denorm_min times 4096 has the bits 4096, which a reader without
    // kind bytes takes for an address.
    ASSERT_TRUE(slot_looks_like_pointer(dbl(tiny)));
    // The array in front makes the record mixed, so it carries kind bytes, and those keep the tiny
    // double a FLOAT64 on the way back.
    NativeArray* a = value_to_native_array(array_of({array_of({value_from_int64(1)}), value_from_double(tiny)}));
    Value back = native_to_value(a);
    const auto& items = value_as_array(back)->items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].type, ValueType::FLOAT64);
    EXPECT_EQ(items[1].d, tiny);
    native_array_free(a);
}

TEST(NativeRecords, ReadingRecordsBuiltByNativeCode) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Boolean slots hold doubles: 0.0 reads FALSE, 2.5 reads TRUE and NaN reads FALSE, as the
    // expected text shows.
    uint64_t bools[] = {dbl(0.0), dbl(2.5), dbl(nan)};
    NativeArray b{bools, 3, ZVRT_ARRAY_BOOLS, 0, nullptr};
    EXPECT_EQ(value_to_string(native_to_value(&b)), "[FALSE, TRUE, FALSE]");

    // With kind bytes: null string and array slots read as NONE.
    uint8_t kinds[] = {2, 3, 8, 0};
    uint64_t slots[] = {0, 0, dbl(1.0), 7};
    // Kind 8 turns the double 1.0 into TRUE, and kind 0 reads the raw 7 as a whole number; zero
    // slots of kinds 2 and 3 become NONE.
    NativeArray k{slots, 4, ZVRT_ARRAY_POINTERS | ZVRT_ARRAY_KINDS, 0, kinds};
    EXPECT_EQ(value_to_string(native_to_value(&k)), "[NONE, NONE, TRUE, 7]");
    // A null record reads as an empty array, not an error.
    EXPECT_EQ(value_to_string(native_to_value(nullptr)), "[]");
}

// ---- The length registry.

TEST(BinaryStrings, RegistrationRules) {
    // buf has a NUL at index 1, so plain C length rules would see one byte; -1 from zvrt_strlen
    // means no length is on record.
    char buf[] = {'a', 0, 'b', 'c', 'd', 0};
    EXPECT_EQ(zvrt_strlen(nullptr), 0);
    EXPECT_EQ(zvrt_strlen(buf), -1);
    // Lengths 1, 0 and -4 record nothing, so the lookup still gives -1 after each.
    for (int64_t len : {int64_t{1}, int64_t{0}, int64_t{-4}}) {
        zvrt_register_binary(buf, len);
        EXPECT_EQ(zvrt_strlen(buf), -1) << len;
    }
    zvrt_register_binary(buf, 5);
    EXPECT_EQ(zvrt_strlen(buf), 5);
    // Registering the same address again replaces the length: 5 becomes 4.
    zvrt_register_binary(buf, 4);
    EXPECT_EQ(zvrt_strlen(buf), 4);
    // A registration that records nothing still ends the earlier length.
    zvrt_register_binary(buf, 1);
    EXPECT_EQ(zvrt_strlen(buf), -1);
}

TEST(BinaryStrings, ReleasingAStringEndsItsLength) {
    Context c;
    c.run("FUNCTION NULS$()\nRETURN \"a\" + CHR$(0) + \"b\"\nEND FUNCTION\n");
    // A string result holding a NUL has its length of 3 registered, so a host can read past the
    // NUL.
    char* s = zvrt_call_typed_str(c, "NULS$", nullptr, nullptr, 0);
    ASSERT_EQ(zvrt_strlen(s), 3);
    // The address is kept as an integer because the pointer is freed on the next line; the lookup
    // after that only compares addresses.
    const uint64_t address = ptr(s);
    zvrt_free(s);
    EXPECT_EQ(zvrt_strlen(reinterpret_cast<const char*>(address)), -1);
    // A text result without NUL bytes records nothing, also at a reused address.
    char* plain = zvrt_call_typed_str(c, "UCASE$", std::vector<uint64_t>{ptr("ab")}.data(),
                                      std::vector<int32_t>{ZVRT_KIND_STRING}.data(), 1);
    EXPECT_STREQ(plain, "AB");
    EXPECT_EQ(zvrt_strlen(plain), -1);
    zvrt_free(plain);
}

// ---- Calls by name.

TEST(NativeCalls, ResultForms) {
    Context c;
    c.run("FUNCTION HALF()\nRETURN 2.5\nEND FUNCTION\nSUB NOTHING()\nEND SUB\nFUNCTION LIST()\nRETURN [4, 5]\nEND FUNCTION\n");
    // A number result asked for as text comes back formatted, the same from the typed and the
    // untyped call.
    char* s = zvrt_call_typed_str(c, "HALF", nullptr, nullptr, 0);
    EXPECT_STREQ(s, "2.5");
    zvrt_free(s);
    s = zvrt_call_str(c, "HALF", nullptr, 0);
    EXPECT_STREQ(s, "2.5");
    zvrt_free(s);

    // A SUB gives no value, yet the object call returns a live positive handle whose value prints
    // as NONE.
    const int64_t h = zvrt_call_typed_obj(c, "NOTHING", nullptr, nullptr, 0);
    EXPECT_GT(h, 0);
    EXPECT_EQ(c.text(h), "NONE");

    // Untyped slots are doubles: the integer 2 is a denormal.
    uint64_t two = 2, two_d = dbl(2.0);
    EXPECT_EQ(zvrt_call_f64(c, "ABS", &two_d, 1), 2.0);
    EXPECT_EQ(zvrt_call_f64(c, "ABS", &two, 1), as_dbl(2));

    // zvrt_call_arr: the array lives behind a handle of the current frame.
    const int64_t mark = zvrt_frame_begin(c);
    auto* list = static_cast<ArrayObj*>(zvrt_call_arr(c, "LIST", nullptr, 0));
    ASSERT_NE(list, nullptr);
    zvrt_call_void(c, "LIST", nullptr, 0);
    EXPECT_EQ(list->items.size(), 2u);
    EXPECT_EQ(zvrt_frame_begin(c), mark + 1);
    // A result that is not an array gives null from zvrt_call_arr; the frame end below releases
    // the list's handle.
    EXPECT_EQ(zvrt_call_arr(c, "HALF", nullptr, 0), nullptr);
    zvrt_frame_end(c, mark);
}

TEST(NativeCalls, FailuresGiveNeutralResultsAndTheMessage) {
    Context c;
    int32_t k_int = ZVRT_KIND_INT64;
    uint64_t one = 1;
    // An unknown name gives the neutral result of each form: handle 0, a null array, and an empty
    // string that still has to be freed.
    EXPECT_EQ(zvrt_call_typed_obj(c, "NOPE", nullptr, nullptr, 0), 0);
    EXPECT_STREQ(zvrt_last_error(c), "Undefined function: NOPE");
    EXPECT_EQ(zvrt_call_arr(c, "NOPE", nullptr, 0), nullptr);
    char* s = zvrt_call_str(c, "NOPE", nullptr, 0);
    EXPECT_STREQ(s, "");
    zvrt_free(s);

    zvrt_call_typed_void(c, "ABS", nullptr, nullptr, 0);
    EXPECT_STREQ(zvrt_last_error(c), "ABS: expected at least 1 argument(s), got 0");
    // The argument count is checked before the build check, so only the call with one argument
    // reaches the LLM-build message.
    zvrt_call_typed_void(c, "AI.LOAD_LLM", nullptr, nullptr, 0);
    EXPECT_STREQ(zvrt_last_error(c), "AI.LOAD_LLM: expected at least 1 argument(s), got 0");
    zvrt_call_typed_void(c, "AI.LOAD_LLM", &one, &k_int, 1);
    EXPECT_STREQ(zvrt_last_error(c), "AI.LOAD_LLM requires LLM build (build.bat LLM)");
    // A host's call is counted as a program's: an argument too many is refused, not dropped.
    const uint64_t three_nine[] = {dbl(3), dbl(9)};
    EXPECT_EQ(zvrt_call_f64(c, "MAX", three_nine, 2), 0.0);
    EXPECT_STREQ(zvrt_last_error(c), "MAX: expected 1 argument, got 2 (MAX([A, B]) gives the largest)");
    const char* abc = "abc";
    const uint64_t cut[] = {ptr(abc), 2, 5};
    const int32_t cut_kinds[] = {ZVRT_KIND_STRING, ZVRT_KIND_INT64, ZVRT_KIND_INT64};
    char* left = zvrt_call_typed_str(c, "LEFT$", cut, cut_kinds, 3);
    EXPECT_STREQ(left, "");
    zvrt_free(left);
    EXPECT_STREQ(zvrt_last_error(c), "LEFT$: expected at most 2 argument(s), got 3");

    // A negative argument count fails with a neutral 0.0 and sets an error, whatever the slots
    // hold.
    EXPECT_EQ(zvrt_call_typed_f64(c, "ABS", &one, &k_int, -1), 0.0);
    EXPECT_NE(zvrt_last_error(c), nullptr);
    NativeArray bad{nullptr, -1, 0, 0, nullptr};
    uint64_t pbad = ptr(&bad);
    int32_t k_arr = ZVRT_KIND_ARRAY;
    // Cleared first, so the error seen below can only come from the SUM call with a record of
    // length -1.
    zvrt_clear_last_error(c);
    EXPECT_EQ(zvrt_call_typed_f64(c, "SUM", &pbad, &k_arr, 1), 0.0);
    EXPECT_NE(zvrt_last_error(c), nullptr);

    // A TRY in the program keeps the error from the caller.
    c.run("FUNCTION SAFE()\nTRY\nX = 1 \\ 0\nCATCH\nRETURN -1\nENDTRY\nEND FUNCTION\n");
    EXPECT_EQ(zvrt_call_typed_f64(c, "SAFE", nullptr, nullptr, 0), -1.0);
    EXPECT_EQ(zvrt_last_error(c), nullptr);
}

// ---- Handles.

TEST(NativeHandles, FramesAndPromotion) {
    Context c;
    // A fresh context numbers handles from 1, so a and b are the first two positive handles.
    EXPECT_EQ(zvrt_frame_begin(c), 1);
    const int64_t a = new_handle(*c.ctx, value_from_string("a"));
    const int64_t b = new_handle(*c.ctx, value_new_array());
    // Zero and negative handles are returned as they are by promotion.
    EXPECT_EQ(zvrt_promote_handle(c, 0), 0);
    EXPECT_EQ(zvrt_promote_handle(c, -5), -5);
    // Each promotion of b makes a new negative handle, -1 then -2, and both point at the same heap
    // object.
    const int64_t p1 = zvrt_promote_handle(c, b), p2 = zvrt_promote_handle(c, b);
    EXPECT_EQ(p1, -1);
    EXPECT_EQ(p2, -2);
    EXPECT_EQ(handle_value(*c.ctx, p1)->heap, handle_value(*c.ctx, p2)->heap);

    // zvrt_frame_end drops the positive handles from the given mark up: b + 1 is above both, while
    // 0 takes a and b and leaves the promoted ones.
    zvrt_frame_end(c, b + 1);  // above every handle: nothing goes
    EXPECT_NE(handle_value(*c.ctx, a), nullptr);
    zvrt_frame_end(c, 0);  // every positive handle goes, the promoted stay
    EXPECT_EQ(handle_value(*c.ctx, a), nullptr);
    EXPECT_EQ(handle_value(*c.ctx, b), nullptr);
    EXPECT_NE(handle_value(*c.ctx, p2), nullptr);
    // Promoting a dropped handle makes nothing and gives the number back, which is why only the
    // two promoted handles remain.
    EXPECT_EQ(zvrt_promote_handle(c, a), a);  // dropped: nothing made
    EXPECT_EQ(c->handles.size(), 2u);
    // Numbering goes on after released handles rather than reusing them.
    EXPECT_EQ(zvrt_frame_begin(c), b + 1);
    // Releasing a handle number that does not exist is ignored.
    zvrt_release_value(c, 12345);
    zvrt_release_value(c, p1);
    EXPECT_EQ(handle_value(*c.ctx, p1), nullptr);
}

// ---- Accessors and tagged reads.

TEST(NativeAccessors, HandleReads) {
    Context c;
    const int64_t s = new_handle(*c.ctx, value_from_string(std::string("a\0b", 3)));
    // The length counts all 3 bytes even though the text form stops at the NUL.
    EXPECT_EQ(zvrt_val_length(c, s), 3);
    EXPECT_EQ(c.text(s), "a");
    const int64_t arr = new_handle(*c.ctx, array_of({value_from_int64(1)}));
    // Indexes -1 and 1 lie outside the one-item array, and a string handle or handle 0 is no
    // array: each read gives handle 0.
    for (int64_t index : {int64_t{-1}, int64_t{1}}) EXPECT_EQ(zvrt_val_arr_get(c, arr, index), 0);
    EXPECT_EQ(zvrt_val_arr_get(c, s, 0), 0);
    EXPECT_EQ(zvrt_val_arr_get(c, 0, 0), 0);
    EXPECT_EQ(zvrt_val_to_f64(c, zvrt_val_arr_get(c, arr, 0)), 1.0);
    EXPECT_EQ(zvrt_obj_exists(c, arr, ""), 0);
    // A missing key on a value that is not a map gives an empty record rather than null; here it
    // is released with zvrt_free.
    NativeArray* missing = zvrt_obj_get_arr(c, arr, "x");
    EXPECT_EQ(missing->slots, nullptr);
    EXPECT_EQ(missing->length, 0);
    zvrt_free(missing);
}

TEST(NativeAccessors, TaggedEntriesOfARuntimeMap) {
    Context c;
    Value map = value_new_object();
    object_set(map.obj(), "ints", array_of({value_from_int64(1), value_from_int64(2)}));
    object_set(map.obj(), "mixed", array_of({value_from_int64(1), value_from_string("x")}));
    object_set(map.obj(), "empty", value_new_array());
    object_set(map.obj(), "i32", Value::scalar(ValueType::INT32, 7));
    object_set(map.obj(), "yes", value_from_bool(true));
    object_set(map.obj(), "zero", value_from_int64(0));
    const int64_t h = new_handle(*c.ctx, map);
    struct Case {
        const char* key;
        int32_t kind;
    };
    for (const Case& k : {Case{"ints", 3}, Case{"mixed", 6}, Case{"empty", 3}, Case{"i32", 1}, Case{"yes", 8},
                          Case{"zero", 0}, Case{"absent", 0}}) {
        // Preset to 99 so each case shows that the call writes the slot, also when nothing is
        // found.
        uint64_t out = 99;
        EXPECT_EQ(zvrt_obj_get_tagged(c, h, k.key, &out), k.kind) << k.key;
        // ZVRT_KIND_ARRAY is the kind 3 of the cases; the slot then holds a record the caller must
        // free.
        if (k.kind == ZVRT_KIND_ARRAY) {
            auto* a = reinterpret_cast<NativeArray*>(out);
            EXPECT_EQ(a->length, std::string(k.key) == "ints" ? 2 : 0);
            native_array_free(a);
        }
        if (std::string(k.key) == "i32") {
            EXPECT_EQ(as_dbl(out), 7.0);
        }
        if (std::string(k.key) == "yes") {
            EXPECT_EQ(out, 1u);
        }
        // An absent key and a stored integer 0 both give kind 0 with slot 0, so these reads cannot
        // tell them apart.
        if (k.kind == 0) {
            EXPECT_EQ(out, 0u) << k.key;
        }
    }
}

TEST(NativeAccessors, TaggedReadsOfNativeRecords) {
    Context c;
    NativeMap nested{0, 0, nullptr, nullptr, nullptr};
    char* keys[] = {nullptr, const_cast<char*>("b"), const_cast<char*>("n"), const_cast<char*>("i"),
                    const_cast<char*>("f")};
    // The nested map's slot has kind 4, the kind passed to zvrt_tagged_get below to mark the
    // container as a map; the null first key is never matched.
    uint64_t values[] = {1, 0x10, ptr(&nested), 5, 0x20};
    int32_t kinds[] = {0, 8, 4, 0, 1};
    NativeMap map{5, 5, keys, values, kinds};
    struct Case {
        const char* key;
        int32_t kind;
        uint64_t slot;
    };
    for (const Case& k : {Case{"b", 8, 0x10}, Case{"n", 4, ptr(&nested)}, Case{"i", 0, 5}, Case{"f", 1, 0x20},
                          Case{"", 0, 0}}) {
        uint64_t out = 99;
        EXPECT_EQ(zvrt_tagged_get(c, ptr(&map), 4, k.key, &out), k.kind) << k.key;
        EXPECT_EQ(out, k.slot) << k.key;
    }
    // Without a kinds array every entry reads as ZVRT_KIND_INT64.
    NativeMap no_kinds{1, 1, keys + 3, values + 3, nullptr};
    uint64_t out = 0;
    EXPECT_EQ(zvrt_tagged_get(c, ptr(&no_kinds), 4, "i", &out), ZVRT_KIND_INT64);

    char text[] = "s";
    uint64_t sub_slots[] = {dbl(1)};
    NativeArray sub{sub_slots, 1, 0, 0, nullptr};
    uint64_t strs[] = {ptr(text)}, arrs[] = {ptr(&sub), dbl(2.0)}, nums[] = {dbl(3.0)};
    // The flags 3, 1 and 0 match those the runtime gives string, array and number arrays in the
    // first test. of_arrays mixes a record pointer with the double 2.0 and has no kind bytes, yet
    // reads them as kinds 3 and 1; 3 is the kind passed for an array container.
    NativeArray of_strings{strs, 1, 3, 0, nullptr}, of_arrays{arrs, 2, 1, 0, nullptr}, of_numbers{nums, 1, 0, 0, nullptr};
    struct ArrCase {
        const NativeArray* array;
        int64_t index;
        int32_t kind;
    };
    for (const ArrCase& k : {ArrCase{&of_strings, 0, 2}, ArrCase{&of_arrays, 0, 3}, ArrCase{&of_arrays, 1, 1},
                             ArrCase{&of_numbers, 0, 1}, ArrCase{&of_numbers, 1, 0}, ArrCase{&of_numbers, -1, 0}}) {
        uint64_t slot = 99;
        EXPECT_EQ(zvrt_tagged_arr_get(c, ptr(k.array), 3, k.index, &slot), k.kind);
        // An index outside the array gives kind 0 and a zero slot; otherwise the raw slot is
        // copied out.
        EXPECT_EQ(slot, k.kind ? k.array->slots[k.index] : 0u);
    }
}

TEST(NativeAccessors, NativeMapsKeepTheirKinds) {
    Context c;
    char* keys[] = {const_cast<char*>("a"), const_cast<char*>("b"), const_cast<char*>("a"),
                    const_cast<char*>("flag"), const_cast<char*>("x")};
    uint64_t values[] = {1, 2, 3, 1, dbl(0.5)};
    int32_t kinds[] = {0, 0, 0, 8, 1};
    NativeMap map{5, 5, keys, values, kinds};
    // The repeated key "a" keeps its first position but takes the later value 3; kind 8 prints
    // TRUE and kind 1 prints 0.5.
    EXPECT_EQ(c.text(zvrt_map_to_handle(c, &map)), "{\"a\": 3, \"b\": 2, \"flag\": TRUE, \"x\": 0.5}");
    NativeMap untyped{2, 2, keys, values, nullptr};
    const int64_t h = zvrt_map_to_handle(c, &untyped);
    // An untyped map's values become INT64 entries.
    EXPECT_EQ(handle_value(*c.ctx, h)->obj()->entries[0].value.type, ValueType::INT64);
    EXPECT_EQ(c.text(zvrt_map_to_handle(c, nullptr)), "{}");
}

// ---- The event bridge.

struct Received {
    std::string name;
    std::vector<int32_t> kinds;
    std::vector<uint64_t> values;
    std::vector<std::string> texts;
};
// Kept in globals because the dispatcher is a plain function pointer with no place for test data.
Received g_received;
int g_calls = 0;

// Copies the event while the call runs; only kind-2 slots are read as C strings, and other slots
// get an empty text so indexes line up.
void record(const char* name, const uint64_t* values, const int32_t* kinds, int32_t count) {
    ++g_calls;
    g_received = Received{name, {kinds, kinds + count}, {values, values + count}, {}};
    for (int32_t i = 0; i < count; ++i)
        g_received.texts.push_back(kinds[i] == 2 ? reinterpret_cast<const char*>(values[i]) : "");
}

TEST(NativeEvents, ArgumentsBecomeSlots) {
    Context c;
    // The handler is registered for "E" in the program; the dispatcher set next receives the
    // event's arguments as slots.
    c.run("SUB H(A)\nPRINT \"handler\"\nEND SUB\nON \"E\" CALL H\n");
    zvrt_set_event_dispatcher(c, record);
    Value obj = value_new_object();
    object_set(obj.obj(), "a", value_from_double(1.5));
    object_set(obj.obj(), "b", value_from_string("x"));
    object_set(obj.obj(), "c", value_from_bool(true));
    // An object argument reaches the dispatcher as one slot per member: the double with kind 1,
    // the string with kind 2, and the boolean as kind 0 with value 1.
    vm_raise_event(c->machine, "E", {obj});
    EXPECT_EQ(g_received.kinds, (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(as_dbl(g_received.values[0]), 1.5);
    EXPECT_EQ(g_received.texts[1], "x");
    EXPECT_EQ(g_received.values[2], 1u);

    // The whole number travels as kind 0 with its raw value, and the empty object arrives as a
    // kind-0 zero slot.
    vm_raise_event(c->machine, "E", {value_from_int64(7), value_from_string("y"), value_new_object(), value_new_array()});
    EXPECT_EQ(g_received.kinds, (std::vector<int32_t>{0, 2, 0}));
    EXPECT_EQ(g_received.values[0], 7u);
    EXPECT_EQ(g_received.values[2], 0u);

    g_calls = 0;
    // An event with no handler never reaches the dispatcher.
    vm_raise_event(c->machine, "OTHER", {});
    EXPECT_EQ(g_calls, 0);
}

TEST(NativeEvents, NullDispatcherDropsEvents) {
    Context c;
    // The RAISEEVENT in this first run goes to H, so RAN is 1; with the dispatcher set to null the
    // second event is dropped and RAN stays 1, read back through EVAL.
    c.run("RAN = 0\nSUB H(A)\nRAN = RAN + 1\nEND SUB\nON \"E\" CALL H\nRAISEEVENT \"E\"\n");
    zvrt_set_event_dispatcher(c, nullptr);
    c.run("RAISEEVENT \"E\"\n");
    EXPECT_EQ(zvrt_call_typed_f64(c, "EVAL", std::vector<uint64_t>{ptr("RAN")}.data(),
                                  std::vector<int32_t>{ZVRT_KIND_STRING}.data(), 1),
              1.0);
}

// ---- Asynchronous native calls.

double two_and_a_half() { return 2.5; }
// Returns 0.0, whose bits are zero, so as a string result it reads as a null pointer.
double null_pointer() { return 0.0; }

// Claims the task by id and collects its result; an unknown id gives the text "no task" instead.
Value collect(int64_t id) {
    std::shared_ptr<AsyncTask> task = task_claim(id);
    if (!task) return value_from_string("no task");
    return task_collect(id, *task);
}

NativeAsyncFunction as_async(double (*f)()) { return reinterpret_cast<NativeAsyncFunction>(f); }

// Return kinds 1, 4 and 99 all read the double 2.5; -1 gives NONE; 0 takes the double's raw bits
// as an INT64. A null context is accepted here.
TEST(NativeAsync, ReturnKinds) {
    struct Case {
        int32_t kind;
        std::string shown;
        ValueType type;
    };
    for (const Case& k : {Case{1, "2.5", ValueType::FLOAT64}, Case{4, "2.5", ValueType::FLOAT64},
                          Case{99, "2.5", ValueType::FLOAT64}, Case{-1, "NONE", ValueType::NONE},
                          Case{0, std::to_string(static_cast<int64_t>(dbl(2.5))), ValueType::INT64}}) {
        Value v = collect(zvrt_async_spawn(nullptr, as_async(two_and_a_half), nullptr, 0, k.kind));
        EXPECT_EQ(v.type, k.type) << k.kind;
        EXPECT_EQ(value_to_string(v), k.shown) << k.kind;
    }
    // With kind 2 a null result becomes an empty string, not NONE.
    Value empty = collect(zvrt_async_spawn(nullptr, as_async(null_pointer), nullptr, 0, 2));
    EXPECT_TRUE(empty.is_string());
    EXPECT_EQ(value_text(empty), "");
    // A negative argc is reported in the task's result text rather than by the spawn.
    EXPECT_EQ(value_text(collect(zvrt_async_spawn(nullptr, as_async(null_pointer), nullptr, -1, 1))),
              "ERROR: argc is negative (-1)");
}

TEST(NativeAsync, SharesIdsWithAsyncFunctions) {
    Context c;
    c.run("ASYNC FUNCTION WORK()\nRETURN AI.LOAD(\"m\")\nEND FUNCTION\n");
    // A native spawn, an ASYNC FUNCTION call and another native spawn take consecutive ids from
    // one counter.
    const int64_t first = zvrt_async_spawn(c, as_async(two_and_a_half), nullptr, 0, 1);
    c.run("MIDDLE = WORK()\n");
    const int64_t middle = static_cast<int64_t>(zvrt_call_typed_f64(
        c, "EVAL", std::vector<uint64_t>{ptr("MIDDLE")}.data(), std::vector<int32_t>{ZVRT_KIND_STRING}.data(), 1));
    const int64_t last = zvrt_async_spawn(c, as_async(two_and_a_half), nullptr, 0, 1);
    EXPECT_EQ(middle, first + 1);
    EXPECT_EQ(last, middle + 1);
    // The task machine has the language-model stubs.
    EXPECT_EQ(value_text(collect(middle)), "ERROR: AI requires ONNX build (build.bat ONNX)");
    // The other two tasks are collected as well so none is left unclaimed.
    collect(first);
    collect(last);
}

}  // namespace
}  // namespace zvb::test
