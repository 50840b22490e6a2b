// Heap object release, construction of heap values, the shared empty objects,
// the ordered-map operations and the half-precision decoder.
#include "engine/value.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace zvb {

std::atomic<ReleaseHook> release_hook{nullptr};

const char* value_type_name(ValueType t) {
    static const char* const names[] = {"NONE",    "BOOLEAN", "BYTE",   "INT16",  "INT32",  "INT64", "FLOAT16",
                                        "FLOAT32", "FLOAT64", "STRING", "OBJECT", "TENSOR", "ARRAY"};
    auto i = static_cast<uint8_t>(t);
    return i < sizeof names / sizeof names[0] ? names[i] : "UNKNOWN";
}

void heap_object_destroy(HeapObject* h) noexcept {
    switch (h->kind) {
        case HeapKind::STRING: delete static_cast<StringObj*>(h); return;
        case HeapKind::ARRAY: delete static_cast<ArrayObj*>(h); return;
        case HeapKind::OBJECT: delete static_cast<ObjectObj*>(h); return;
        case HeapKind::TENSOR: delete static_cast<TensorObj*>(h); return;
    }
}

static_assert(sizeof(StringObj) == 40 && sizeof(ObjectObj) == 40, "one 48-byte allocation each");

void heap_object_release_last(HeapObject* h) noexcept {
    ReleaseHook hook = release_hook.load(std::memory_order_acquire);
    if (hook) {
        // Give the hook a live object; it may store a new reference (resurrection).
        // No other reference exists, on any thread: a plain store is enough.
        h->refcount = 1;
        hook(h);
        if (!heap_object_drop(h)) return;
    }
    // Destroying an array or map releases its elements, which may be the last
    // references to more containers, as deep as the value nests. The outermost release
    // of the thread keeps a work list; releases that happen while it destroys objects
    // only add to it, so no nesting, however deep, recurses on the native stack.
    thread_local std::vector<HeapObject*>* work = nullptr;
    if (work) {
        work->push_back(h);
        return;
    }
    std::vector<HeapObject*> list;
    work = &list;
    heap_object_destroy(h);
    while (!list.empty()) {
        HeapObject* next = list.back();
        list.pop_back();
        heap_object_destroy(next);
    }
    work = nullptr;
}

Value value_from_string(std::string_view text) { return Value::adopt(ValueType::STRING, new StringObj(std::string(text))); }

Value value_from_string(std::string&& text) { return Value::adopt(ValueType::STRING, new StringObj(std::move(text))); }

Value value_new_array() { return Value::adopt(ValueType::ARRAY, new ArrayObj()); }

Value value_new_array(std::vector<Value>&& items) {
    auto* a = new ArrayObj();
    a->items = std::move(items);
    return Value::adopt(ValueType::ARRAY, a);
}

Value value_new_object() { return Value::adopt(ValueType::OBJECT, new ObjectObj()); }

Value value_new_tensor(std::vector<int64_t>& shape, std::vector<double>& data) {
    auto* t = new TensorObj(std::move(shape), std::move(data));
    shape.clear();
    data.clear();
    return Value::adopt(ValueType::TENSOR, t);
}

// The shared empty objects live until process exit; nothing releases them, so their
// counts never reach zero and the hook never sees them.
StringObj* shared_empty_string() {
    static StringObj* const s = new StringObj(std::string());
    return s;
}

ArrayObj* shared_empty_array() {
    static ArrayObj* const a = new ArrayObj();
    return a;
}

ObjectObj* shared_empty_object() {
    static ObjectObj* const o = new ObjectObj();
    return o;
}

namespace {

inline bool same_key(const std::string& k, std::string_view key) { return text_equal(k, key); }

}  // namespace

