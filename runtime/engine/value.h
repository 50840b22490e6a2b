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
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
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

// What a larger map keeps beside its entries (MapEntries): the hash index over its
// keys and the places of removed entries. The index is open addressing, each slot the
// key's hash in the high half and the entry's place + 1 in the low half (0: empty); it
// covers the first `indexed` places, and entries appended since are added on the next
// look-up. Only the first of equal keys is indexed (`duplicates` says one was met).
struct MapSide {
    std::vector<uint64_t> slots;
    size_t indexed = 0;
    bool duplicates = false;
    std::vector<bool> holes;  // per place, while there are any
    size_t hole_count = 0;
};

template <class Entry>
class MapEntryIterator;

// The entries of a map in insertion order. A removed entry leaves a hole in its place
// instead of moving every later entry up; holes are skipped by everything that reads
// the entries (iteration, size, front, back, operator[]) and packed away once they
// outnumber the entries, so a removal costs constant amortized time. Places are the
// positions in the storage, holes included. Appending keeps the index; any other
// change of places (assignment, taking all, packing, reindex) rebuilds it on the next
// look-up.
class MapEntries {
public:
    using iterator = MapEntryIterator<ObjectEntry>;
    using const_iterator = MapEntryIterator<const ObjectEntry>;

    MapEntries();
    ~MapEntries();
    MapEntries(const MapEntries&) = delete;
    MapEntries& operator=(const MapEntries&) = delete;
    // Takes the entries given, in order, as the whole map.
    MapEntries& operator=(std::vector<ObjectEntry>&& entries);

    size_t size() const;
    bool empty() const { return size() == 0; }
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;
    ObjectEntry& front();
    const ObjectEntry& front() const;
    ObjectEntry& back();
    const ObjectEntry& back() const;
    // The i-th entry (holes not counted); packs the holes away first.
    ObjectEntry& operator[](size_t i);
    const ObjectEntry& operator[](size_t i) const;
    void reserve(size_t n);
    void push_back(ObjectEntry entry);
    // Every entry, in order, leaving the map empty.
    std::vector<ObjectEntry> take_all();
    void clear() { take_all(); }

    // The place of the first entry with the key, or -1.
    std::ptrdiff_t find(std::string_view key) const;
    // Removes every entry with the key, moving them into `removed` (so that the caller
    // releases their values once the map is whole again).
    void remove(std::string_view key, std::vector<ObjectEntry>& removed);
    // After entries were re-keyed or moved in place through the storage: the index is
    // rebuilt on the next look-up.
    void reindex() const;

    // The storage, holes included.
    size_t places() const;
    bool is_hole(size_t place) const { return side_ && side_->hole_count != 0 && side_->holes[place]; }
    ObjectEntry* storage();
    const ObjectEntry* storage() const;

private:
    size_t holes() const { return side_ ? side_->hole_count : 0; }
    void pack();
    void index_add(size_t place) const;
    void index_sync() const;

    std::vector<ObjectEntry> items_;
    mutable std::unique_ptr<MapSide> side_;  // only larger maps have one
};

// Forward iteration over a map's entries, holes skipped.
template <class Entry>
class MapEntryIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ObjectEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = Entry*;
    using reference = Entry&;

    MapEntryIterator(Entry* data, size_t place, size_t end, const MapEntries* map)
        : data_(data), place_(place), end_(end), map_(map) {
        skip_holes();
    }
    Entry& operator*() const { return data_[place_]; }
    Entry* operator->() const { return &data_[place_]; }
    MapEntryIterator& operator++() {
        ++place_;
        skip_holes();
        return *this;
    }
    MapEntryIterator operator++(int) {
        MapEntryIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const MapEntryIterator& o) const { return place_ == o.place_; }
    bool operator!=(const MapEntryIterator& o) const { return place_ != o.place_; }

private:
    void skip_holes() {
        while (place_ < end_ && map_->is_hole(place_)) ++place_;
    }
    Entry* data_;
    size_t place_, end_;
    const MapEntries* map_;
};

struct ObjectObj final : HeapObject {
    ObjectObj() : HeapObject(HeapKind::OBJECT) {}
    MapEntries entries;  // a small map is one 48-byte allocation: its side comes later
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

inline size_t MapEntries::size() const { return items_.size() - holes(); }
inline size_t MapEntries::places() const { return items_.size(); }
inline ObjectEntry* MapEntries::storage() { return items_.data(); }
inline const ObjectEntry* MapEntries::storage() const { return items_.data(); }
inline void MapEntries::reserve(size_t n) { items_.reserve(n); }
inline MapEntries::iterator MapEntries::begin() { return iterator(items_.data(), 0, items_.size(), this); }
inline MapEntries::iterator MapEntries::end() { return iterator(items_.data(), items_.size(), items_.size(), this); }
inline MapEntries::const_iterator MapEntries::begin() const {
    return const_iterator(items_.data(), 0, items_.size(), this);
}
inline MapEntries::const_iterator MapEntries::end() const {
    return const_iterator(items_.data(), items_.size(), items_.size(), this);
}
inline ObjectEntry& MapEntries::front() { return *begin(); }
inline const ObjectEntry& MapEntries::front() const { return *begin(); }
inline const ObjectEntry& MapEntries::back() const { return const_cast<MapEntries*>(this)->back(); }
inline const ObjectEntry& MapEntries::operator[](size_t i) const { return (*const_cast<MapEntries*>(this))[i]; }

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

// IEEE 754 binary16 bits to the equal binary32 value.
float half_to_float(uint16_t bits);

}  // namespace zvb
