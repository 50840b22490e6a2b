// Sharing and release of heap objects, the release hook, shared empty objects,
// the ordered map and the half-precision decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/value.h"
#include "test_values.h"

namespace zvb {
namespace {

using namespace zvb::test;

TEST(Value, CopySharesTheHeapObjectAndMoveTransfersIt) {
    Value a = value_new_array();
    Value b = a;
    b.arr()->items.push_back(I(7));
    ASSERT_EQ(a.arr()->items.size(), 1u);
    EXPECT_EQ(a.heap, b.heap);
    EXPECT_EQ(heap_object_count(a.heap), 2);

    Value c = std::move(b);
    EXPECT_EQ(b.type, ValueType::NONE);
    EXPECT_EQ(b.heap_ptr(), nullptr);
    EXPECT_EQ(heap_object_count(a.heap), 2);  // a move changes no count

    c = a;  // assignment of a value sharing the same object keeps it alive
    EXPECT_EQ(heap_object_count(a.heap), 2);
    c = c;  // self-assignment does nothing
    EXPECT_EQ(heap_object_count(a.heap), 2);
    c = I(3);
    EXPECT_EQ(heap_object_count(a.heap), 1);
}

TEST(Value, ScalarsCarryNoHeapAndKeepTheirDateFlag) {
    Value d = value_from_date(86400.0);
    Value copy = d;
    EXPECT_TRUE(copy.is_date());
    Value moved = std::move(copy);
    EXPECT_TRUE(moved.is_date());
    EXPECT_EQ(moved.heap_ptr(), nullptr);
    EXPECT_EQ(sizeof(Value), 16u);
}

// A map holding one more reference to `probe`: the map's destruction shows as the
// probe's count falling back to what it was.
Value holder_of(const Value& probe) {
    Value m = value_new_object();
    object_set(m.obj(), "probe", probe);
    return m;
}
int deaths(const Value& probe) { return heap_object_count(probe.heap) == 1 ? 1 : 0; }

Value g_resurrected;
int g_hook_calls = 0;

void resurrecting_hook(HeapObject* h) {
    ++g_hook_calls;
    if (g_hook_calls == 1) {
        heap_object_retain(h);
        g_resurrected = Value::adopt(ValueType::OBJECT, h);
    }
}

class ReleaseHook : public ::testing::Test {
protected:
    void SetUp() override {
        g_hook_calls = 0;
        release_hook.store(resurrecting_hook);
    }
    void TearDown() override { release_hook.store(nullptr); }
};

TEST_F(ReleaseHook, AHookThatStoresTheObjectKeepsItAliveUntilItsNextRelease) {
    const Value probe = S("probe");
    { Value v = holder_of(probe); }
    // The hook resurrected the object: it lives on in g_resurrected.
    EXPECT_EQ(g_hook_calls, 1);
    EXPECT_EQ(deaths(probe), 0);
    EXPECT_EQ(heap_object_count(g_resurrected.heap), 1);

    // Its next release passes the protocol again; this time the hook keeps nothing.
    g_resurrected = Value();
    EXPECT_EQ(g_hook_calls, 2);
    EXPECT_EQ(deaths(probe), 1);
}

TEST_F(ReleaseHook, ObjectsStillReferencedNeverReachTheHook) {
    const Value probe = S("probe");
    Value a = holder_of(probe);
    {
        Value b = a;
    }
    heap_object_release(nullptr);  // ignored
    EXPECT_EQ(g_hook_calls, 0);
    EXPECT_EQ(deaths(probe), 0);
}

TEST(Value, WithoutAHookObjectsDieAtOnce) {
    const Value probe = S("probe");
    { Value v = holder_of(probe); }
    EXPECT_EQ(deaths(probe), 1);
}

TEST(Value, ReadersSeeTheSharedEmptyObjects) {
    EXPECT_EQ(value_as_string(I(5)), shared_empty_string());
    EXPECT_EQ(value_as_array(S("x")), shared_empty_array());
    EXPECT_EQ(value_as_object(A({})), shared_empty_object());
    std::vector<int64_t> shape{2, 3};
    std::vector<double> data(6);
    Value t = value_new_tensor(shape, data);
    EXPECT_TRUE(shape.empty());
    EXPECT_EQ(value_as_array(t), shared_empty_array());
    // A heap tag without an object reads as the empty object of its kind.
    Value bare = Value::adopt(ValueType::ARRAY, nullptr);
    EXPECT_TRUE(value_as_array(bare)->items.empty());
    Value copy = bare;  // copying and releasing a bare heap tag is harmless
    EXPECT_EQ(shared_empty_string()->text, "");
    EXPECT_TRUE(shared_empty_object()->entries.empty());
}

TEST(Value, ObjectSetKeepsInsertionOrderAndKeysAreCaseSensitive) {
    Value m = value_new_object();
    object_set(m.obj(), "b", I(1));
    object_set(m.obj(), "a", I(2));
    object_set(m.obj(), "b", I(3));  // replaced in place
    object_set(m.obj(), "A", I(4));
    ASSERT_EQ(m.obj()->entries.size(), 3u);
    EXPECT_EQ(m.obj()->entries[0].key, "b");
    EXPECT_EQ(m.obj()->entries[0].value.i, 3);
    EXPECT_EQ(m.obj()->entries[1].key, "a");
    EXPECT_EQ(m.obj()->entries[2].key, "A");
    ASSERT_NE(object_find(m.obj(), "a"), nullptr);
    EXPECT_EQ(object_find(m.obj(), "a")->i, 2);
    EXPECT_EQ(object_find(m.obj(), "B"), nullptr);
    EXPECT_EQ(object_find(m.obj(), std::string_view("a\0", 2)), nullptr);  // length counts
}

// Past a handful of entries look-ups go through the hash index: it must follow every
// way the entries change (appends by hand, removal, a whole new vector) and, like
// the scan, find the first of equal keys.
TEST(Value, IndexedMapFollowsEveryChangeOfItsEntries) {
    Value m = value_new_object();
    ObjectObj* o = m.obj();
    for (int k = 0; k < 300; ++k) object_set(o, "key" + std::to_string(k), I(k));
    for (int k = 0; k < 300; ++k) {
        const Value* v = object_find(o, "key" + std::to_string(k));
        ASSERT_NE(v, nullptr) << k;
        EXPECT_EQ(v->i, k);
    }
    EXPECT_EQ(object_find(o, "key300"), nullptr);
    EXPECT_EQ(object_find(o, ""), nullptr);

    o->entries.push_back(ObjectEntry{"key5", I(-5)});  // a duplicate appended by hand
    o->entries.push_back(ObjectEntry{"extra", I(1)});
    EXPECT_EQ(object_find(o, "key5")->i, 5);  // the first one wins
    EXPECT_EQ(object_find(o, "extra")->i, 1);

    std::vector<ObjectEntry> removed;
    o->entries.remove("key5", removed);  // both "key5" go
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_EQ(object_find(o, "key5"), nullptr);
    EXPECT_EQ(object_find(o, "key6")->i, 6);
    object_set(o, "key5", I(55));  // back, at the end
    EXPECT_EQ(object_find(o, "key5")->i, 55);
    EXPECT_EQ(o->entries.back().key, "key5");

    o->entries.storage()[0].key = "renamed";  // re-keyed in place through the storage
    o->entries.reindex();
    EXPECT_EQ(object_find(o, "renamed")->i, 0);
    EXPECT_EQ(object_find(o, "key0"), nullptr);

    std::vector<ObjectEntry> fresh;
    for (int k = 0; k < 20; ++k) fresh.push_back(ObjectEntry{"n" + std::to_string(k), I(k)});
    o->entries = std::move(fresh);
    EXPECT_EQ(object_find(o, "key6"), nullptr);
    EXPECT_EQ(object_find(o, "n19")->i, 19);
    std::vector<ObjectEntry> all = o->entries.take_all();
    EXPECT_EQ(all.size(), 20u);
    EXPECT_TRUE(o->entries.empty());
    EXPECT_EQ(object_find(o, "n11"), nullptr);
}

// Removed entries leave holes that nothing that reads the entries sees, packed away once
// they outnumber the entries; look-ups, appends and removals against a model of the map
// in a random order of 20,000 steps over 300 keys, some given twice, agree throughout.
TEST(Value, MapWithRemovalsAgreesWithAModel) {
    Value m = value_new_object();
    ObjectObj* o = m.obj();
    std::vector<std::pair<std::string, int64_t>> model;  // in order; the first of a key wins
    uint32_t state = 72;
    auto next = [&state] { return state = state * 1664525u + 1013904223u, state >> 8; };
    for (int step = 0; step < 20000; ++step) {
        const std::string key = "k" + std::to_string(next() % 300);
        const uint32_t what = next() % 10;
        if (what < 4) {
            object_set(o, key, I(step));
            auto it = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key; });
            if (it != model.end())
                it->second = step;
            else
                model.emplace_back(key, step);
        } else if (what < 5) {
            o->entries.push_back(ObjectEntry{key, I(-step)});  // a key given twice, as a host may
            model.emplace_back(key, -step);
        } else if (what < 8) {
            std::vector<ObjectEntry> removed;
            o->entries.remove(key, removed);
            const size_t before = model.size();
            model.erase(std::remove_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key; }),
                        model.end());
            ASSERT_EQ(removed.size(), before - model.size()) << step;
        } else {
            const Value* found = object_find(o, key);
            auto it = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key; });
            ASSERT_EQ(found != nullptr, it != model.end()) << step << " " << key;
            if (found) {
                ASSERT_EQ(found->i, it->second) << step;
            }
        }
        ASSERT_EQ(o->entries.size(), model.size()) << step;
        if (step % 97 == 0) {
            size_t i = 0;
            for (const ObjectEntry& e : o->entries) {
                ASSERT_EQ(e.key, model[i].first) << step;
                ASSERT_EQ(e.value.i, model[i].second) << step;
                ++i;
            }
            ASSERT_EQ(i, model.size());
            if (!model.empty()) {
                EXPECT_EQ(o->entries.front().key, model.front().first);
                EXPECT_EQ(o->entries.back().key, model.back().first);
                EXPECT_EQ(o->entries[model.size() / 2].key, model[model.size() / 2].first);
            }
            EXPECT_LE(o->entries.places(), 2 * model.size() + 16);  // holes are packed away
        }
    }
}

