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

// Maps with at most this many places are scanned: cheaper than hashing the key.
constexpr size_t kIndexFrom = 8;
// Holes are packed away once they outnumber the entries and are at least this many.
constexpr size_t kPackFrom = 8;

inline uint64_t key_hash(std::string_view key) {
    // FNV-1a, 64 bits; the high half goes into the slot, the low bits pick the slot.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    return h ^ (h >> 29);
}

constexpr uint64_t kTagMask = 0xFFFFFFFF00000000ull;

}  // namespace

MapEntries::MapEntries() = default;
MapEntries::~MapEntries() = default;

MapEntries& MapEntries::operator=(std::vector<ObjectEntry>&& entries) {
    items_ = std::move(entries);
    side_.reset();
    return *this;
}

ObjectEntry& MapEntries::back() {
    size_t place = items_.size();
    while (is_hole(place - 1)) --place;
    return items_[place - 1];
}

ObjectEntry& MapEntries::operator[](size_t i) {
    if (holes() != 0) pack();
    return items_[i];
}

void MapEntries::push_back(ObjectEntry entry) {
    items_.push_back(std::move(entry));
    if (side_ && side_->hole_count != 0) side_->holes.push_back(false);
}

std::vector<ObjectEntry> MapEntries::take_all() {
    std::vector<ObjectEntry> all;
    if (holes() != 0) pack();
    all.swap(items_);
    side_.reset();
    return all;
}

void MapEntries::reindex() const {
    if (side_) {
        side_->slots.clear();
        side_->indexed = 0;
        side_->duplicates = false;
    }
}

// Moves the entries down over the holes, in order; the places change, so the index is
// rebuilt on the next look-up.
void MapEntries::pack() {
    size_t kept = 0;
    for (size_t place = 0; place < items_.size(); ++place)
        if (!is_hole(place)) {
            if (kept != place) items_[kept] = std::move(items_[place]);
            ++kept;
        }
    items_.resize(kept);
    side_->holes.clear();
    side_->hole_count = 0;
    reindex();
}

// Adds the entry at `place` unless an earlier entry has the same key (the first one
// wins). A slot whose entry was removed stays in the chain, matching nothing.
void MapEntries::index_add(size_t place) const {
    MapSide& ix = *side_;
    const std::string& key = items_[place].key;
    const uint64_t h = key_hash(key);
    const uint64_t tag = h & kTagMask;
    const size_t mask = ix.slots.size() - 1;
    for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
        uint64_t& slot = ix.slots[i];
        if (slot == 0) {
            slot = tag | static_cast<uint64_t>(place + 1);
            return;
        }
        const size_t other = static_cast<size_t>(slot & 0xFFFFFFFFu) - 1;
        if ((slot & kTagMask) == tag && !is_hole(other) && same_key(items_[other].key, key)) {
            ix.duplicates = true;
            return;
        }
    }
}

// Brings the index up to date with the places: appended entries are added; a table
// over half full (removed entries' slots count) is rebuilt at twice the needed size.
void MapEntries::index_sync() const {
    MapSide& ix = *side_;
    const size_t n = items_.size();
    if (ix.indexed <= n && !ix.slots.empty() && n * 2 <= ix.slots.size()) {
        for (size_t place = ix.indexed; place < n; ++place) index_add(place);
    } else {
        size_t cap = 16;
        while (cap < n * 4) cap *= 2;
        ix.slots.assign(cap, 0);
        ix.duplicates = false;
        for (size_t place = 0; place < n; ++place)
            if (!is_hole(place)) index_add(place);
    }
    ix.indexed = n;
}

std::ptrdiff_t MapEntries::find(std::string_view key) const {
    const size_t n = items_.size();
    if (n <= kIndexFrom || n >= 0xFFFFFFFFu) {
        for (size_t place = 0; place < n; ++place)
            if (!is_hole(place) && same_key(items_[place].key, key)) return static_cast<std::ptrdiff_t>(place);
        return -1;
    }
    if (!side_) side_ = std::make_unique<MapSide>();
    MapSide& ix = *side_;
    if (ix.indexed != n) index_sync();
    const uint64_t h = key_hash(key);
    const uint64_t tag = h & kTagMask;
    const size_t mask = ix.slots.size() - 1;
    for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
        const uint64_t slot = ix.slots[i];
        if (slot == 0) return -1;
        const size_t place = static_cast<size_t>(slot & 0xFFFFFFFFu) - 1;
        if ((slot & kTagMask) == tag && !is_hole(place) && same_key(items_[place].key, key))
            return static_cast<std::ptrdiff_t>(place);
    }
}

// The first entry with the key is found through the index; later ones exist only where
// the index met the key twice (or the map is scanned), and are then searched for.
void MapEntries::remove(std::string_view key, std::vector<ObjectEntry>& removed) {
    const std::ptrdiff_t first = find(key);
    if (first < 0) return;
    const bool indexed = items_.size() > kIndexFrom && items_.size() < 0xFFFFFFFFu;
    const bool only_one = indexed && !side_->duplicates;
    for (size_t place = static_cast<size_t>(first); place < items_.size(); ++place) {
        if (is_hole(place) || !same_key(items_[place].key, key)) continue;
        if (!side_) side_ = std::make_unique<MapSide>();
        if (side_->hole_count == 0) side_->holes.assign(items_.size(), false);
        side_->holes[place] = true;
        ++side_->hole_count;
        removed.push_back(std::move(items_[place]));
        items_[place].key.clear();
        if (only_one) break;
    }
    // A small map has no index to keep: its holes go at once.
    if (items_.size() <= kIndexFrom || (side_->hole_count >= kPackFrom && side_->hole_count > size())) pack();
}

Value* object_find(ObjectObj* map, std::string_view key) {
    std::ptrdiff_t place = map->entries.find(key);
    return place < 0 ? nullptr : &map->entries.storage()[place].value;
}

const Value* object_find(const ObjectObj* map, std::string_view key) {
    std::ptrdiff_t place = map->entries.find(key);
    return place < 0 ? nullptr : &map->entries.storage()[place].value;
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
