// The dynamically typed Value and the reference-counted heap objects behind it.
//
// A Value is a 16-byte tagged record held by value: scalars (booleans, integers of
// four widths, floats of three widths, dates) live inside it; strings, ordered maps,
// arrays and tensors live in a HeapObject to which the Value holds one counted
// reference. Copying a Value shares the heap object; nothing here copies contents.
//
// Release protocol: when a count reaches zero and the process-wide release hook is
// set, the count is put back to one and the hook runs (it may run a finaliser that
// stores the object somewhere); the object is destroyed only if the count then falls
// to zero again.
//
// Counts are plain integers while only one thread can reach the object: values cross
// to another thread only through value_deep_copy and value_share (engine/value_copy.h),
// which mark what both sides then hold as shared, and from then on every change of
// that object's count is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/export.h"

// For the few small helpers of the hottest paths, which the run loop (one very large
// function) must not call out of line.
#if defined(__GNUC__)
#define ZVB_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ZVB_ALWAYS_INLINE inline
#endif

namespace zvb {

enum class ValueType : uint8_t {
    NONE = 0,
    BOOLEAN = 1,
    BYTE = 2,
    INT16 = 3,
    INT32 = 4,
    INT64 = 5,
    FLOAT16 = 6,
    FLOAT32 = 7,
    FLOAT64 = 8,
    STRING = 9,
    OBJECT = 10,
    TENSOR = 11,
    ARRAY = 12,
};

// Sub-flag on a FLOAT64: the number is a date, in seconds since the Unix epoch.
constexpr uint8_t kSubFlagDate = 1;

// The type name a program sees ("INT64", "ARRAY", ...); "UNKNOWN" outside 0-12.
const char* value_type_name(ValueType t);

// The kinds of heap object, one per heap tag of Value.
enum class HeapKind : uint8_t { STRING, ARRAY, OBJECT, TENSOR };

// The header of every heap object: its count and its kind. There is no virtual table:
// heap_object_destroy deletes an object as its kind, so a short string is one 48-byte
// allocation (header and std::string with its inline buffer) instead of 64. Only
// heap_object_destroy may delete through a HeapObject pointer.
struct HeapObject {
    // Read and changed through the heap_object_* functions below, never directly.
    int32_t refcount = 1;
    bool shared = false;  // set once, before a second thread can reach the object
    const HeapKind kind;
    HeapObject(const HeapObject&) = delete;
    HeapObject& operator=(const HeapObject&) = delete;

protected:
    explicit HeapObject(HeapKind k) : kind(k) {}
    ~HeapObject() = default;
};

// Deletes h as the object of its kind.
void heap_object_destroy(HeapObject* h) noexcept;

struct Value;

// Text is never changed in place once a value shares it: operations build new strings.
struct StringObj final : HeapObject {
    std::string text;
    explicit StringObj(std::string t) : HeapObject(HeapKind::STRING), text(std::move(t)) {}
};

struct ArrayObj final : HeapObject {
    bool flag = false;  // set by no one; kept for the record's shape
    std::vector<Value> items;
    ArrayObj() : HeapObject(HeapKind::ARRAY) {}
};

struct ObjectEntry;

// Hash index over a map's keys, kept by object_find once the map holds more than a
// handful of entries: open addressing, each slot the key's hash in the high half and
// the entry's position + 1 in the low half (0: empty). It covers the first `indexed`
// entries of the buffer at `indexed_data`; entries appended since are added on the
// next look-up, any other change (another buffer, fewer entries, or
// object_entries_changed) rebuilds it. Order and contents live in the entries alone.
struct MapIndex {
    std::vector<uint64_t> slots;
    size_t indexed = 0;
    const ObjectEntry* indexed_data = nullptr;
};

struct ObjectObj final : HeapObject {
    ObjectObj() : HeapObject(HeapKind::OBJECT) {}
    std::vector<ObjectEntry> entries;
    // Only larger maps have an index, so a small map is one 48-byte allocation.
    mutable std::unique_ptr<MapIndex> index;
};

struct TensorObj final : HeapObject {
    std::vector<int64_t> shape;
    std::vector<double> data;  // zero-filled by TENSOR; the engine reads only shape
    TensorObj(std::vector<int64_t> s, std::vector<double> d)
        : HeapObject(HeapKind::TENSOR), shape(std::move(s)), data(std::move(d)) {}
};

// The process-wide hook consulted when a count reaches zero (see the protocol above).
using ReleaseHook = void (*)(HeapObject*);
extern std::atomic<ReleaseHook> release_hook;

// Slow half of a release: the count has just gone from 1 to 0.
ZVB_EXPORT void heap_object_release_last(HeapObject* h) noexcept;

ZVB_ALWAYS_INLINE void heap_object_retain(HeapObject* h) noexcept {
    if (__builtin_expect(!h->shared, 1))
        ++h->refcount;
    else
        __atomic_fetch_add(&h->refcount, 1, __ATOMIC_RELAXED);
}

// Drops one reference and tells whether it was the last; the caller then hands the
// object to heap_object_release_last.
ZVB_ALWAYS_INLINE bool heap_object_drop(HeapObject* h) noexcept {
    if (__builtin_expect(!h->shared, 1)) return --h->refcount == 0;
    return __atomic_fetch_sub(&h->refcount, 1, __ATOMIC_ACQ_REL) == 1;
}

// The number of references (for "nobody else holds it" tests).
ZVB_ALWAYS_INLINE int32_t heap_object_count(const HeapObject* h) noexcept {
    return h->shared ? __atomic_load_n(&h->refcount, __ATOMIC_ACQUIRE) : h->refcount;
}

// Drops one reference; a null pointer is ignored.
inline void heap_object_release(HeapObject* h) noexcept {
    if (h && heap_object_drop(h)) heap_object_release_last(h);
}

inline bool is_heap_type(ValueType t) { return static_cast<uint8_t>(t) >= static_cast<uint8_t>(ValueType::STRING); }

struct Value {
    ValueType type = ValueType::NONE;
    uint8_t sub_flag = 0;
    // The scalar of tags 1-8, or the counted heap object of tags 9-12 (may be null:
    // readers then see the shared empty object of the kind).
    union {
        uint64_t bits;
        int64_t i;
        double d;
        float f;
        uint16_t u16;
        int16_t i16;
        int32_t i32;
        uint8_t u8;
        HeapObject* heap;
    };