TEST(Value, HalfToFloat) {
    struct Case {
        uint16_t bits;
        float expected;
    } cases[] = {
        {0x3C00, 1.0f},      {0xC000, -2.0f},           {0x7BFF, 65504.0f},
        {0x0001, std::ldexp(1.0f, -24)},                {0x03FF, std::ldexp(1023.0f, -24)},
        {0x0400, std::ldexp(1.0f, -14)},                {0x3555, 0.333251953125f},
        {0x7C00, INFINITY},  {0xFC00, -INFINITY},
    };
    for (const auto& c : cases) EXPECT_EQ(half_to_float(c.bits), c.expected) << std::hex << c.bits;

    float neg_zero = half_to_float(0x8000);
    EXPECT_EQ(neg_zero, 0.0f);
    EXPECT_TRUE(std::signbit(neg_zero));

    // A NaN keeps its payload, shifted into the single's mantissa.
    float nan = half_to_float(0x7E01);
    uint32_t bits;
    std::memcpy(&bits, &nan, sizeof bits);
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_EQ(bits, 0x7F800000u | (0x201u << 13));
}

TEST(Value, TypeNames) {
    EXPECT_STREQ(value_type_name(ValueType::FLOAT16), "FLOAT16");
    EXPECT_STREQ(value_type_name(ValueType::ARRAY), "ARRAY");
    EXPECT_STREQ(value_type_name(static_cast<ValueType>(13)), "UNKNOWN");
}

}  // namespace
}  // namespace zvb
