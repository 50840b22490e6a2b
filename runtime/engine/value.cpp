// Heap object release, construction of heap values, the shared empty objects,
// the ordered-map operations and the half-precision decoder.
#include "engine/value.h"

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

void heap_object_release_last(HeapObject* h) noexcept {
    ReleaseHook hook = release_hook.load(std::memory_order_acquire);
    if (hook) {
        // Give the hook a live object; it may store a new reference (resurrection).
        h->refcount.store(1, std::memory_order_relaxed);
        hook(h);
        if (h->refcount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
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
    delete h;
    while (!list.empty()) {
        HeapObject* next = list.back();
        list.pop_back();
        delete next;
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

// Key equality for the linear lookup, with the cheap tests first: the length, then
// the last byte (keys of one map often share a prefix, as in "k1", "k2", ...), and
// only then the whole comparison.
inline bool same_key(const std::string& k, std::string_view key) {
    const size_t n = key.size();
    return k.size() == n && (n == 0 || (k[n - 1] == key[n - 1] && std::memcmp(k.data(), key.data(), n) == 0));
}

}  // namespace

Value* object_find(ObjectObj* map, std::string_view key) {
    for (auto& e : map->entries)
        if (same_key(e.key, key)) return &e.value;
    return nullptr;
}

const Value* object_find(const ObjectObj* map, std::string_view key) {
    for (const auto& e : map->entries)
        if (same_key(e.key, key)) return &e.value;
    return nullptr;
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