    Value() noexcept : bits(0) {}
    Value(const Value& o) noexcept : type(o.type), sub_flag(o.sub_flag), bits(o.bits) {
        if (is_heap_type(type) && heap) heap_object_retain(heap);
    }
    Value(Value&& o) noexcept : type(o.type), sub_flag(o.sub_flag), bits(o.bits) {
        o.type = ValueType::NONE;
        o.sub_flag = 0;
        o.bits = 0;
    }
    Value& operator=(const Value& o) noexcept {
        if (this != &o) {
            if (is_heap_type(o.type) && o.heap) heap_object_retain(o.heap);
            HeapObject* old = heap_ptr();
            type = o.type;
            sub_flag = o.sub_flag;
            bits = o.bits;
            heap_object_release(old);
        }
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            HeapObject* old = heap_ptr();
            type = o.type;
            sub_flag = o.sub_flag;
            bits = o.bits;
            o.type = ValueType::NONE;
            o.sub_flag = 0;
            o.bits = 0;
            heap_object_release(old);
        }
        return *this;
    }
    ~Value() {
        if (is_heap_type(type)) heap_object_release(heap);
    }

    // The heap object, or null for scalars.
    HeapObject* heap_ptr() const noexcept { return is_heap_type(type) ? heap : nullptr; }

    bool is(ValueType t) const { return type == t; }
    bool is_array() const { return type == ValueType::ARRAY; }
    bool is_string() const { return type == ValueType::STRING; }
    bool is_date() const { return type == ValueType::FLOAT64 && sub_flag == kSubFlagDate; }
    bool is_integer() const {
        return type == ValueType::BYTE || type == ValueType::INT16 || type == ValueType::INT32 ||
               type == ValueType::INT64;
    }

    // Mutable views of a heap payload; valid only when the tag matches and heap is set.
    StringObj* str() const { return static_cast<StringObj*>(heap); }
    ArrayObj* arr() const { return static_cast<ArrayObj*>(heap); }
    ObjectObj* obj() const { return static_cast<ObjectObj*>(heap); }
    TensorObj* tensor() const { return static_cast<TensorObj*>(heap); }