namespace {

// Maps with at most this many entries are scanned: cheaper than hashing the key.
constexpr size_t kIndexFrom = 8;

inline uint64_t key_hash(std::string_view key) {
    // FNV-1a, 64 bits; the high half goes into the slot, the low bits pick the slot.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    return h ^ (h >> 29);
}

// Adds entry `pos` unless an earlier entry has the same key (the first one wins).
void index_add(const ObjectObj* map, MapIndex& ix, size_t pos) {
    const std::string& key = map->entries[pos].key;
    const uint64_t h = key_hash(key);
    const uint64_t tag = h & 0xFFFFFFFF00000000ull;
    const size_t mask = ix.slots.size() - 1;
    for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
        uint64_t& slot = ix.slots[i];
        if (slot == 0) {
            slot = tag | static_cast<uint64_t>(pos + 1);
            return;
        }
        if ((slot & 0xFFFFFFFF00000000ull) == tag && same_key(map->entries[(slot & 0xFFFFFFFFu) - 1].key, key)) return;
    }
}

// Brings the index up to date with the entries: appended entries are added, any
// other change (or a table over half full) rebuilds it at twice the needed size.
void index_sync(const ObjectObj* map, MapIndex& ix) {
    const size_t n = map->entries.size();
    const bool appended_only = ix.indexed_data == map->entries.data() && ix.indexed <= n && !ix.slots.empty();
    if (appended_only && n * 2 <= ix.slots.size()) {
        for (size_t pos = ix.indexed; pos < n; ++pos) index_add(map, ix, pos);
    } else {
        size_t cap = 16;
        while (cap < n * 4) cap *= 2;
        ix.slots.assign(cap, 0);
        for (size_t pos = 0; pos < n; ++pos) index_add(map, ix, pos);
    }
    ix.indexed = n;
    ix.indexed_data = map->entries.data();
}

// Position of the first entry with the key, or -1.
std::ptrdiff_t find_position(const ObjectObj* map, std::string_view key) {
    const auto& entries = map->entries;
    if (entries.size() <= kIndexFrom || entries.size() >= 0xFFFFFFFFu) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (same_key(entries[i].key, key)) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    if (!map->index) map->index = std::make_unique<MapIndex>();
    MapIndex& ix = *map->index;
    if (ix.indexed != entries.size() || ix.indexed_data != entries.data()) index_sync(map, ix);
    const uint64_t h = key_hash(key);
    const uint64_t tag = h & 0xFFFFFFFF00000000ull;
    const size_t mask = ix.slots.size() - 1;
    for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
        const uint64_t slot = ix.slots[i];
        if (slot == 0) return -1;
        const size_t pos = static_cast<size_t>(slot & 0xFFFFFFFFu) - 1;
        if ((slot & 0xFFFFFFFF00000000ull) == tag && same_key(entries[pos].key, key)) return static_cast<std::ptrdiff_t>(pos);
    }
}

}  // namespace

Value* object_find(ObjectObj* map, std::string_view key) {
    std::ptrdiff_t pos = find_position(map, key);
    return pos < 0 ? nullptr : &map->entries[static_cast<size_t>(pos)].value;
}

const Value* object_find(const ObjectObj* map, std::string_view key) {
    std::ptrdiff_t pos = find_position(map, key);
    return pos < 0 ? nullptr : &map->entries[static_cast<size_t>(pos)].value;
}

void object_set(ObjectObj* map, std::string_view key, Value value) {
    if (Value* slot = object_find(map, key)) {
        *slot = std::move(value);
        return;
    }
    map->entries.push_back(ObjectEntry{std::string(key), std::move(value)});
}

float half_to_float(uint16_t h) {
    uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
    uint32_t e = (h >> 10) & 0x1Fu;
    uint32_t m = h & 0x3FFu;
    uint32_t out;
    if (e == 31) {
        out = sign | 0x7F800000u | (m << 13);
    } else if (e != 0) {
        out = sign | ((e + 112) << 23) | (m << 13);
    } else if (m == 0) {
        out = sign;
    } else {
        // Subnormal half: normalise into a binary32 normal number (exact).
        int32_t exp = 1;
        while ((m & 0x400u) == 0) {
            m <<= 1;
            --exp;
        }
        m &= 0x3FFu;
        out = sign | (static_cast<uint32_t>(exp + 112) << 23) | (m << 13);
    }
    float f;
    std::memcpy(&f, &out, sizeof f);
    return f;
}

}  // namespace zvb