    // Builds a value of any scalar tag from its raw payload bits.
    static Value scalar(ValueType t, uint64_t raw, uint8_t sub = 0) {
        Value v;
        v.type = t;
        v.sub_flag = sub;
        v.bits = raw;
        return v;
    }
    // Takes over one reference to h.
    static Value adopt(ValueType t, HeapObject* h) {
        Value v;
        v.type = t;
        v.heap = h;
        return v;
    }
};

static_assert(sizeof(Value) == 16, "Value is a 16-byte record");

struct ObjectEntry {
    std::string key;
    Value value;
};

// Construction.
inline Value value_none() { return Value(); }
inline Value value_from_bool(bool b) { return Value::scalar(ValueType::BOOLEAN, b ? 1 : 0); }
inline Value value_from_int64(int64_t n) {
    Value v;
    v.type = ValueType::INT64;
    v.i = n;
    return v;
}
inline Value value_from_double(double x) {
    Value v;
    v.type = ValueType::FLOAT64;
    v.d = x;
    return v;
}
inline Value value_from_date(double seconds) {
    Value v = value_from_double(seconds);
    v.sub_flag = kSubFlagDate;
    return v;
}
ZVB_EXPORT Value value_from_string(std::string_view text);
ZVB_EXPORT Value value_from_string(std::string&& text);
inline Value value_from_string(const char* text) { return value_from_string(std::string_view(text)); }
inline Value value_from_string(const std::string& text) { return value_from_string(std::string_view(text)); }
ZVB_EXPORT Value value_new_array();
ZVB_EXPORT Value value_new_array(std::vector<Value>&& items);
ZVB_EXPORT Value value_new_object();
// Takes over both vectors (the caller's are left empty).
Value value_new_tensor(std::vector<int64_t>& shape, std::vector<double>& data);

// Shared empty objects: never null, never released through a Value.
ZVB_EXPORT StringObj* shared_empty_string();
ZVB_EXPORT ArrayObj* shared_empty_array();
ObjectObj* shared_empty_object();

// Read accessors: the value's payload when the tag matches, else the shared empty one.
ZVB_ALWAYS_INLINE const StringObj* value_as_string(const Value& v) {
    return v.type == ValueType::STRING && v.heap ? v.str() : shared_empty_string();
}
inline const ArrayObj* value_as_array(const Value& v) {
    return v.type == ValueType::ARRAY && v.heap ? v.arr() : shared_empty_array();
}
inline const ObjectObj* value_as_object(const Value& v) {
    return v.type == ValueType::OBJECT && v.heap ? v.obj() : shared_empty_object();
}
// The text of a STRING value ("" otherwise), without copying.
ZVB_ALWAYS_INLINE std::string_view value_text(const Value& v) { return value_as_string(v)->text; }

// Byte equality of two texts, the cheap tests first: the length, then, past 16 bytes,
// the last byte (texts often share a prefix, as in "k1", "k2", ...). Texts of up to 16
// bytes (member and type names) are compared in place as two overlapping words.
ZVB_ALWAYS_INLINE bool text_equal(std::string_view x, std::string_view y) {
    const size_t n = x.size();
    if (y.size() != n) return false;
    const char* a = x.data();
    const char* b = y.data();
    auto same_words = [a, b, n](auto word) {
        decltype(word) u, v;
        std::memcpy(&u, a, sizeof u);
        std::memcpy(&v, b, sizeof v);
        if (u != v) return false;
        std::memcpy(&u, a + n - sizeof u, sizeof u);
        std::memcpy(&v, b + n - sizeof v, sizeof v);
        return u == v;
    };
    if (n >= 8 && n <= 16) return same_words(uint64_t{0});
    if (n >= 4 && n < 8) return same_words(uint32_t{0});
    if (n < 4) {
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    return a[n - 1] == b[n - 1] && std::memcmp(a, b, n) == 0;
}

// Ordered map: keys compared byte for byte (case-sensitive); the first entry with the
// key is the one found. Small maps are scanned, larger ones use their hash index.
Value* object_find(ObjectObj* map, std::string_view key);
const Value* object_find(const ObjectObj* map, std::string_view key);
ZVB_EXPORT void object_set(ObjectObj* map, std::string_view key, Value value);
// To be called after entries were removed, moved or re-keyed in place (appending
// needs no call): the index is rebuilt on the next look-up.
inline void object_entries_changed(const ObjectObj* map) {
    if (map->index) map->index->indexed_data = nullptr;
}

// IEEE 754 binary16 bits to the equal binary32 value.
float half_to_float(uint16_t bits);

}  // namespace zvb
